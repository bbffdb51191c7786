#!/usr/bin/env python3
"""Checks one ngspice run of a `korvanis design` netlist against the
design's own check and warnings.

Usage: check_warnings.py [--shift-within PP] DESIGN.json RUN.raw RUN.log

DESIGN.json is the design's --format json output, RUN.raw the binary raw
file of `ngspice -b -r RUN.raw NETLIST.cir`, RUN.log what `ngspice -b
NETLIST.cir` printed. Passes (exit 0) when:

- wherever the netlist does not oscillate, settled and within 5 % of
  1/(2*pi*R*C) of the chosen parts, a bandwidth, trimmer, slew-rate,
  slew-limit, output-current, current-limit or headroom warning names the
  cause; so where none does, it oscillates within 5 %;
- the check's start-up agrees with the run: predicted to start at the
  netlist's trimmer setting exactly when it oscillates (unless a slew-rate,
  slew-limit, output-current, current-limit or headroom warning says the
  op-amp is out of its linear range);
- where it oscillates and no such warning stands, the predicted shift of
  the frequency from 1/(2*pi*R*C) is within PP percentage points
  (default 1.5) of the simulated one;
- with --shift-within given, the two checks above stand under a slew-rate
  warning as well (the loop's prediction takes the slew rate into account;
  past the slew rate itself, slew-limit, it says it is not close, and it
  does not take clipping at the output current or the swing);
- the netlist's own measurements are honest: a frequency where it
  oscillates, "failed" where it does not.
"""
import json
import re
import sys

from oscillation import Run

CAUSES = {"bandwidth", "trimmer", "slew-rate", "slew-limit", "output-current", "current-limit",
          "headroom"}
NONLINEAR = {"slew-rate", "slew-limit", "output-current", "current-limit", "headroom"}


def main(arguments):
    shift_within = 1.5
    slewing_too = False
    if arguments[:1] == ["--shift-within"]:
        shift_within = float(arguments[1])
        slewing_too = True
        arguments = arguments[2:]
    design_path, raw_path, log_path = arguments
    with open(design_path) as f:
        design = json.load(f)
    with open(log_path) as f:
        log = f.read()
    run = Run(design, raw_path)
    check = design["check"]
    codes = {w["code"] for w in design["warnings"]}
    causes = codes & CAUSES
    nonlinear = codes & NONLINEAR
    if slewing_too:
        nonlinear -= {"slew-rate"}
    predicted = check["predictedShiftPercent"]
    failures = []

    if not run.within(5) and not causes:
        failures.append("not oscillating within 5 % of 1/(2*pi*R*C), and no warning names a cause")
    if not nonlinear:
        if check["startsAtTrimGain"] and not run.oscillates:
            failures.append("predicted to start at the trimmer setting, but does not oscillate")
        if not check["startsAtTrimGain"] and run.oscillates:
            failures.append("predicted not to start at the trimmer setting, but oscillates")
        if run.oscillates and run.settled and predicted is not None:
            if abs(run.shift - predicted) > shift_within:
                failures.append("predicted shift %+.2f %% is not within %.2g points of the "
                                "simulated %+.2f %%" % (predicted, shift_within, run.shift))
    if run.oscillates and run.settled and predicted is not None and not causes:
        if abs(predicted) > 1:
            failures.append("a predicted shift of %+.2f %% without a bandwidth warning" % predicted)

    measured = re.search(r"^frequency\s*=\s*(\S+)", log, re.M)
    if not measured:
        failures.append("ngspice printed no frequency measurement")
    elif run.oscillates and measured.group(1) == "failed":
        failures.append("the netlist's frequency measurement failed, but it oscillates")
    elif not run.oscillates and measured.group(1) != "failed":
        failures.append("the netlist measures a frequency of %s, but nothing oscillates"
                        % measured.group(1))

    print("%s: 1/(2*pi*R*C) = %.6g Hz; simulated %s, peak %.4g V; predicted %s; warnings: %s"
          % (design_path, run.f_rc,
             ("%.6g Hz (%+.2f %%%s)" % (run.f_sim, run.shift, "" if run.settled else ", NOT settled"))
             if run.oscillates else "no oscillation",
             run.peak,
             "%+.2f %%" % predicted if predicted is not None else "no oscillation",
             ", ".join(sorted(codes)) or "none"))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
