#!/usr/bin/env python3
"""Runs `korvanis design` through two builds and reports every difference.

    tools/compare_design.py OLD_BINARY NEW_BINARY [--data DIR] [--rows N] [--seed S] [--slow]
                            [--extra ARGUMENT]...

Batch runs (CSV and JSON Lines) over N varied rows with several sets of
common options, then single runs in text, JSON and CSV with the netlist and
the schematic written, a few with --monte-carlo, --improve and, with
--slow, --simulate. A difference prints the first differing lines; the exit
status is 1 when anything differs. Lines that differ only in the spelling
of SI units may be filtered with --ignore REGEX (applied to both sides).
Each --extra ARGUMENT is added to every run (e.g. --extra=--limiter
--extra=jfet for the JFET circuit's runs).
"""

import argparse
import difflib
import os
import random
import re
import subprocess
import sys
import tempfile

OPAMPS = ["NE531", "TL071", "LM741", "OPA134", "NE5534", "LM318", "OP27", "AD811"]


def frequency(rng):
    kind = rng.random()
    if kind < 0.1:
        return rng.choice(["1", "10", "100", "1k", "4k7", "10k", "100k", "1M", "2M", "2.1M", "31M"])
    if kind < 0.15:
        return rng.choice(["0", "-5", "40M", "abc", "1e9", "", "0.001"])
    return "%.6g" % (10 ** rng.uniform(0, 7.4))


def supply(rng):
    if rng.random() < 0.05:
        return rng.choice(["4", "23", "x", "", "5", "22"])
    return "%.4g" % rng.uniform(5, 22)


def tolerance(rng):
    return rng.choice(["1", "5", "10", "", "2", "0", "5.0", "10"])


def extra_cells(rng):
    cells = {}
    if rng.random() < 0.3:
        cells["opamp"] = rng.choice(OPAMPS + ["nosuch"])
    if rng.random() < 0.1:
        cells["gbw"] = rng.choice(["1M", "10M", "100M", "3e6"])
    if rng.random() < 0.1:
        cells["slew-rate"] = rng.choice(["0.5", "13", "35", "100"])
    if rng.random() < 0.1:
        cells["load"] = rng.choice(["1k", "10k", "600", "100"])
    if rng.random() < 0.1:
        cells["trim-gain"] = rng.choice(["3.01", "3.05", "3.2", "3.5", "2"])
    if rng.random() < 0.1:
        cells["capacitor-tolerance"] = rng.choice(["1", "2", "10", "20"])
    if rng.random() < 0.1:
        cells["trimmer-tolerance"] = rng.choice(["5", "10", "30"])
    if rng.random() < 0.05:
        cells["amplitude"] = rng.choice(["0.5", "1", "2", "5"])
    if rng.random() < 0.05:
        cells["capacitor-series"] = rng.choice(["E6", "E12", "E24"])
    return cells


COLUMNS = ["frequency", "supply", "tolerance", "opamp", "gbw", "slew-rate", "load", "trim-gain",
           "capacitor-tolerance", "trimmer-tolerance", "amplitude", "capacitor-series"]


def batch_file(rng, rows):
    lines = [",".join(COLUMNS)]
    for _ in range(rows):
        cells = extra_cells(rng)
        cells.update(frequency=frequency(rng), supply=supply(rng), tolerance=tolerance(rng))
        lines.append(",".join(cells.get(c, "") for c in COLUMNS))
    return "\n".join(lines) + "\n"


def run(binary, arguments, stdin=None, cwd=None):
    result = subprocess.run([binary, "design", *arguments], input=stdin, capture_output=True,
                            cwd=cwd, timeout=600)
    return result.returncode, result.stdout, result.stderr


