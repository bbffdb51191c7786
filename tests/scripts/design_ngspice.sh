#!/usr/bin/env bash
# The netlists of `korvanis design` run in ngspice: at 100 Hz, 10 kHz and
# 1 MHz the output oscillates, at the frequency of the chosen R and C
# (within 5 %), with its settled peak within 30 % of the design's.
# Usage: design_ngspice.sh /path/to/korvanis
set -euo pipefail

korvanis=${1:?usage: design_ngspice.sh /path/to/korvanis}
checker="$(cd "$(dirname "$0")/../ngspice" && pwd)/check_oscillation.py"

if ! command -v ngspice >/dev/null; then
  echo "FAIL: ngspice is not installed (Debian package ngspice)"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for frequency in 100 10k 1M; do
  "$korvanis" design --frequency "$frequency" --supply 15 --tolerance 5 --format json \
    --netlist "$work/$frequency.cir" >"$work/$frequency.json"
  # As a user runs it: its own measurements of the last cycles are printed.
  if ! (cd "$work" && ngspice -b "$frequency.cir" >"$frequency.log" 2>&1) ||
    grep -qiE '^error|fatal' "$work/$frequency.log"; then
    echo "FAIL: ngspice failed on the $frequency netlist:"
    cat "$work/$frequency.log"
    status=1
    continue
  fi
  if ! grep -E '^(frequency|vout_max|vout_min) ' "$work/$frequency.log"; then
    echo "FAIL: no measurements in the ngspice output of the $frequency netlist:"
    cat "$work/$frequency.log"
    status=1
  fi
  # Again with the waveform written out, for the check.
  if ! (cd "$work" && ngspice -b -r "$frequency.raw" "$frequency.cir" >"$frequency.raw.log" 2>&1); then
    echo "FAIL: ngspice could not write the waveform of the $frequency netlist:"
    cat "$work/$frequency.raw.log"
    status=1
    continue
  fi
  python3 "$checker" "$work/$frequency.json" "$work/$frequency.raw" || status=1
done
exit $status
