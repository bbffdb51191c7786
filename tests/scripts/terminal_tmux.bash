# Shared by the terminal_*.sh scripts: runs korvanis --terminal in a private
# tmux server and reads its screen back. Source it with the program's path
# as $1.
set -euo pipefail
export LC_ALL=C.UTF-8

KORVANIS=$(realpath "$1")
WORK=$(mktemp -d)
SOCKET="korvanis-test-$$"
STARTS=0
printf 'set -g status off\nset -g remain-on-exit off\n' >"$WORK/tmux.conf"

tm() { tmux -L "$SOCKET" -f "$WORK/tmux.conf" "$@"; }
# Every server started, subshells' included, is ended on the way out.
cleanup() {
  local socket
  if [[ -f "$WORK/sockets" ]]; then
    while read -r socket; do
      tmux -L "$socket" kill-server 2>/dev/null || true
    done <"$WORK/sockets"
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- the screen:" >&2
  tm capture-pane -p >&2 2>/dev/null || true
  exit 1
}

# start WIDTH HEIGHT [OPTION]...: runs korvanis --terminal OPTION... in a fresh
# window, recording the tty settings before and after and the exit status.
# The signals named in IGNORED_SIGNALS are ignored when it starts.
start() {
  local width=$1 height=$2
  shift 2
  rm -f "$WORK/status" "$WORK/pid" "$WORK/stty.before" "$WORK/stty.after" "$WORK/stty.after.txt"
  {
    echo "ulimit -c 0"
    echo "stty -g >'$WORK/stty.before'"
    printf "bash -c 'echo \$\$ >%q; %s exec \"\$0\" \"\$@\"' %q --terminal" \
      "$WORK/pid" "${IGNORED_SIGNALS:+trap \"\" $IGNORED_SIGNALS;}" "$KORVANIS"
    printf ' %q' "$@"
    echo
    echo "echo \$? >'$WORK/status.tmp'"
    echo "stty -g >'$WORK/stty.after'"
    echo "stty -a >'$WORK/stty.after.txt'"
    echo "mv '$WORK/status.tmp' '$WORK/status'"
    echo "echo AFTER-THE-PROGRAM"
    echo "exec sleep 600"
  } >"$WORK/run.sh"
  # Each run gets a server of its own: a server being shut down cannot take
  # a new session.
  tm kill-server 2>/dev/null || true
  STARTS=$((STARTS + 1))
  SOCKET="korvanis-test-$$-$BASHPID-$STARTS"
  echo "$SOCKET" >>"$WORK/sockets"
  # The server lives on after this command: it must not keep any descriptor
  # this script inherited open (a lock held by whoever runs the tests).
  (
    for fd in /proc/$BASHPID/fd/*; do
      fd=${fd##*/}
      ((fd > 2)) && eval "exec $fd>&-"
    done
    tm new-session -d -x "$width" -y "$height" "env -u COLORTERM -u TMUX bash '$WORK/run.sh'"
  )
}

# CAPTURE may narrow what is read back, as -S FIRST -E LAST (a huge pane).
CAPTURE=()
screen() { tm capture-pane -p "${CAPTURE[@]}"; }

# wait_for TEXT [SECONDS]: until TEXT is on the screen.
wait_for() {
  local text=$1 tries=$((${2:-10} * 10))
  while ((tries-- > 0)); do
    screen | grep -qF -- "$text" && return 0
    sleep 0.1
  done
  fail "timed out waiting for '$text'"
}

# paste_bytes FILE: the bytes of FILE as if typed in one go (no bracketed
# paste markers around them).
paste_bytes() {
  tm load-buffer "$1"
  tm paste-buffer -d -r
}

# wait_status [SECONDS]: prints the program's exit status once it has ended.
wait_status() {
  local tries=$((${1:-10} * 10))
  while ((tries-- > 0)); do
    [[ -f "$WORK/status" ]] && {
      cat "$WORK/status"
      return 0
    }
    sleep 0.1
  done
  fail "the program did not end"
}

# The terminal as it was: same tty settings, primary screen, cursor shown.
check_restored() {
  cmp -s "$WORK/stty.before" "$WORK/stty.after" ||
    fail "tty settings changed: $(cat "$WORK/stty.before") -> $(cat "$WORK/stty.after")"
  local word
  for word in echo icanon; do
    grep -qE "(^| )$word( |$)" "$WORK/stty.after.txt" || fail "stty -a lacks $word"
  done
  [[ $(tm display -p '#{alternate_on}') == 0 ]] || fail "still on the alternate screen"
  [[ $(tm display -p '#{cursor_flag}') == 1 ]] || fail "the cursor is still hidden"
  wait_for AFTER-THE-PROGRAM 5
}

# headless_dump KEYS FILE: the screen that the same keys leave headless.
headless_dump() {
  local status=0
  "$KORVANIS" --headless --keys "$1" --dump "$2" || status=$?
  [[ $status == 0 || $status == 3 ]] || fail "headless run failed with status $status"
}

# dump_row FILE ROW: the characters of a row of a dump.
dump_row() { sed -n '/^chars$/,/^attrs$/p' "$1" | sed -n "$(($2 + 1))p"; }
# dump_attrs FILE ROW: the attribute pairs of a row of a dump.
dump_attrs() { sed -n '/^attrs$/,$p' "$1" | sed -n "$(($2 + 1))p"; }
# pane_line LINE: one line (0-based) of the screen, padded to its width.
pane_line() { screen | sed -n "$(($1 + 1))p"; }
