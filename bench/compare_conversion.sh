#!/usr/bin/env bash
# Whole runs side by side: the real binary converting large CR LF files (scripted through
# redirected standard input, S and P) against `cat in > out`, an awk program doing the page rule,
# `pr -f` and `tr -d ' '`, all in a work directory on tmpfs so that the disk stays out of it.
# Prints the median wall time and the median CPU time (user + system) of each, their ratios to
# cat, and the program's peak memory. The program's fixed start-up cost (the attention tone's
# waits) is measured on a one-line file and taken off its times. With OLD_ZENTU set, that binary
# runs beside the new one, turn about, and the outputs of the two are compared byte for byte.
#
# Usage: bench/compare_conversion.sh [path/to/zentu]   (make bench builds it first)
# Environment: SIZE_MB (default 1024) per input file, REPS (default 5) runs of cat, the program
# and tr, PEER_REPS (default 3) runs of the slower awk and pr (0 leaves them out), LINE_BYTES
# (default "60 2000 2") the line lengths to try, CR LF included, OLD_ZENTU an earlier binary to
# run beside the program.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
zentu=$(realpath "${1:-$here/build/zentu}")
old_zentu=${OLD_ZENTU:+$(realpath "$OLD_ZENTU")}
size_mb=${SIZE_MB:-1024}
reps=${REPS:-5}
peer_reps=${PEER_REPS:-3}
line_bytes=${LINE_BYTES:-"60 2000 2"}

[[ -x $zentu ]] || { echo "no program at $zentu (run make build first)" >&2; exit 1; }
[[ -z $old_zentu || -x $old_zentu ]] || { echo "no program at $OLD_ZENTU" >&2; exit 1; }
for tool in python3 awk pr tr cat cmp md5sum; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d /dev/shm/zentu-bench-XXXX)
trap 'rm -rf "$work"' EXIT

# The page rule as the paginator has it: a form-feed line resets the count, a line that takes
# the count past 58 gets a form-feed line ahead of it, and one closes the file.
cat >"$work/page_rule.awk" <<'AWK'
BEGIN { RS = "\r\n"; ORS = "\r\n" }
{
    form_feed = ($0 == "\f")
    if (form_feed) count = 0
    count++
    if (count > 58 && !form_feed) { print "\f"; count = 0 }
    print
}
END { print "\f" }
AWK

# Runs one command and prints its wall time and CPU time (user + system, from wait4) in seconds
# and its peak resident memory in KiB. The memory comes from /usr/bin/time (Debian package time)
# when it is there: a child forked straight from python would count python's own pages in its
# high-water mark.
cat >"$work/run.py" <<'PY'
import os, subprocess, sys, time
stdin_name, stdout_name, cwd = sys.argv[1], sys.argv[2], sys.argv[3]
command = sys.argv[4:]
env = dict(os.environ, ZENTU_SPEAKER=os.environ.get("RUN_SPEAKER", "none"))
if env["ZENTU_SPEAKER"] == "default":
    del env["ZENTU_SPEAKER"]
rss_file = os.path.join(cwd, "rss.txt")
gnu_time = "/usr/bin/time"
if os.access(gnu_time, os.X_OK):
    command = [gnu_time, "-q", "-f", "%M", "-o", rss_file] + command
with open(stdin_name, "rb") as stdin, open(stdout_name, "wb") as stdout:
    start = time.perf_counter()
    child = subprocess.Popen(command, stdin=stdin, stdout=stdout, cwd=cwd, env=env)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
if status != 0:
    sys.exit(f"{command[0]} ended with status {status}")
rss = usage.ru_maxrss
cpu = usage.ru_utime + usage.ru_stime
if os.path.exists(rss_file):
    with open(rss_file) as lines:
        rss = int(lines.read().split()[-1])
    os.remove(rss_file)
print(f"{wall:.4f} {cpu:.4f} {rss}")
PY

