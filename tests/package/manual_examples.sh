#!/usr/bin/env bash
# The manual pages as man shows them at 80 columns: no word broken by a
# hyphen at a line's end, and every command of their EXAMPLES runs as
# printed. The commands are the lines of the section indented deeper than
# its prose, joined where a line ends in a backslash; they run in order in
# one empty directory, the built korvanis first on PATH with the build's
# tables, and each must succeed and leave each file it names non-empty.
#   manual_examples.sh MAN_DIR DATA_DIR /path/to/korvanis
set -euo pipefail
man_dir=${1:?usage: manual_examples.sh MAN_DIR DATA_DIR KORVANIS}
data_dir=${2:?}
korvanis=${3:?}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
command -v man >/dev/null || fail "man is not installed (Debian package man-db)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/run"
# The built program with the build's tables, whatever directory it runs in.
printf '#!/bin/sh\nexec "%s" "$@" --data "%s"\n' "$korvanis" "$data_dir" >"$work/bin/korvanis"
chmod +x "$work/bin/korvanis"

# The lines of a page's EXAMPLES section deeper than its first line, each
# command on one line.
example_commands() {
  awk '
    /^[A-Z]/ { inside = ($0 == "EXAMPLES"); next }
    !inside || /^ *$/ { next }
    {
      match($0, /^ */)
      if (prose == 0) prose = RLENGTH
      if (RLENGTH <= prose) next
      line = substr($0, RLENGTH + 1)
      if (line ~ / \\$/) { pending = pending substr(line, 1, length(line) - 1); next }
      print pending line
      pending = ""
    }' "$1"
}

ran=0
for page in korvanis korvanis-design; do
  file="$man_dir/$page.1.gz"
  [ -s "$file" ] || fail "no manual page $file"
  LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>"$work/man.err" | col -bx >"$work/$page.txt"
  [ -s "$work/$page.txt" ] || { cat "$work/man.err"; fail "man -l $file printed nothing"; }
  # groff hyphenates with U+2010.
  if grep -n '‐$' "$work/$page.txt" >"$work/broken.txt"; then
    cat "$work/broken.txt"
    fail "$page(1) breaks words with hyphens at line ends"
  fi
  example_commands "$work/$page.txt" >"$work/$page.commands"
  [ -s "$work/$page.commands" ] || fail "$page(1) shows no example command"
  while IFS= read -r command; do
    echo "\$ $command"
    status=0
    (cd "$work/run" && PATH="$work/bin:$PATH" bash -o pipefail -c "$command") \
      >"$work/out.txt" 2>&1 </dev/null || status=$?
    if [ $status -ne 0 ]; then
      cat "$work/out.txt"
      fail "the example of $page(1) ended with status $status: $command"
    fi
    set -f
    for word in $command; do
      case $word in
        *.cir | *.csv | *.jsonl | *.png | *.svg)
          [ -s "$work/run/$word" ] || fail "the example of $page(1) left no $word: $command"
          ;;
      esac
    done
    set +f
    ran=$((ran + 1))
  done <"$work/$page.commands"
done
echo "PASS: $ran example commands of the manual pages ran"
