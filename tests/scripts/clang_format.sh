#!/usr/bin/env bash
# Every C++ source is formatted with the repository's clang-format style.
set -euo pipefail
cd "$(dirname "$0")/../.."
# Exit status 77 (skipped, for CTest) when clang-format is not installed.
if ! command -v clang-format >/dev/null; then
  echo "SKIP: clang-format is not installed (Debian package clang-format)"
  exit 77
fi
find src tests tools bench \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run -Werror
echo "all sources formatted"
