#!/usr/bin/env bash
# The engineer's check against ngspice over a sweep of designs: 12
# frequencies from 10 Hz to 3.3 MHz, every op-amp of the table, every
# resistor tolerance, supplies from 5 to 22 V, plain and --improve (see
# tests/ngspice/sweep.py for what each design must show). The netlists run
# in parallel, two at a time per core.
# Usage: design_sweep.sh /path/to/korvanis
set -euo pipefail

korvanis=${1:?usage: design_sweep.sh /path/to/korvanis}
if ! command -v ngspice >/dev/null; then
  echo "FAIL: ngspice is not installed (Debian package ngspice)"
  exit 1
fi
jobs=$(($(nproc) * 2))
exec python3 "$(dirname "$0")/../ngspice/sweep.py" --full --jobs "$jobs" "$korvanis"