# Makes a file of about size_mb MiB of lines of `bytes` bytes each, CR LF included, with spaces
# for the packer to take out.
make_input() {
    python3 - "$1" "$2" "$size_mb" <<'PY'
import sys
name, line_bytes, size_mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
words = b"The quick brown fox jumps over the lazy dog, 0123456789. "
body = (words * (line_bytes // len(words) + 1))[: line_bytes - 2]
line = body + b"\r\n"
block = line * max(1, (1 << 20) // len(line))
total = size_mb << 20
with open(name, "wb") as out:
    written = 0
    while written + len(block) <= total:
        out.write(block)
        written += len(block)
    out.write(line * ((total - written) // len(line)))
PY
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# time_runs NAME REPEATS STDIN STDOUT COMMAND...: appends the wall times to NAME.wall, the CPU
# times to NAME.cpu and the peak memory to NAME.rss, removing the output (and the work file)
# after each run.
time_runs() {
    local name=$1 repeats=$2 stdin=$3 stdout=$4
    shift 4
    for ((i = 0; i < repeats; i++)); do
        rm -f "$work/out.txt" "$work/doc.tmp"
        python3 "$work/run.py" "$stdin" "$stdout" "$work" "$@" >>"$work/$name.line"
        rm -f "$work/out.txt" "$work/doc.tmp" "$work/peer.txt"
    done
    awk '{ print $1 }' "$work/$name.line" >>"$work/$name.wall"
    awk '{ print $2 }' "$work/$name.line" >>"$work/$name.cpu"
    awk '{ print $3 }' "$work/$name.line" >>"$work/$name.rss"
    rm -f "$work/$name.line"
}

printf 'in.txt\rout.txt\rS' >"$work/convert.S"
printf 'in.txt\rout.txt\rP' >"$work/convert.P"
printf 'one.txt\rout.txt\rS' >"$work/start_up"
printf 'one line\r\n' >"$work/one.txt"

# The programs measured: the new one, and the old one beside it when given.
programs=("$zentu")
labels=(zentu)
if [[ -n $old_zentu ]]; then
    programs+=("$old_zentu")
    labels+=(old)
fi

echo "program: $zentu"
if [[ -n $old_zentu ]]; then echo "old program beside it: $old_zentu"; fi
echo "work directory: $work (tmpfs), ${size_mb} MiB per input, $reps runs ($peer_reps for awk, pr)"

# Each program's fixed start-up cost, wall and CPU, taken off its conversions' figures.
start_wall=()
start_cpu=()
for p in "${!programs[@]}"; do
    time_runs "start_up$p" "$reps" "$work/start_up" /dev/null "${programs[p]}"
    start_wall[p]=$(median <"$work/start_up$p.wall")
    start_cpu[p]=$(median <"$work/start_up$p.cpu")
done
RUN_SPEAKER=default time_runs start_up_tone "$reps" "$work/start_up" /dev/null "$zentu"
start_up_tone=$(median <"$work/start_up_tone.wall")
printf 'fixed start-up cost (one-line file): %.3f s with ZENTU_SPEAKER=none, %.3f s with the default speaker\n' \
    "${start_wall[0]}" "$start_up_tone"
echo "(all program runs below use ZENTU_SPEAKER=none; the start-up cost is taken off their times)"

# One more conversion of each program, S and P, its output kept: the old and the new output must
# be the same bytes.
outputs=()
compare_outputs() {
    local bytes=$1 mode p verdict
    for mode in S P; do
        for p in "${!programs[@]}"; do
            rm -f "$work/out.txt" "$work/doc.tmp"
            python3 "$work/run.py" "$work/convert.$mode" /dev/null "$work" "${programs[p]}" >/dev/null
            mv "$work/out.txt" "$work/kept$p.txt"
        done
        if cmp -s "$work/kept0.txt" "$work/kept1.txt"; then
            verdict="the same bytes (md5 $(md5sum <"$work/kept0.txt" | cut -c1-32))"
        else
            verdict="THE OUTPUTS DIFFER"
        fi
        outputs+=("$(printf '%-6s %s: %s' "${bytes}B" "$mode" "$verdict")")
        rm -f "$work"/kept*.txt
    done
}

# row LABEL NAME PROGRAM: one line of the table from the figures NAME.*, the start-up cost of
# program number PROGRAM taken off (none for "-").
report=()
row() {
    local label=$1 name=$2 program=$3
    [[ -s $work/$name.wall ]] || return 0
    local wall cpu memory="-"
    wall=$(median <"$work/$name.wall")
    cpu=$(median <"$work/$name.cpu")
    if [[ $program != - ]]; then
        wall=$(awk -v s="$wall" -v u="${start_wall[program]}" 'BEGIN { print s - u }')
        cpu=$(awk -v s="$cpu" -v u="${start_cpu[program]}" 'BEGIN { print s - u }')
        memory=$(sort -n "$work/$name.rss" | tail -1 | awk '{ printf "%.1f MiB", $1 / 1024 }')
    fi
    report+=("$(awk -v b="${bytes}B" -v l="$label" -v w="$wall" -v c="$cpu" -v cw="$cat_wall" \
        -v cc="$cat_cpu" -v m="$memory" \
        'BEGIN { printf "%-6s %-18s %8.3f s %6.2f x %8.3f s %6.2f x %11s", b, l, w, w / cw, c, c / cc, m }')")
}

for bytes in $line_bytes; do
    make_input "$work/in.txt" "$bytes"
    actual_mb=$(($(stat -c %s "$work/in.txt") >> 20))
    for ((rep = 0; rep < reps; rep++)); do
        time_runs "cat" 1 /dev/null "$work/out.txt" cat "$work/in.txt"
        # The programs take turns, so that a change in the machine's load falls on each alike.
        for mode in S P; do
            for p in "${!programs[@]}"; do
                time_runs "$mode$p" 1 "$work/convert.$mode" /dev/null "${programs[p]}"
            done
        done
        time_runs "tr" 1 "$work/in.txt" "$work/peer.txt" tr -d ' '
    done
    for ((rep = 0; rep < peer_reps; rep++)); do
        time_runs "awk" 1 "$work/in.txt" "$work/peer.txt" awk -f "$work/page_rule.awk"
        time_runs "pr" 1 /dev/null "$work/peer.txt" pr -f "$work/in.txt"
    done
    if [[ -n $old_zentu ]]; then compare_outputs "$bytes"; fi
    cat_wall=$(median <"$work/cat.wall")
    cat_cpu=$(median <"$work/cat.cpu")
    row "cat in > out" cat -
    for mode in S P; do
        for p in "${!programs[@]}"; do row "${labels[p]} $mode (net)" "$mode$p" "$p"; done
    done
    row "awk page rule" awk -
    row "pr -f" pr -
    row "tr -d ' '" tr -
    rm -f "$work"/*.wall "$work"/*.cpu "$work"/*.rss "$work/in.txt"
    echo "lines of $bytes bytes (${actual_mb} MiB): done"
done

echo
printf '%-6s %-18s %10s %8s %10s %8s %11s\n' "lines" "run" "wall" "/ cat" "CPU" "/ cat" \
    "peak memory"
printf '%s\n' "${report[@]}"
if [[ -n $old_zentu ]]; then
    echo
    echo "outputs of the new and the old program:"
    printf '%s\n' "${outputs[@]}"
fi
echo "goals: 60B S <= 1.3, 2000B S <= 1.2, 2B S <= 3, P <= 1.6 x cat; peak memory < 16 MiB"
