#!/usr/bin/env bash
# Formats every tracked C++ file with the repository's .clang-format, in place.
# Usage: scripts/format.sh            (CLANG_FORMAT names another clang-format)
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
command -v "$clang_format" >/dev/null || { echo "format: $clang_format not found" >&2; exit 2; }
git ls-files -z -- '*.cpp' '*.h' | xargs -0 -n 20 -P 4 "$clang_format" -i --style=file
