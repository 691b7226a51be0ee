#!/usr/bin/env bash
# Runs the tests of build/ once more as an ordinary user, so that no test passes only because root
# ignores file permissions. Run as root: the user (ZENTU_TEST_USER, default zentutest) is made a
# system user when missing; the source tree, without its build folders, is copied into a new
# temporary folder that the user owns, built there by the user as `make build-all` builds build/,
# and its ctest run there. A build tree holds absolute paths, so it is never copied: it is built
# anew. The packages must be installed already (`make deps-test`). The folder is removed
# afterwards.
set -euo pipefail
(($(id -u) == 0)) || { echo "$0: run as root (it makes the test user and hands it a copy)" >&2; exit 2; }
source_dir=$(cd "${1:-$(dirname "$0")/..}" && pwd)
user=${ZENTU_TEST_USER:-zentutest}
jobs=${JOBS:-$(nproc)}

if ! id -u "$user" >/dev/null 2>&1; then
  useradd --system --user-group --no-create-home --home-dir /nonexistent \
    --shell /usr/sbin/nologin "$user"
fi
(($(id -u "$user") != 0)) || { echo "$0: $user is root" >&2; exit 2; }

work=$(mktemp -d /tmp/zentu.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
mkdir "$work/src" "$work/home"
# The files that git sees (tracked, and new ones not ignored), so no build folder; the copy gets a
# repository of its own for the static checks' file lists, as the source's may be a worktree
# whose metadata lives elsewhere and belongs to root.
git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
  tar -C "$source_dir" --null --ignore-failed-read -T - -cf - | tar -C "$work/src" -xf -
chown -R "$user:" "$work/src" "$work/home"

# An environment of the user's own, as a login would give it: nothing of root's.
as_user=(runuser -u "$user" -- env -i HOME="$work/home" LANG=C.UTF-8 CI="${CI:-}"
         PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
echo "test-unprivileged: building and testing as $user in $work/src"
"${as_user[@]}" git -C "$work/src" -c init.defaultBranch=main init -q
"${as_user[@]}" git -C "$work/src" add -A
"${as_user[@]}" make -C "$work/src" --no-print-directory build-all JOBS="$jobs"
"${as_user[@]}" bash -c 'cd "$1/build" && ctest --output-on-failure -j "$2"' _ "$work/src" "$jobs"
