# A terminal too small for the screen shows a notice until it is resized:
# 80x25 for the text screen, 80x30 for the schematic.
source "$(dirname "$0")/terminal_tmux.bash"

start 70 20 --graphics symbols
wait_for "Terminal too small"
screen | grep -qF "Press <ENTER>" && fail "the title screen is shown in 70x20"
tm resize-window -x 100 -y 32
wait_for "Press <ENTER> to continue."
screen | grep -qF "Terminal too small" && fail "the notice stays after the resize"

# Large enough for the text screen, too small for the schematic.
tm resize-window -x 90 -y 27
wait_for "Press <ENTER> to continue."
tm send-keys Enter
wait_for "Frequency of operation"
tm send-keys 1000 Enter 15 Enter 5 Enter
wait_for "Terminal too small" 20
tm resize-window -x 100 -y 32
wait_for "Do another <Y> / <N>"
tm send-keys N
status=$(wait_status)
[[ $status == 0 ]] || fail "N ended with status $status"
check_restored
echo "terminal resize: ok"
