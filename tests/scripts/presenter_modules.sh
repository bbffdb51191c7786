#!/usr/bin/env bash
# The presenters are modules loaded when shown: the runs that show nothing
# (design, headless, help, version) map no display, terminal, simulator or
# plotting library and no presenter module; a missing or broken window
# module is a one-line error naming its package, with status 2, and the
# headless run and the terminal still work without it.
#   presenter_modules.sh KORVANIS
build_bin=$(dirname "$(realpath "$1")")
source "$(dirname "$0")/terminal_tmux.bash"

# Every shared object a run loads, as the dynamic linker reports it.
loaded_objects() {
  LD_DEBUG=libs "$@" 2>&1 >/dev/null | sed -n 's/.*calling init: //p' || true
}

forbidden='SDL|chafa|termkey|glib|X11|wayland|pulse|ngspice|plplot|/korvanis/(window|terminal)\.so'
# Nor the libraries that only some runs open: libpng (with zlib) for a
# picture, FFTW for a simulation, libcsv for a batch.
opened_later='libpng|libz\.|libfftw|libcsv'
cd "$WORK"
for run in "design --frequency 1k --supply 15" \
           "design --frequency 10k --supply 12 --format json" \
           "--headless --keys {ENTER}1000{ENTER}15{ENTER}5{ENTER} --png $WORK/pass.png" \
           "--headless --keys {ENTER}1000{ENTER}15{ENTER}5{ENTER} --dump $WORK/pass.txt" \
           "--help" "--version" "design --help"; do
  # shellcheck disable=SC2086
  objects=$(loaded_objects "$KORVANIS" $run)
  [ -n "$objects" ] || fail "korvanis $run: LD_DEBUG reported nothing"
  if grep -Eq "$forbidden" <<<"$objects"; then
    fail "korvanis $run loads $(grep -E "$forbidden" <<<"$objects" | tr '\n' ' ')"
  fi
  case $run in
    *--png*) grep -q libpng <<<"$objects" || fail "korvanis $run writes a PNG without libpng" ;;
    *) if grep -Eq "$opened_later" <<<"$objects"; then
         fail "korvanis $run loads $(grep -E "$opened_later" <<<"$objects" | tr '\n' ' ')"
       fi ;;
  esac
done

# A prefix of its own: the program, its tables, and the module directory
# with only what each case puts there.
modules_subdir=$(cd "$build_bin/.." && find lib -type d -name korvanis | head -1)
[ -n "$modules_subdir" ] || fail "no module directory beside $build_bin"
prefix=$WORK/prefix
mkdir -p "$prefix/bin" "$prefix/share" "$prefix/$modules_subdir"
cp "$KORVANIS" "$prefix/bin/korvanis"
cp -r "$build_bin/../share/korvanis" "$prefix/share/korvanis"
cp "$build_bin/../$modules_subdir/terminal.so" "$prefix/$modules_subdir/"
program=$prefix/bin/korvanis

for case in missing broken; do
  if [ $case = broken ]; then
    echo "not a shared object" >"$prefix/$modules_subdir/window.so"
  fi
  status=0
  DISPLAY=:0 "$program" --window >"$WORK/out.txt" 2>"$WORK/err.txt" || status=$?
  [ $status -eq 2 ] || fail "$case window module: status $status, not 2"
  [ "$(wc -l <"$WORK/err.txt")" -eq 1 ] || fail "$case window module: $(cat "$WORK/err.txt")"
  grep -q '^korvanis: the window presenter cannot be loaded (.*window\.so.*); install the package korvanis-window$' \
    "$WORK/err.txt" || fail "$case window module: '$(cat "$WORK/err.txt")'"

  status=0
  "$program" --headless --keys '{ENTER}1000{ENTER}15{ENTER}5{ENTER}' --dump "$WORK/dump.txt" ||
    status=$?
  [ $status -eq 3 ] && grep -q Vpk "$WORK/dump.txt" ||
    fail "$case window module: the headless pass did not reach the parts list"
done

# The terminal presenter still loads and runs without the window module.
KORVANIS=$program
start 100 32 --graphics symbols
wait_for "Press <ENTER> to continue."
tm send-keys Enter
wait_for "Frequency of operation"
tm send-keys q Enter
[ "$(wait_status)" = 0 ] || fail "the terminal run did not end with 0"
echo "PASS"
