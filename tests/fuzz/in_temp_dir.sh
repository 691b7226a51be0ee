#!/usr/bin/env bash
# Runs a command with TMPDIR a fresh folder on tmpfs (where there is one), removed afterwards
# however the command ended: a fuzz target leaves its temporary files behind when it stops.
set -u
base=/tmp
[[ -d /dev/shm ]] && base=/dev/shm
dir=$(mktemp -d "$base/zentu-fuzz-XXXXXX")
trap 'rm -rf "$dir"' EXIT
TMPDIR=$dir "$@"
