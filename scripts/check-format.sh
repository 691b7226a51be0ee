#!/usr/bin/env bash
# Fails when a C++ file of the tree is not laid out as .clang-format says (`make format` fixes
# it), naming each line that would change.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
format=$(command -v clang-format || true)
[[ -n "$format" ]] || { echo "check-format: clang-format is not installed" >&2; exit 1; }
cd "$root"
git ls-files '*.cpp' '*.hpp' | xargs "$format" --dry-run -Werror
status=$?
((status == 0)) && echo "check-format: every file as .clang-format lays it out"
exit "$status"
