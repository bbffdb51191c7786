#!/usr/bin/env bash
# A simulation that cannot run (here: no ngspice library where
# KORVANIS_NGSPICE_LIBRARY points) fails `korvanis design` with status 1 and
# one line naming the design simulated, after the schematic and the netlist
# asked for beside it are written: the calculated design's, or with
# --improve the improved one's.
# Usage: design_simulation_failure.sh /path/to/korvanis
set -euo pipefail

korvanis=${1:?usage: design_simulation_failure.sh /path/to/korvanis}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KORVANIS_NGSPICE_LIBRARY="$work/missing/libngspice.so.0"

fail() {
  echo "FAIL: $*"
  exit 1
}

check() {
  local name=$1 prefix=$2
  shift 2
  local status=0
  "$korvanis" design --frequency 1k --supply 15 --tolerance 5 --simulate \
    --netlist "$work/$name.cir" --schematic "$work/$name.png" "$@" \
    >"$work/$name.out" 2>"$work/$name.err" || status=$?
  [ "$status" = 1 ] || fail "$name: exit status $status, not 1"
  [ "$(wc -l <"$work/$name.err")" = 1 ] || fail "$name: not one line: $(cat "$work/$name.err")"
  grep -q "^korvanis: $prefix" "$work/$name.err" ||
    fail "$name: '$(cat "$work/$name.err")' does not begin with '$prefix'"
  [ ! -s "$work/$name.out" ] || fail "$name: a report was printed"
  tail -n 1 "$work/$name.cir" | grep -qx '.end' || fail "$name: no whole netlist written"
  [ -s "$work/$name.png" ] || fail "$name: no schematic written"
}

check calculated "simulation: "
grep -q '^R1 c1_r1 inp 47$' "$work/calculated.cir" || fail "calculated: not the calculated design's netlist"
check improved "simulation of the improved design: " --improve
grep -q '^R1 c1_r1 inp 47$' "$work/improved.cir" && fail "improved: the calculated design's netlist"
echo "ok"
