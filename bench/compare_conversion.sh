#!/usr/bin/env bash
# Whole runs side by side: the real binary converting large CR LF files (scripted through
# redirected standard input, S and P) against `cat in > out`, an awk program doing the page rule,
# `pr -f` and `tr -d ' '`, all in a work directory on tmpfs so that the disk stays out of it.
# Prints the median wall time of each, its ratio to cat, and the program's peak memory. The
# program's fixed start-up cost (the attention tone's waits) is measured on a one-line file and
# taken off its times.
#
# Usage: bench/compare_conversion.sh [path/to/zentu]   (make bench builds it first)
# Environment: SIZE_MB (default 1024) per input file, REPS (default 5) runs of cat, the program
# and tr, PEER_REPS (default 3) runs of the slower awk and pr, LINE_BYTES (default "60 2000 2")
# the line lengths to try, CR LF included.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
zentu=$(realpath "${1:-$here/build/zentu}")
size_mb=${SIZE_MB:-1024}
reps=${REPS:-5}
peer_reps=${PEER_REPS:-3}
line_bytes=${LINE_BYTES:-"60 2000 2"}

[[ -x $zentu ]] || { echo "no program at $zentu (run make build first)" >&2; exit 1; }
for tool in python3 awk pr tr cat; do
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

# Runs one command and prints its wall time in seconds and its peak resident memory in KiB.
# The memory comes from /usr/bin/time (Debian package time) when it is there: a child forked
# straight from python would count python's own pages in its high-water mark.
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
if os.path.exists(rss_file):
    with open(rss_file) as lines:
        rss = int(lines.read().split()[-1])
    os.remove(rss_file)
print(f"{wall:.4f} {rss}")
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

# time_runs NAME REPEATS STDIN STDOUT COMMAND...: appends the wall times to NAME.times and the
# peak memory to NAME.rss, removing the output (and the work file) after each run.
time_runs() {
    local name=$1 repeats=$2 stdin=$3 stdout=$4
    shift 4
    for ((i = 0; i < repeats; i++)); do
        rm -f "$work/out.txt" "$work/doc.tmp"
        python3 "$work/run.py" "$stdin" "$stdout" "$work" "$@" >>"$work/$name.line"
        rm -f "$work/out.txt" "$work/doc.tmp" "$work/peer.txt"
    done
    awk '{ print $1 }' "$work/$name.line" >"$work/$name.times"
    awk '{ print $2 }' "$work/$name.line" | sort -n | tail -1 >"$work/$name.rss"
    rm -f "$work/$name.line"
}

printf 'in.txt\rout.txt\rS' >"$work/convert.S"
printf 'in.txt\rout.txt\rP' >"$work/convert.P"
printf 'one.txt\rout.txt\rS' >"$work/start_up"
printf 'one line\r\n' >"$work/one.txt"

echo "program: $zentu"
echo "work directory: $work (tmpfs), ${size_mb} MiB per input, $reps runs ($peer_reps for awk, pr)"

time_runs start_up "$reps" "$work/start_up" /dev/null "$zentu"
start_up=$(median <"$work/start_up.times")
RUN_SPEAKER=default time_runs start_up_tone "$reps" "$work/start_up" /dev/null "$zentu"
start_up_tone=$(median <"$work/start_up_tone.times")
printf 'fixed start-up cost (one-line file): %.3f s with ZENTU_SPEAKER=none, %.3f s with the default speaker\n' \
    "$start_up" "$start_up_tone"
echo "(all program runs below use ZENTU_SPEAKER=none; the start-up cost is taken off their times)"

report=()
for bytes in $line_bytes; do
    make_input "$work/in.txt" "$bytes"
    actual_mb=$(($(stat -c %s "$work/in.txt") >> 20))
    for ((rep = 0; rep < reps; rep++)); do
        time_runs "cat" 1 /dev/null "$work/out.txt" cat "$work/in.txt"
        cat "$work/cat.times" >>"$work/cat.all"
        time_runs "S" 1 "$work/convert.S" /dev/null "$zentu"
        cat "$work/S.times" >>"$work/S.all"
        cat "$work/S.rss" >>"$work/S.rssall"
        time_runs "P" 1 "$work/convert.P" /dev/null "$zentu"
        cat "$work/P.times" >>"$work/P.all"
        cat "$work/P.rss" >>"$work/P.rssall"
        time_runs "tr" 1 "$work/in.txt" "$work/peer.txt" tr -d ' '
        cat "$work/tr.times" >>"$work/tr.all"
    done
    for ((rep = 0; rep < peer_reps; rep++)); do
        time_runs "awk" 1 "$work/in.txt" "$work/peer.txt" awk -f "$work/page_rule.awk"
        cat "$work/awk.times" >>"$work/awk.all"
        time_runs "pr" 1 /dev/null "$work/peer.txt" pr -f "$work/in.txt"
        cat "$work/pr.times" >>"$work/pr.all"
    done
    cat_s=$(median <"$work/cat.all")
    row() {  # label, median seconds, start-up taken off (0/1), peak KiB or "-"
        local label=$1 seconds=$2 net=$3 rss=$4
        [[ $net == 1 ]] && seconds=$(awk -v s="$seconds" -v u="$start_up" 'BEGIN { print s - u }')
        local ratio
        ratio=$(awk -v s="$seconds" -v c="$cat_s" 'BEGIN { printf "%.2f", s / c }')
        local memory="-"
        [[ $rss != - ]] && memory=$(awk -v k="$rss" 'BEGIN { printf "%.1f MiB", k / 1024 }')
        report+=("$(printf '%-6s %-22s %9.3f s %8s x cat %12s' "${bytes}B" "$label" "$seconds" "$ratio" "$memory")")
    }
    row "cat in > out" "$cat_s" 0 -
    row "zentu S (net)" "$(median <"$work/S.all")" 1 "$(sort -n "$work/S.rssall" | tail -1)"
    row "zentu P (net)" "$(median <"$work/P.all")" 1 "$(sort -n "$work/P.rssall" | tail -1)"
    row "awk page rule" "$(median <"$work/awk.all")" 0 -
    row "pr -f" "$(median <"$work/pr.all")" 0 -
    row "tr -d ' '" "$(median <"$work/tr.all")" 0 -
    rm -f "$work"/*.all "$work"/*.rssall "$work/in.txt"
    echo "lines of $bytes bytes (${actual_mb} MiB): done"
done

echo
printf '%-6s %-22s %11s %14s %12s\n' "lines" "run" "median" "ratio" "peak memory"
printf '%s\n' "${report[@]}"
echo "goals: 60B S <= 1.3, 2000B S <= 1.2, 2B S <= 3, P <= 1.6 x cat; peak memory < 16 MiB"
