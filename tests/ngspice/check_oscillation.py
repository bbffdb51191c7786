#!/usr/bin/env python3
"""Checks one ngspice run of a `korvanis design` netlist.

Usage: check_oscillation.py DESIGN.json RUN.raw

DESIGN.json is the design's --format json output, RUN.raw the binary raw
file of `ngspice -b -r RUN.raw NETLIST.cir`. Passes (exit 0) when v(vout)
oscillates to the end of the run, its frequency over the last cycles is
within 5 % of 1/(2*pi*R*C) of the chosen R and C, and its settled peak is
within 30 % of the design's output peak.
"""
import json
import math
import struct
import sys


def read_raw(path, wanted):
    """The vectors named in `wanted` of a real, binary ngspice raw file."""
    with open(path, "rb") as raw:
        data = raw.read()
    marker = data.index(b"Binary:\n")
    header = data[:marker].decode("ascii", "replace").splitlines()
    variables = []
    points = 0
    in_variables = False
    for line in header:
        if line.startswith("No. Variables:"):
            count = int(line.split(":")[1])
        elif line.startswith("No. Points:"):
            points = int(line.split(":")[1])
        elif line.startswith("Flags:") and "real" not in line:
            raise SystemExit("raw file is not real data: " + line)
        elif line.startswith("Variables:"):
            in_variables = True
        elif in_variables and line.strip():
            variables.append(line.split()[1])
    if len(variables) != count:
        raise SystemExit("raw header lists %d of %d variables" % (len(variables), count))
    body = data[marker + len(b"Binary:\n"):]
    values = struct.unpack("<%dd" % (points * count), body[: points * count * 8])
    return {name: values[variables.index(name)::count] for name in wanted}


def rising_crossings(time, v):
    """Times where v rises through 0, by linear interpolation."""
    crossings = []
    for i in range(1, len(v)):
        if v[i - 1] < 0 <= v[i]:
            t = time[i - 1] + (time[i] - time[i - 1]) * (-v[i - 1]) / (v[i] - v[i - 1])
            crossings.append(t)
    return crossings


def main():
    design_path, raw_path = sys.argv[1], sys.argv[2]
    with open(design_path) as f:
        design = json.load(f)
    r = design["chosen"]["bridgeResistorOhms"]
    c = design["chosen"]["capacitorFarads"]
    peak_design = design["targets"]["outputPeakVolts"]
    f_rc = 1 / (2 * math.pi * r * c)

    vectors = read_raw(raw_path, ["time", "v(vout)"])
    time, v = vectors["time"], vectors["v(vout)"]
    stop = time[-1]
    period = 1 / f_rc
    # The settled part: the last 20 cycles; the 20 before them for the trend.
    settled_from = stop - 20 * period
    before_from = stop - 40 * period
    settled = [(t, x) for t, x in zip(time, v) if t >= settled_from]
    before = [x for t, x in zip(time, v) if before_from <= t < settled_from]

    failures = []
    crossings = rising_crossings([t for t, _ in settled], [x for _, x in settled])
    high = max(x for _, x in settled)
    low = min(x for _, x in settled)
    peak = (high - low) / 2
    if len(crossings) < 15 or high <= 0.1 * peak_design or low >= -0.1 * peak_design:
        failures.append("no oscillation in the last 20 cycles (%d rising crossings, "
                        "%.3g to %.3g V)" % (len(crossings), low, high))
        f_sim = float("nan")
    else:
        f_sim = (len(crossings) - 1) / (crossings[-1] - crossings[0])
        peak_before = (max(before) - min(before)) / 2
        if not 0.9 <= peak / peak_before <= 1.1:
            failures.append("amplitude not settled: %.4g V, %.4g V twenty cycles earlier"
                            % (peak, peak_before))
        if abs(f_sim - f_rc) > 0.05 * f_rc:
            failures.append("frequency %.6g Hz is not within 5 %% of 1/(2*pi*R*C) = %.6g Hz"
                            % (f_sim, f_rc))
        if abs(peak - peak_design) > 0.3 * peak_design:
            failures.append("peak %.4g V is not within 30 %% of the design's %.4g V"
                            % (peak, peak_design))

    print("%s: R = %g ohm, C = %g F, 1/(2*pi*R*C) = %.6g Hz; simulated %.6g Hz (%+.2f %%), "
          "peak %.4g V (design %.4g V, %+.1f %%)"
          % (design_path, r, c, f_rc, f_sim, (f_sim - f_rc) / f_rc * 100, peak, peak_design,
             (peak - peak_design) / peak_design * 100))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
