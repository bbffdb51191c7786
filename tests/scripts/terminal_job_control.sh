# Job control from an interactive shell. A suspend (SIGTSTP) gives the
# terminal back to the shell (primary screen, cursor shown, the shell's
# settings: echo and line editing work) and `fg` takes it back with the
# whole screen drawn again, at the new size after a resize while stopped. A
# job continued in the background, or started there, stops again ("Stopped
# (tty input)") without writing to the shell's screen. `kill -CONT` while
# running changes nothing, and after a SIGSTOP, which no program can catch,
# `fg` puts the terminal back in raw mode. Ctrl-Z is a key, not a suspend.
# At the end the shell's prompt comes right below the command, the cursor
# restored to where the program found it.
# All of it under dash, which leaves the terminal's settings to its jobs (so
# settings left wrong show), and under bash, which keeps its own.
source "$(dirname "$0")/terminal_tmux.bash"

cat >"$WORK/bashrc" <<'EOF'
PS1='JOBS$ '
PROMPT_COMMAND=
unset HISTFILE
bind 'set enable-bracketed-paste off'
EOF
SHELLS=(
  "dash -i"
  "bash --noprofile --rcfile $(printf %q "$WORK/bashrc") -i"
)

# open_shell COMMAND: a fresh tmux server whose one pane runs the shell.
open_shell() {
  tm kill-server 2>/dev/null || true
  SOCKET="korvanis-jobs-$$-${1%% *}"
  echo "$SOCKET" >>"$WORK/sockets"
  # The server must not keep any descriptor this script inherited open.
  (
    for fd in /proc/$BASHPID/fd/*; do
      fd=${fd##*/}
      ((fd > 2)) && eval "exec $fd>&-"
    done
    tm new-session -d -x 100 -y 32 "env -u COLORTERM -u TMUX -u ENV PS1='JOBS\$ ' $1"
  )
}

