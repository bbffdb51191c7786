# The program in a real terminal: the title screen's text and colours, a
# whole design pass with the schematic in symbols (every cell of the
# drawing a block element) and the parts list as text, and N giving the
# terminal back as it was.
source "$(dirname "$0")/terminal_tmux.bash"

start 100 32 --graphics symbols
wait_for "Press <ENTER> to continue."

# The title screen: 80x25 centred in 100x32, each row as the headless run
# shows it.
headless_dump "" "$WORK/title.txt"
top=3 left=10
for row in $(seq 1 25); do
  expected=$(dump_row "$WORK/title.txt" "$row")
  line=$(pane_line $((top + row - 1)))
  line="${line}$(printf '%*s' 100 '')"
  actual="${line:left:80}"
  [[ "${actual%"${actual##*[! ]}"}" == "${expected%"${expected##*[! ]}"}" ]] ||
    fail "title row $row: '$actual', expected '$expected'"
done
# Bright white on blue for the heading, yellow on blue for the frames.
coloured=$(tm capture-pane -p -e)
grep -F "ZUVO" <<<"$coloured" | grep -qF $'\e[97m\e[44m' || fail "heading not bright white on blue"
grep -F "╔" <<<"$coloured" | head -1 | grep -qF $'\e[93m' || fail "frame not yellow"
[[ $(tm display -p '#{alternate_on}') == 1 ]] || fail "not on the alternate screen"

# A whole pass; the keys are typed ahead and read in order.
tm send-keys Enter
wait_for "Frequency of operation"
tm send-keys 1000 Enter 15 Enter 5 Enter
wait_for "Do another <Y> / <N>" 20

# The parts list (rows 13-26, columns 62-80) holds exactly the text the
# headless run prints there; the 80x30 screen stands at row 1, column 10.
headless_dump "{ENTER}1000{ENTER}15{ENTER}5{ENTER}" "$WORK/pass.txt"
top=1 left=10
checked=0
for row in $(seq 13 26); do
  expected=$(dump_row "$WORK/pass.txt" "$row")
  attrs=$(dump_attrs "$WORK/pass.txt" "$row")
  line=$(pane_line $((top + row - 1)))
  for column in $(seq 62 80); do
    [[ ${attrs:$(((column - 1) * 2)):2} == "--" ]] && continue
    want=${expected:column-1:1}
    got=${line:left+column-1:1}
    [[ "$want" == "$got" ]] || fail "parts list row $row column $column: '$got', expected '$want'"
    checked=$((checked + 1))
  done
done
((checked > 100)) || fail "only $checked printed cells in the parts list"
screen | grep -qF "1.414 Vpk" || fail "the parts list is not text"

# The schematic in symbols: every cell of the drawing carries a block
# element (the tmux pane holds what a terminal's font must show).
"$KORVANIS" --headless --keys "{ENTER}1000{ENTER}15{ENTER}5{ENTER}" --png "$WORK/pass.png" \
  --dump "$WORK/pass.txt" || true
screen >"$WORK/pane.txt"
result=$(python3 "$(dirname "$0")/terminal_x11.py" pane "$WORK/pass.png" "$WORK/pass.txt" \
  "$WORK/pane.txt" "$top" "$left") || fail "symbols: $result"

tm send-keys N
status=$(wait_status)
[[ $status == 0 ]] || fail "N ended with status $status"
check_restored
echo "terminal session: ok"
