#!/usr/bin/env bash
# Lists the tracked C++ files that scripts/format.sh would change; exits 1 if any.
# Usage: scripts/check_format.sh      (CLANG_FORMAT names another clang-format)
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}
command -v "$clang_format" >/dev/null || { echo "check_format: $clang_format not found" >&2; exit 2; }
status=0
while IFS= read -r -d '' file; do
  if ! "$clang_format" --style=file "$file" | cmp -s - "$file"; then
    echo "$file"
    status=1
  fi
done < <(git ls-files -z -- '*.cpp' '*.h')
exit $status
