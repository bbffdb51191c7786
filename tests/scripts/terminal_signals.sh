# Every signal that ends the program by default, in the middle of the form,
# still gives the terminal back (echo and icanon on, primary screen, cursor
# shown) and ends it as that signal would have (status 128 + n): TERM, HUP,
# QUIT, a crash (SEGV, ABRT), and USR1, USR2, ALRM, PIPE, VTALRM, PROF,
# XCPU, XFSZ, SYS, and a real-time signal. Signals ignored when the program
# starts (nohup, trap '' HUP) stay ignored.
source "$(dirname "$0")/terminal_tmux.bash"

for signal in TERM HUP QUIT SEGV ABRT USR1 USR2 ALRM PIPE VTALRM PROF XCPU XFSZ SYS RTMIN+3; do
  start 100 32 --graphics symbols
  wait_for "Press <ENTER> to continue."
  tm send-keys Enter
  wait_for "Frequency of operation"
  tm send-keys 10
  sleep 0.3
  kill "-$signal" "$(cat "$WORK/pid")"
  status=$(wait_status)
  expected=$((128 + $(kill -l "$signal")))
  [[ $status == "$expected" ]] || fail "SIG$signal: status $status, expected $expected"
  check_restored
done
IGNORED_SIGNALS="HUP INT TERM USR1" start 100 32 --graphics symbols
wait_for "Press <ENTER> to continue."
for signal in HUP INT TERM USR1; do
  kill "-$signal" "$(cat "$WORK/pid")"
done
tm send-keys Enter
wait_for "Frequency of operation"
[[ ! -f "$WORK/status" ]] || fail "ended by an ignored signal with status $(cat "$WORK/status")"
kill -QUIT "$(cat "$WORK/pid")"
status=$(wait_status)
[[ $status == 131 ]] || fail "SIGQUIT after ignored signals: status $status, expected 131"
check_restored
echo "terminal signals: ok"