# wait_line LINE [SECONDS]: until a line of the screen is exactly LINE.
wait_line() {
  local tries=$((${2:-10} * 10))
  while ((tries-- > 0)); do
    screen | grep -qxF -- "$1" && return 0
    sleep 0.1
  done
  fail "timed out waiting for the line '$1'"
}
# wait_match REGEX: until a line of the screen matches REGEX.
wait_match() {
  local tries=100
  while ((tries-- > 0)); do
    screen | grep -qE -- "$1" && return 0
    sleep 0.1
  done
  fail "timed out waiting for a line matching '$1'"
}
# wait_gone TEXT: until TEXT is no longer on the screen.
wait_gone() {
  local tries=100
  while ((tries-- > 0)); do
    screen | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  fail "'$1' stays on the screen"
}
# wait_prompt: until the shell waits for a command (its prompt is the last
# line), so that what is typed next is not typed ahead.
wait_prompt() {
  local tries=100
  while ((tries-- > 0)); do
    [[ $(screen | grep -v '^$' | tail -1) == 'JOBS$' ]] && return 0
    sleep 0.1
  done
  fail "the shell shows no prompt"
}
# shell COMMAND: types COMMAND at the prompt and waits for it to finish.
COMMANDS=0
shell() {
  COMMANDS=$((COMMANDS + 1))
  tm send-keys -l "$1; echo done-\$((0 + $COMMANDS))"
  tm send-keys Enter
  wait_line "done-$COMMANDS"
}
# wait_screen FILE: until the pane shows exactly the text of FILE.
wait_screen() {
  local tries=50
  while ((tries-- > 0)); do
    screen | cmp -s - "$1" && return 0
    sleep 0.1
  done
  diff "$1" <(screen) >&2 || true
  fail "the screen is not the one shown before the stop"
}
pid() { cat "$WORK/pid"; }
# state: the program's state as the kernel tells it (T stopped, S asleep).
state() {
  local stat
  stat=$(cat "/proc/$(pid)/stat")
  stat=${stat##*) }
  echo "${stat%% *}"
}
# wait_state STATE: until the program is in STATE.
wait_state() {
  local tries=50
  while ((tries-- > 0)); do
    [[ $(state) == "$1" ]] && return 0
    sleep 0.1
  done
  fail "the program is in state $(state), not $1"
}
on_shell_screen() {
  [[ $(tm display -p '#{alternate_on}') == 0 ]] || fail "$1: still on the alternate screen"
  [[ $(tm display -p '#{cursor_flag}') == 1 ]] || fail "$1: the cursor is hidden"
}
on_program_screen() {
  local tries=50
  until [[ $(tm display -p '#{alternate_on}') == 1 ]]; do
    ((tries-- > 0)) || fail "$1: the program's screen is not shown"
    sleep 0.1
  done
}
# launch [&]: starts the program from the shell, in the foreground or not.
launch() {
  rm -f "$WORK/pid"
  tm send-keys -l "$(printf "bash -c 'echo \$\$ >%q; exec \"\$0\" \"\$@\"' %q --terminal --graphics symbols %s" \
    "$WORK/pid" "$KORVANIS" "${1:-}")"
  tm send-keys Enter
  local tries=50
  until [[ -s "$WORK/pid" ]]; do
    ((tries-- > 0)) || fail "the program did not start"
    sleep 0.1
  done
}
# ends: after the program has ended, its status is 0, the shell's settings
# are as before, and the prompt is right below the last line that named
# the program (the command, or the job that `fg` brought back).
ends() {
  local tries=100
  while [[ -e /proc/$(pid) ]]; do
    ((tries-- > 0)) || fail "the program did not end"
    sleep 0.1
  done
  wait_prompt
  shell "echo \"status:\$?\"; stty -g >$(printf %q "$WORK/stty.after")"
  screen | grep -qxF "status:0" || fail "the program did not end with status 0"
  cmp -s "$WORK/stty.before" "$WORK/stty.after" ||
    fail "tty settings changed: $(cat "$WORK/stty.before") -> $(cat "$WORK/stty.after")"
  on_shell_screen "at the end"
  local joined last
  joined=$(tm capture-pane -p -J)
  last=$(grep -n -- '--terminal' <<<"$joined" | tail -1 | cut -d: -f1)
  [[ $(sed -n "$((last + 1))p" <<<"$joined") == 'JOBS$ echo "status:$?"'* ]] ||
    fail "the prompt is not below the command: the cursor was not restored"
}

for command in "${SHELLS[@]}"; do
  open_shell "$command"
  COMMANDS=0
  wait_for 'JOBS$'
  shell "stty -g >$(printf %q "$WORK/stty.before")"

  # In the foreground, half-way through the first entry.
  launch
  wait_for "Press <ENTER> to continue."
  tm send-keys Enter
  wait_for "Frequency of operation"
  tm send-keys 10
  wait_match 'in Hertz\)=  10$'
  # Ctrl-Z is typed into the line (code 26, an arrow); the program runs on.
  tm send-keys C-z
  wait_match 'in Hertz\)=  10→$'
  wait_state S
  tm send-keys BSpace
  wait_match 'in Hertz\)=  10$'
  screen >"$WORK/shown.txt"
  # A continue without a stop: the same screen.
  kill -CONT "$(pid)"
  sleep 0.3
  wait_screen "$WORK/shown.txt"
  on_program_screen "after kill -CONT"

  # Suspended: the shell's own screen, and a terminal that echoes and edits
  # lines (read -r uses no line editor of its own).
  kill -TSTP "$(pid)"
  wait_for "Stopped"
  wait_state T
  wait_prompt
  on_shell_screen "suspended"
  shell "stty -g >$(printf %q "$WORK/stty.stopped")"
  cmp -s "$WORK/stty.before" "$WORK/stty.stopped" || fail "the shell's settings differ while suspended"
  tm send-keys -l 'read -r word; echo "read:$word"'
  tm send-keys Enter
  tm send-keys -l 'helo'
  tm send-keys BSpace BSpace
  tm send-keys -l 'llo'
  tm send-keys Enter
  wait_line "read:hello"
  screen | grep -qxF "hello" || fail "the typed line was not echoed"
  # Continued in the background: it stops again at once, writing nothing.
  screen >"$WORK/shell.txt"
  kill -CONT "$(pid)"
  sleep 0.3
  wait_state T
  screen | cmp -s - "$WORK/shell.txt" || fail "the job continued in the background wrote to the screen"
  shell 'jobs -l'
  screen | grep -qF "Stopped (tty input)" || fail "the job is not stopped for the terminal"

  # `fg`: the same screen, whole, and keys reach the form.
  tm send-keys -l fg
  tm send-keys Enter
  on_program_screen "after fg"
  wait_screen "$WORK/shown.txt"
  tm send-keys 00
  wait_match 'in Hertz\)=  1000$'
  screen >"$WORK/shown.txt"

  # Resized while suspended: the 80x25 screen is drawn centred in 110x34 (one
  # row lower, five columns further right) when it comes back.
  kill -TSTP "$(pid)"
  wait_state T
  wait_prompt
  on_shell_screen "suspended again"
  tm resize-window -x 110 -y 34
  tm send-keys -l fg
  tm send-keys Enter
  on_program_screen "after the resize"
  {
    echo
    sed 's/^\(.\)/     \1/' "$WORK/shown.txt"
    printf '\n'
  } | head -34 >"$WORK/moved.txt"
  wait_screen "$WORK/moved.txt"

  # SIGSTOP cannot be caught: bash sets its own settings meanwhile (dash
  # would be left to read in raw mode), and `fg` puts the terminal back in
  # raw mode, where ENTER is a key of its own (in the shell's settings it
  # would be a line feed, which the form ignores).
  if [[ $command == bash* ]]; then
    kill -STOP "$(pid)"
    wait_for "Stopped"
    tm send-keys -l fg
    tm send-keys Enter
    # Drawn again whole: the shell's lines are gone.
    wait_gone "Stopped"
  fi
  tm send-keys Enter
  wait_for "Vcc (positive rail in volts)="
  tm send-keys Q Enter
  ends

  # Started in the background: it stops before it touches the terminal, and
  # starts once brought to the foreground.
  shell clear
  launch '&'
  wait_state T
  wait_prompt
  shell 'jobs -l'
  screen | grep -qF "Stopped (tty input)" || fail "the job started in the background is not stopped"
  on_shell_screen "started in the background"
  screen | grep -qF "ZUVO" && fail "the program drew in the background"
  tm send-keys -l fg
  tm send-keys Enter
  wait_for "Press <ENTER> to continue."
  tm send-keys Enter
  wait_for "Frequency of operation"
  tm send-keys Q Enter
  ends
done
echo "terminal job control: ok"
