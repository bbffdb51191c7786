#!/usr/bin/env bash
# Improved designs (korvanis design --improve) simulated with the op-amp's
# realistic netlist in ngspice's library: every one the tool marks without
# warnings oscillates within 2 % of its predicted frequency and 5 % of its
# predicted peak. Designs with warnings are listed and not simulated.
# Usage: improve_simulation.sh /path/to/korvanis
set -euo pipefail

korvanis=${1:?usage: improve_simulation.sh /path/to/korvanis}

python3 - "$korvanis" <<'PYTHON'
import json, subprocess, sys
korvanis = sys.argv[1]
cases = [(f, t, op) for f in ["10", "47", "330", "1k", "2512", "8.2k", "33k", "100k"]
         for t, op in [("1", "OPA134"), ("5", "NE5534"), ("1", "LM318")]]
cases += [("470k", "1", "LM318"), ("1M", "1", "LM318")]
failures = 0
simulated = 0
for f, t, op in cases:
    base = [korvanis, "design", "--frequency", f, "--supply", "15", "--tolerance", t,
            "--opamp", op, "--improve", "--format", "json"]
    checked = subprocess.run(base, capture_output=True, text=True)
    if checked.returncode != 0:
        print("FAIL %s %s%% %s: status %d: %s" % (f, t, op, checked.returncode, checked.stderr))
        failures += 1
        continue
    improved = json.loads(checked.stdout)["improved"]
    if "reason" in improved:
        print("refused %s %s%% %s: %s" % (f, t, op, improved["reason"]))
        continue
    warnings = [w["code"] for w in improved["warnings"]]
    if warnings:
        print("warned %s %s%% %s: %s" % (f, t, op, ", ".join(warnings)))
        continue
    run = subprocess.run(base + ["--simulate"], capture_output=True, text=True)
    if run.returncode != 0:
        print("FAIL %s %s%% %s: the simulation failed: %s" % (f, t, op, run.stderr.strip()))
        failures += 1
        continue
    improved = json.loads(run.stdout)["improved"]
    simulation, check = improved["simulation"], improved["check"]
    simulated += 1
    if not simulation["oscillates"]:
        print("FAIL %s %s%% %s: does not oscillate" % (f, t, op))
        failures += 1
        continue
    frequency = (simulation["frequencyHz"] / check["predictedFrequencyHz"] - 1) * 100
    peak = (simulation["peakVolts"] / check["predictedPeakVolts"] - 1) * 100
    ok = abs(frequency) <= 2 and abs(peak) <= 5
    print("%s %s %s%% %s: frequency %+.2f %%, peak %+.2f %% from the prediction" %
          ("ok" if ok else "FAIL", f, t, op, frequency, peak))
    failures += not ok
if simulated < 8:
    print("FAIL: only %d designs without warnings were simulated" % simulated)
    failures += 1
sys.exit(1 if failures else 0)
PYTHON
