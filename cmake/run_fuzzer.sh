#!/bin/bash
# Runs one fuzz target (the command line given) with a temporary directory
# of its own, and fails if the target leaves anything in it.
set -u
scratch=$(mktemp -d)
TMPDIR=$scratch "$@"
status=$?
left=$(ls -A "$scratch")
rm -rf "$scratch"
((status == 0)) || exit "$status"
if [[ -n $left ]]; then
  echo "the fuzz target left files in its temporary directory: $left" >&2
  exit 1
fi
