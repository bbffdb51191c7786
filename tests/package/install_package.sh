#!/usr/bin/env bash
# Builds the Debian packages from a build tree, checks them with lintian
# (-I --pedantic: nothing but overrides, each with its comment), installs
# them with dpkg on this machine, checks the installed program, its manual
# pages, desktop entry, metainfo (appstreamcli --pedantic) with its
# screenshots, and completion, then purges them and checks that nothing of
# theirs is left.
#   install_package.sh BUILD_DIR CPACK
# Exit status 77 (skipped) when not root or when KORVANIS is already
# installed here: the test must not replace or remove someone's install.
set -euo pipefail
build_dir=$1
cpack=$2
skip=77
packages=(korvanis korvanis-window korvanis-terminal korvanis-plot)

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing packages needs root"
  exit $skip
fi
# One package test at a time on this machine, whichever tree it runs from.
exec 9>/run/lock/korvanis-package-test.lock
flock -w 600 9

for package in "${packages[@]}"; do
  if dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^.[^n]'; then
    echo "SKIP: $package is already installed on this machine; not touching it"
    exit $skip
  fi
done

work=$(mktemp -d)
installed=0
cleanup() {
  if [ $installed -eq 1 ]; then
    dpkg --purge "${packages[@]}" >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

"$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" ||
  { cat "$work/cpack.log"; fail "cpack"; }
debs=()
for package in "${packages[@]}"; do
  deb=$(find "$work/deb" -maxdepth 1 -name "${package}_*.deb")
  [ -n "$deb" ] || fail "no package $package was built"
  debs+=("$deb")
done

# Lintian, down to its informational and pedantic tags: nothing but
# overrides (O:, with their comments as N:). The build tree must have been
# configured with KORVANIS_DEBIAN_BUILD_FLAGS (the dev and package presets).
lintian -I --pedantic --show-overrides --tag-display-limit 0 "${debs[@]}" 2>/dev/null \
  >"$work/lintian.txt" || true
if grep -v '^[ON]: ' "$work/lintian.txt" | grep -q .; then
  cat "$work/lintian.txt"
  fail "lintian -I --pedantic reports more than overrides"
fi
# Each override says why: a comment right above it.
for deb in "${debs[@]}"; do
  dpkg-deb -x "$deb" "$work/tree"
done
for overrides in "$work"/tree/usr/share/lintian/overrides/*; do
  awk -v file="${overrides##*/}" '
    /^#/ { commented = 1; next }
    /^[ \t]*$/ { commented = 0; next }
    !commented { print file ": an override without a comment: " $0; bad = 1 }
    { commented = 0 }
    END { exit bad }' "$overrides" || fail "lintian overrides without comments"
done

# Dependencies: what dpkg-shlibdeps found; the core needs no presenter library.
core_depends=$(dpkg-deb -f "${debs[0]}" Depends)
echo "korvanis Depends: $core_depends"
echo "$core_depends" | grep -q 'libc6' || fail "the core's dependencies do not come from its binary"
if echo "$core_depends" | grep -Eq 'sdl|chafa|termkey|ngspice|plplot'; then
  fail "the core depends on a presenter's or simulator's library"
fi
dpkg-deb -f "${debs[1]}" Depends | grep -q 'libsdl2' || fail "korvanis-window does not depend on SDL"
recommends=$(dpkg-deb -f "${debs[0]}" Recommends)
[[ $recommends == *korvanis-window* && $recommends == *korvanis-terminal* ]] ||
  fail "the core recommends '$recommends', not both presenters"

# Which of the packages' paths exist before the install: those must stay.
for deb in "${debs[@]}"; do
  dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^$'
done | sort -u >"$work/paths.txt"
while read -r path; do
  if [ -e "$path" ]; then echo "$path"; fi
done <"$work/paths.txt" >"$work/before.txt"

# The core alone, as on a server: the window is missing, and says which
# package brings it.
installed=1
dpkg -i "${debs[0]}" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i korvanis"; }
cd "$work"
status=0
/usr/bin/korvanis --window >out.txt 2>err.txt || status=$?
[ $status -eq 2 ] || fail "--window without its module ended with $status, not 2"
[ "$(wc -l <err.txt)" -eq 1 ] && grep -q 'install the package korvanis-window' err.txt ||
  { cat err.txt; fail "--window without its module: not one line naming korvanis-window"; }

dpkg -i "${debs[@]}" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
[ "$(command -v korvanis)" = /usr/bin/korvanis ] || fail "korvanis is not /usr/bin/korvanis"
version=$(/usr/bin/korvanis --version)
[[ $version == "korvanis "[0-9]* ]] || fail "--version printed '$version'"

