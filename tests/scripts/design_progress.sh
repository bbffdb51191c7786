#!/usr/bin/env bash
# Long runs of `korvanis design` (a large Monte Carlo run, a simulation, a
# batch) show their progress on standard error when it is a terminal: one
# line rewritten in place, at most ten times a second, erased at the end
# and before any message. With standard error a pipe nothing is written,
# and the report is the same either way. A batch whose rows go to the
# terminal shows no progress line among them.
# Usage: design_progress.sh /path/to/korvanis
set -euo pipefail

korvanis=${1:?usage: design_progress.sh /path/to/korvanis}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run.py OUT ERR WHERE ARGS...: the program with standard error (and with
# WHERE=both standard output too) on a pseudo-terminal, standard output
# otherwise to OUT; what the terminal received to ERR; the seconds taken
# and the exit status on its standard output.
cat >"$work/run.py" <<'PY'
import os, pty, subprocess, sys, time
out_path, err_path, where = sys.argv[1:4]
master, slave = pty.openpty()
with open(out_path, "wb") as out:
    start = time.monotonic()
    child = subprocess.Popen(sys.argv[4:], stdin=subprocess.DEVNULL,
                             stdout=slave if where == "both" else out, stderr=slave)
    os.close(slave)
    received = b""
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        received += chunk
    child.wait()
with open(err_path, "wb") as err:
    err.write(received)
print(f"{time.monotonic() - start:.3f} {child.returncode}")
PY

fail() {
  echo "FAIL: $*"
  exit 1
}

# The checks of one run with standard error on the terminal: the updates
# each begin with CR and end by erasing the rest of the line, no more than
# ten a second (and the first), and the line is erased at the end.
check_updates() {
  local what=$1 seconds=$2 file=$3 stage=$4
  python3 - "$file" "$seconds" "$stage" "$what" <<'PY' || exit 1
import re, sys
data = open(sys.argv[1], "rb").read().decode()
seconds, stage, what = float(sys.argv[2]), sys.argv[3], sys.argv[4]
updates = re.findall(r"\rkorvanis: ([^\r\x1b]*)\x1b\[K", data)
if not updates:
    sys.exit(f"FAIL: {what}: no progress line: {data!r}")
if not all(stage in u for u in updates):
    sys.exit(f"FAIL: {what}: {updates!r}")
if len(updates) > seconds * 10 + 1:
    sys.exit(f"FAIL: {what}: {len(updates)} updates in {seconds} s")
if not data.endswith("\r\x1b[K"):
    sys.exit(f"FAIL: {what}: the line is not erased at the end: {data[-60:]!r}")
if "\n" in data:
    sys.exit(f"FAIL: {what}: a line end on standard error: {data!r}")
PY
}

# A Monte Carlo run of ten million builds (about a second).
monte=(design --frequency 1k --supply 15 --monte-carlo 10000000 --seed 1)
read -r seconds status < <(python3 "$work/run.py" "$work/out.pty" "$work/err.pty" err "$korvanis" "${monte[@]}")
[[ $status == 0 ]] || fail "Monte Carlo on a terminal: status $status"
check_updates "Monte Carlo" "$seconds" "$work/err.pty" "of 10000000 Monte Carlo builds ("
"$korvanis" "${monte[@]}" >"$work/out.pipe" 2>"$work/err.pipe"
[[ ! -s $work/err.pipe ]] || fail "Monte Carlo through a pipe wrote $(od -c "$work/err.pipe" | head -3)"
cmp -s "$work/out.pty" "$work/out.pipe" || fail "the report differs with standard error on a terminal"

# A simulation with the trimmer just above the gain the loop needs (2.967
# with the NE531's lag behind its output resistance), which settles slowly
# (some seconds).
simulation=(design --frequency 10k --supply 12 --trim-gain 2.97 --simulate)
read -r seconds status < <(python3 "$work/run.py" "$work/out.pty" "$work/err.pty" err "$korvanis" "${simulation[@]}")
[[ $status == 0 ]] || fail "simulation on a terminal: status $status"
check_updates "simulation" "$seconds" "$work/err.pty" "of 2000 simulated cycles ("
grep -q '^Simulation (ngspice)' "$work/out.pty" || fail "no simulation in the report"

# A batch of simulated rows, to a file and to the terminal.
{
  echo frequency
  for f in 1k 2k 5k 10k 20k 1.5k 3k 7k 15k 30k 1.2k 2.5k 4k 8k 12k; do echo "$f"; done
} >"$work/rows.csv"
batch=(design --batch "$work/rows.csv" --supply 15 --simulate)
read -r seconds status < <(python3 "$work/run.py" "$work/out.pty" "$work/err.pty" err "$korvanis" "${batch[@]}")
[[ $status == 0 ]] || fail "batch on a terminal: status $status"
check_updates "batch" "$seconds" "$work/err.pty" "batch rows designed"
"$korvanis" "${batch[@]}" >"$work/out.pipe" 2>"$work/err.pipe"
[[ ! -s $work/err.pipe ]] || fail "the batch through a pipe wrote to standard error"
cmp -s "$work/out.pty" "$work/out.pipe" || fail "the batch's rows differ with standard error on a terminal"
read -r seconds status < <(python3 "$work/run.py" "$work/out.pty" "$work/both.pty" both "$korvanis" "${batch[@]}")
[[ $status == 0 ]] || fail "batch with its rows on the terminal: status $status"
! grep -q 'batch rows designed' "$work/both.pty" || fail "a progress line among the batch's rows"

# A message after a long run starts on a line of its own.
read -r seconds status < <(python3 "$work/run.py" "$work/out.pty" "$work/err.pty" err "$korvanis" "${monte[@]}" --netlist "$work/no/such/dir/osc.cir")
[[ $status == 1 ]] || fail "an unwritable netlist: status $status"
python3 - "$work/err.pty" <<'PY' || exit 1
import sys
data = open(sys.argv[1], "rb").read().decode()
if "\r\x1b[Kkorvanis: cannot write" not in data or not data.endswith("\r\n"):
    sys.exit(f"FAIL: the message is not on a line of its own: {data[-120:]!r}")
PY

echo "progress: shown on a terminal, throttled and erased; nothing through a pipe"
