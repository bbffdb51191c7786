#!/usr/bin/env bash
# The schematic as a picture in real terminals under Xvfb: a sixel picture
# in xterm -ti vt340 and a kitty picture in kitty (on Mesa's software GL),
# each with a cell area smaller than 640x480 and one larger. After a whole
# pass, every white pixel of the headless PNG outside a printed text cell
# shows within one screen pixel; N then ends the program with status 0.
# Then in symbols: in xterm as Debian starts it (no sixel, so the program
# falls back to symbols by itself) with Debian's default font, DejaVu Sans
# Mono, which has the block elements but no sextants, and in kitty with
# symbols asked for (kitty draws the sextants itself): every cell of the
# drawing outside the printed text shows white on the screen.
# Usage: terminal_pictures.sh /path/to/korvanis
set -u

korvanis=${1:?usage: terminal_pictures.sh /path/to/korvanis}
korvanis="$(cd "$(dirname "$korvanis")" && pwd)/$(basename "$korvanis")"
here=$(cd "$(dirname "$0")" && pwd)
helper="$here/terminal_x11.py"

for tool in Xvfb xdotool xterm kitty python3; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAIL: $tool is needed for the terminal picture test"
    exit 1
  fi
done

work=$(mktemp -d)
# shellcheck source=xvfb_support.bash
source "$here/xvfb_support.bash"
terminal_pid=""
failures=0
export LC_ALL=C.UTF-8

# shellcheck disable=SC2317  # run by the trap
cleanup() {
  [ -n "$terminal_pid" ] && kill "$terminal_pid" 2>/dev/null && wait "$terminal_pid" 2>/dev/null
  stop_x
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The reference: the same keys headless, up to the Y/N question.
"$korvanis" --headless --keys '{ENTER}1000{ENTER}15{ENTER}5{ENTER}' \
  --png "$work/pass.png" --dump "$work/pass.txt" >/dev/null 2>&1
[ -s "$work/pass.png" ] || {
  echo "FAIL: no headless PNG"
  exit 1
}

# What runs in the terminal: its window size in cells and pixels, then the
# program, then its exit status.
cat >"$work/run.sh" <<RUN
python3 -c 'import fcntl, struct, sys, termios
r, c, x, y = struct.unpack("HHHH", fcntl.ioctl(1, termios.TIOCGWINSZ, b"\0" * 8))
open(sys.argv[1], "w").write(f"{c} {r} {x} {y}\n")' "$work/winsize"
if [ -n "\$1" ]; then "$korvanis" --terminal --graphics "\$1"; else "$korvanis" --terminal; fi
echo \$? >"$work/status"
RUN

# run_in NAME MODE TERMINAL-COMMAND...: one pass in the terminal (MODE
# empty: the program chooses; symbols: compared cell by cell).
run_in() {
  local name=$1 mode=$2 check=compare
  [ "$mode" = symbols ] || [ -z "$mode" ] && check=cells
  shift 2
  # A fresh X server for each terminal.
  start_x 1280x1024x24
  rm -f "$work/winsize" "$work/status"
  "$@" bash "$work/run.sh" "$mode" >"$work/$name.log" 2>&1 &
  terminal_pid=$!
  for _ in $(seq 150); do
    [ -s "$work/winsize" ] && break
    sleep 0.1
  done
  [ -s "$work/winsize" ] || {
    fail "$name: the terminal did not start: $(tail -3 "$work/$name.log")"
    return
  }
  local columns rows xpixel ypixel window
  read -r columns rows xpixel ypixel <"$work/winsize"
  local cell_w=$((xpixel / columns)) cell_h=$((ypixel / rows))
  # xterm counts its inner border in the pixel size: the cells stand inside it.
  local border=$(((xpixel - columns * cell_w) / 2))
  window=$(xdotool search --sync --onlyvisible --pid "$terminal_pid" 2>/dev/null | head -n 1)
  [ -n "$window" ] || {
    fail "$name: no terminal window"
    return
  }
  eval "$(xdotool getwindowgeometry --shell "$window")"
  # xterm ignores synthetic events sent to a window: focus it and type.
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  sleep 1.5
  xdotool key Return
  sleep 0.5
  xdotool type --delay 30 1000
  xdotool key Return
  xdotool type --delay 30 15
  xdotool key Return
  xdotool type --delay 30 5
  xdotool key Return
  local result=1
  for _ in $(seq 40); do
    if python3 "$helper" "$check" "$xvfb_screen" $((X + border)) $((Y + border)) \
      "$cell_w" "$cell_h" "$work/pass.png" "$work/pass.txt" >"$work/$name.compare"; then
      result=0
      break
    fi
    sleep 0.25
  done
  if [ $result != 0 ]; then
    fail "$name (${cell_w}x$cell_h cells): $(cat "$work/$name.compare")"
  else
    echo "$name, cells of ${cell_w}x${cell_h}: $(cat "$work/$name.compare")"
  fi
  # KORVANIS_KEEP=DIR keeps each terminal's screen for a look.
  [ -n "${KORVANIS_KEEP:-}" ] && cp "$xvfb_screen" "$KORVANIS_KEEP/$name.xwd"
  xdotool key n
  for _ in $(seq 50); do
    [ -s "$work/status" ] && break
    sleep 0.1
  done
  local status
  status=$(cat "$work/status" 2>/dev/null)
  [ "$status" = 0 ] || fail "$name: N ended with status '${status}'"
  kill "$terminal_pid" 2>/dev/null
  wait "$terminal_pid" 2>/dev/null
  terminal_pid=""
}

run_in xterm-small sixel xterm -ti vt340 -geometry 80x30 -bg black -fg white \
  -fa 'DejaVu Sans Mono' -fs 7 -e
run_in xterm-large sixel xterm -ti vt340 -geometry 80x30 -bg black -fg white \
  -fa 'DejaVu Sans Mono' -fs 12 -e
run_in kitty-small kitty env LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE \
  -o "font_family=DejaVu Sans Mono" -o font_size=7 -o initial_window_width=80c \
  -o initial_window_height=30c -o remember_window_size=no
run_in kitty-large kitty env LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE \
  -o "font_family=DejaVu Sans Mono" -o font_size=14 -o initial_window_width=80c \
  -o initial_window_height=30c -o remember_window_size=no

# Symbols; kitty in the palette's own colours (COLORTERM says the terminal
# takes them), as its own blue is far from the field's.
run_in xterm-symbols "" xterm -geometry 80x30 -bg black -fg white \
  -fa 'DejaVu Sans Mono' -fs 9 -e
run_in kitty-symbols symbols env COLORTERM=truecolor LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE \
  -o "font_family=DejaVu Sans Mono" -o font_size=9 -o initial_window_width=80c \
  -o initial_window_height=30c -o remember_window_size=no

if [ $failures -ne 0 ]; then
  echo "terminal pictures: $failures failure(s)"
  exit 1
fi
echo "terminal pictures: ok"
