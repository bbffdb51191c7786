#!/usr/bin/env bash
# Every C++ source is formatted with the repository's clang-format style.
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v clang-format >/dev/null; then
  echo "clang-format is not installed; skipping"
  exit 0
fi
find src tests tools bench \( -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run -Werror
echo "all sources formatted"
