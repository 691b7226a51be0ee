#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every source file of src/, from the compile
# commands of a build folder. Any finding fails.
set -uo pipefail
build=${1:?usage: check-tidy.sh BUILD_DIR}
root="$(cd "$(dirname "$0")/.." && pwd)"
tidy=$(command -v clang-tidy-16 || command -v clang-tidy || true)
[[ -n "$tidy" ]] || { echo "check-tidy: clang-tidy is not installed" >&2; exit 1; }
cd "$root"
# The compiler's warnings are g++'s job in the build: here the checks alone decide.
git ls-files 'src/*.cpp' | xargs -P "$(nproc)" -n 4 "$tidy" -p "$build" --quiet \
    --extra-arg=-w 2>&1 | grep -v "warnings\? generated"
status=${PIPESTATUS[1]}
((status == 0)) && echo "check-tidy: no findings"
exit "$status"
