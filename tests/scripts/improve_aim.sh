#!/usr/bin/env bash
# The improved design against the frequency asked for, in ngspice: every
# E12 frequency from 10 Hz to 1 MHz with the default op-amp and two others
# (see tests/ngspice/improve_sweep.py); every improved design without a
# warning runs within 1 % of the target. The netlists run in parallel, two
# at a time per core.
# Usage: improve_aim.sh /path/to/korvanis
set -euo pipefail

korvanis=${1:?usage: improve_aim.sh /path/to/korvanis}
if ! command -v ngspice >/dev/null; then
  echo "FAIL: ngspice is not installed (Debian package ngspice)"
  exit 1
fi
jobs=$(($(nproc) * 2))
exec python3 "$(dirname "$0")/../ngspice/improve_sweep.py" --jobs "$jobs" "$korvanis"
