#!/usr/bin/env bash
# The predicted peak of `korvanis design` (check.predictedPeakVolts, from
# the describing function of the diode limiter) against ngspice running
# the design's own netlist with the trimmer at the same setting: within
# 5 % at start-up gains of 3.02, 3.05 and 3.09, and for a few designs, with
# the idealised op-amp, so that the limiter alone sets the amplitude (the
# parts list's NE531 does not start at 100 kHz). Then within 1 % with real
# op-amps whose lag makes the loop need a gain above 3, where the diodes
# hold a smaller peak (a prediction at a gain of 3 would be up to 4.4 % high).
# Usage: design_amplitude.sh /path/to/korvanis
set -euo pipefail

korvanis=${1:?usage: design_amplitude.sh /path/to/korvanis}

if ! command -v ngspice >/dev/null; then
  echo "FAIL: ngspice is not installed (Debian package ngspice)"
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
# frequency tolerance trim-gain op-amp within-percent
while read -r frequency tolerance gain opamp within; do
  name="$frequency-$tolerance-$gain-$opamp"
  if [[ $opamp == ideal ]]; then amplifier=(--ideal-opamp); else amplifier=(--opamp "$opamp"); fi
  "$korvanis" design --frequency "$frequency" --supply 12 --tolerance "$tolerance" \
    --trim-gain "$gain" "${amplifier[@]}" --format json --netlist "$work/$name.cir" \
    >"$work/$name.json"
  if ! (cd "$work" && ngspice -b "$name.cir" >"$name.log" 2>&1); then
    echo "FAIL: ngspice failed on $name:"
    cat "$work/$name.log"
    status=1
    continue
  fi
  python3 - "$work/$name.json" "$work/$name.log" "$name" "$within" <<'PYTHON' || status=1
import json, re, sys
design = json.load(open(sys.argv[1]))
log = open(sys.argv[2]).read()
def measured(key):
    match = re.search(r"^%s\s*=\s*([-+0-9.eE]+)" % key, log, re.M)
    if not match:
        raise SystemExit("FAIL: %s: no %s in the ngspice output" % (sys.argv[3], key))
    return float(match.group(1))
simulated = (measured("vout_max") - measured("vout_min")) / 2
predicted = design["check"]["predictedPeakVolts"]
error = (predicted - simulated) / simulated * 100
verdict = "ok" if abs(error) <= float(sys.argv[4]) else "FAIL"
print("%s: %s predicted %.4f V, simulated %.4f V, %+.2f %%" % (verdict, sys.argv[3], predicted,
                                                              simulated, error))
sys.exit(0 if verdict == "ok" else 1)
PYTHON
done <<'CASES'
10k 1 3.02 ideal 5
10k 1 3.05 ideal 5
10k 1 3.09 ideal 5
100 5 3.05 ideal 5
1k 10 3.03 ideal 5
100k 1 3.07 ideal 5
30k 1 3.05 NE531 1
60k 1 3.05 TL071 1
100k 5 3.05 NE5534 1
CASES
exit $status
