# SIGTERM, SIGHUP, SIGQUIT and a crash (SIGSEGV, SIGABRT) in the middle of the
# form still give the terminal back.
source "$(dirname "$0")/terminal_tmux.bash"

for signal in TERM HUP QUIT SEGV ABRT; do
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
echo "terminal signals: ok"