# The installed tables, with no --data.
/usr/bin/korvanis design --frequency 1k --supply 15 >design.txt || fail "korvanis design"
grep -q '^D1 *1N914' design.txt || { cat design.txt; fail "korvanis design: no parts list"; }
grep -q '^IC1' design.txt || fail "korvanis design: no op-amp"

printf 'frequency,supply,tolerance\n1k,15,5\n10k,12,1\n' |
  /usr/bin/korvanis design --batch - --format json >batch.jsonl || fail "korvanis design --batch"
[ "$(wc -l <batch.jsonl)" -eq 2 ] || fail "korvanis design --batch: not one line per row"

status=0
/usr/bin/korvanis --headless --keys '{ENTER}1000{ENTER}15{ENTER}5{ENTER}' --dump pass.txt \
  --png pass.png || status=$?
[ $status -eq 3 ] || fail "headless pass ended with status $status, not 3 (waiting at Y/N)"
grep -q '^screen graphics' pass.txt || fail "headless pass: not on the graphics screen"
grep -q 'Vpk' pass.txt || fail "headless pass: no parts list"
[ -s pass.png ] || fail "headless pass: no PNG"

# With its module installed the window loads; here there is no display.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/korvanis --window >out.txt 2>err.txt || status=$?
[ $status -eq 2 ] || fail "--window with no display ended with $status, not 2"
if grep -q 'cannot be loaded' err.txt; then
  cat err.txt
  fail "the installed window module does not load"
fi

# The plot module draws a simulation.
/usr/bin/korvanis design --frequency 1k --supply 15 --plot plot.png >/dev/null 2>err.txt ||
  { cat err.txt; fail "korvanis design --plot with korvanis-plot installed"; }
[ "$(head -c 4 plot.png | tail -c 3)" = PNG ] || fail "korvanis design --plot: no PNG"

for page in korvanis korvanis-design; do
  man -w "$page" | grep -q "/usr/share/man/man1/$page.1" || fail "man -w $page"
done
desktop-file-validate /usr/share/applications/org.korvanis.korvanis.desktop ||
  fail "desktop-file-validate"
appstreamcli validate --pedantic --no-net /usr/share/metainfo/org.korvanis.korvanis.metainfo.xml ||
  fail "appstreamcli validate --pedantic"
# The metainfo's screenshots are in the package, and are what the installed
# program draws for its keys now.
shots=$(grep -o '<image[^>]*>[^<]*' /usr/share/metainfo/org.korvanis.korvanis.metainfo.xml |
  sed 's|.*/||')
[ -n "$shots" ] || fail "the metainfo has no screenshots"
for shot in $shots; do
  [ -s "/usr/share/korvanis/screenshots/$shot" ] || fail "the screenshot $shot is not installed"
done
status=0
/usr/bin/korvanis --headless --keys '{ENTER}1000{ENTER}15{ENTER}5{ENTER}' --png shot.png || status=$?
cmp -s shot.png /usr/share/korvanis/screenshots/parts-list.png ||
  fail "parts-list.png is not the program's picture of its parts list now"
status=0
/usr/bin/korvanis --headless --keys '{ENTER}1000{ENTER}15{ENTER}' --png shot.png || status=$?
cmp -s shot.png /usr/share/korvanis/screenshots/form.png ||
  fail "form.png is not the program's picture of its form now"
for size in 16 32 48 256; do
  [ -s "/usr/share/icons/hicolor/${size}x${size}/apps/korvanis.png" ] || fail "no ${size}px icon"
done

# The completion, as bash loads it for the installed program.
completion=$(bash -c 'source /usr/share/bash-completion/completions/korvanis
  COMP_WORDS=(korvanis design --fo); COMP_CWORD=2; _korvanis; echo "${COMPREPLY[*]}"')
[ "$completion" = --format ] || fail "completion of 'korvanis design --fo' gave '$completion'"

# Purge, and nothing of the packages' own is left.
installed=0
dpkg --purge "${packages[@]}" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg --purge"; }
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null | grep -q '^.[^n]'; then
    fail "$package is still known to dpkg"
  fi
done
left=0
while read -r path; do
  if [ -e "$path" ] && ! grep -qxF "$path" "$work/before.txt"; then
    echo "left behind: $path" >&2
    left=1
  fi
done <"$work/paths.txt"
[ $left -eq 0 ] || fail "the purge left files behind"
[ ! -e /usr/bin/korvanis ] || fail "/usr/bin/korvanis is still there"
echo "PASS: built, installed, checked and purged ${packages[*]}"