class Comparison:
    def __init__(self, old, new, ignore):
        self.old, self.new = old, new
        self.ignore = re.compile(ignore.encode()) if ignore else None
        self.runs = 0
        self.differences = 0

    def filtered(self, data):
        if not self.ignore:
            return data
        return b"\n".join(l for l in data.split(b"\n") if not self.ignore.search(l))

    def report(self, what, old, new):
        self.differences += 1
        print("DIFFERS:", what)
        old_lines = old.decode("utf-8", "replace").splitlines()
        new_lines = new.decode("utf-8", "replace").splitlines()
        diff = list(difflib.unified_diff(old_lines, new_lines, "old", "new", n=0, lineterm=""))
        removed = [line for line in diff if line.startswith("-") and not line.startswith("---")]
        added = [line for line in diff if line.startswith("+") and not line.startswith("+++")]
        for n, line in enumerate(diff):
            if n > 20:
                print("  ...")
                break
            # A long line (a JSON row) is shown around where it first differs.
            start = 0
            if line in removed or line in added:
                pair = removed if line in added else added
                index = (added if line in added else removed).index(line)
                if index < len(pair):
                    other = pair[index]
                    start = next((i for i, (a, b) in enumerate(zip(line[1:], other[1:])) if a != b), 0) + 1
                    start = max(0, start - 150)
            print("  " + line[0] + ("..." if start else "") + line[max(start, 1):start + 300])

    def compare(self, label, arguments, stdin=None, files=()):
        """Runs both binaries, each in its own directory so that written
        files (named in `files`) can be compared."""
        self.runs += 1
        outputs = []
        with tempfile.TemporaryDirectory() as old_dir, tempfile.TemporaryDirectory() as new_dir:
            for binary, directory in ((self.old, old_dir), (self.new, new_dir)):
                status, out, err = run(binary, arguments, stdin, directory)
                written = {}
                for name in files:
                    path = os.path.join(directory, name)
                    written[name] = open(path, "rb").read() if os.path.exists(path) else None
                outputs.append((status, out, err, written))
        (os_, oo, oe, ow), (ns, no, ne, nw) = outputs
        what = label + " " + " ".join(arguments)
        if os_ != ns:
            self.report(what + " [exit status %d vs %d]" % (os_, ns), oe, ne)
        if self.filtered(oo) != self.filtered(no):
            self.report(what + " [stdout]", oo, no)
        if oe != ne:
            self.report(what + " [stderr]", oe, ne)
        for name in files:
            if ow[name] != nw[name]:
                self.report(what + " [file %s]" % name, ow[name] or b"(missing)",
                            nw[name] or b"(missing)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--data", help="the table directory for both")
    parser.add_argument("--rows", type=int, default=3000)
    parser.add_argument("--singles", type=int, default=120)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--slow", action="store_true", help="also --simulate (needs ngspice)")
    parser.add_argument("--ignore", help="a regular expression of lines left out of stdout")
    parser.add_argument("--extra", action="append", default=[],
                        help="an argument added to every run (repeat for several)")
    options = parser.parse_args()
    rng = random.Random(options.seed)
    data = (["--data", options.data] if options.data else []) + options.extra
    comparison = Comparison(os.path.abspath(options.old), os.path.abspath(options.new),
                            options.ignore)

    # Batch runs: the same rows with different common options.
    rows = batch_file(rng, options.rows).encode()
    common_sets = [[], ["--improve"], ["--monte-carlo", "200", "--seed", "7"],
                   ["--ideal-opamp", "--load", "2k"], ["--improve", "--capacitor-series", "E24"]]
    for common in common_sets:
        for output_format in ("csv", "json"):
            comparison.compare("batch", ["--batch", "-", "--format", output_format, *data, *common],
                               stdin=rows)
    small = batch_file(rng, 6).encode()
    if options.slow:
        comparison.compare("batch", ["--batch", "-", "--simulate", *data], stdin=small)
        comparison.compare("batch", ["--batch", "-", "--simulate", "--improve", "--format",
                                     "json", *data], stdin=small)

    # Single runs with the files they write.
    for n in range(options.singles):
        arguments = ["--frequency", frequency(rng), "--supply", supply(rng)]
        t = tolerance(rng)
        if t:
            arguments += ["--tolerance", t]
        for name, value in extra_cells(rng).items():
            arguments += ["--" + name, value]
        if rng.random() < 0.3:
            arguments += ["--improve"]
        if rng.random() < 0.2:
            arguments += ["--monte-carlo", str(rng.choice([10, 500, 3000])), "--seed",
                          str(rng.randrange(2 ** 64))]
        if rng.random() < 0.1:
            arguments += ["--ideal-opamp"]
        files = ["net.cir"]
        arguments += ["--netlist", "net.cir"]
        if n % 4 == 0:
            files.append("screen.png")
            arguments += ["--schematic", "screen.png"]
        if options.slow and n % 15 == 0:
            arguments += ["--simulate"]
        for output_format in ("text", "json", "csv"):
            comparison.compare("single", [*arguments, "--format", output_format, *data],
                               files=files)
        if n % 10 == 0:
            files.append("report.txt")
            comparison.compare("single", [*arguments, "--output", "report.txt", *data],
                               files=files)

    print("%d runs, %d differences" % (comparison.runs, comparison.differences))
    return 1 if comparison.differences else 0


if __name__ == "__main__":
    sys.exit(main())
