#!/usr/bin/env bash
# The Monte Carlo run's mean frequency against ngspice: for three designs
# (the default 1 kHz one, the LM741 at 47 kHz, the NE5534 at 100 kHz), 200
# random builds drawn by the test, each simulated, and the mean of the
# Monte Carlo's builds within 0.5 % of theirs (see
# tests/ngspice/monte_carlo.py). The netlists run in parallel, two at a
# time per core.
# Usage: design_monte_carlo.sh /path/to/korvanis
set -euo pipefail

korvanis=${1:?usage: design_monte_carlo.sh /path/to/korvanis}
if ! command -v ngspice >/dev/null; then
  echo "FAIL: ngspice is not installed (Debian package ngspice)"
  exit 1
fi
jobs=$(($(nproc) * 2))
exec python3 "$(dirname "$0")/../ngspice/monte_carlo.py" --jobs "$jobs" "$korvanis"
