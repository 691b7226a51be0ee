#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a while, each on its own seeds and the inputs found
# before, and prints what each reached: executions, executions per second, coverage (cov: edges,
# ft: features) and the corpus size. A crash leaves its input in the build's fuzz-findings/.
#   tests/fuzz/run.sh BUILD_DIR [SECONDS] [WORKERS_PER_TARGET]
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-600}
workers=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
logs="$build/fuzz-logs"
findings="$build/fuzz-findings"
mkdir -p "$logs" "$findings"
temp=/tmp
[[ -d /dev/shm ]] && temp=/dev/shm
targets=(key_decoder plain_lines full_name line_editor dialogue)
pids=()
for target in "${targets[@]}"; do
  corpus="$build/tests/fuzz/corpus/$target"
  mkdir -p "$corpus"
  args=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
        -artifact_prefix="$findings/$target-" "$corpus" "$here/corpus/$target")
  if ((workers > 1)); then
    # Parallel workers share the corpus; each writes its own log into the log folder.
    args=(-fork="$workers" -ignore_crashes=0 "${args[@]}")
  fi
  (cd "$logs" && TMPDIR=$temp "$build/tests/fuzz/${target}_fuzz" "${args[@]}" \
     >"$target.log" 2>&1) &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || { status=1; echo "${targets[$i]}: FAILED, see $logs/${targets[$i]}.log"; }
done
printf '%-12s %12s %8s %8s %8s %s\n' target executions exec/s cov ft corpus
for target in "${targets[@]}"; do
  log="$logs/$target.log"
  units=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | awk '{s+=$2} END {print s+0}')
  last=$(grep -E '#[0-9]+.*cov: ' "$log" | tail -1 || true)
  rate=$(sed -n 's/.*exec\/s: \([0-9]*\).*/\1/p' <<<"$last")
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.*corp: \([0-9/a-zA-Z]*\).*/\1/p' <<<"$last")
  printf '%-12s %12s %8s %8s %8s %s\n' "$target" "$units" "$rate" "$cov" "$ft" "$corp"
done
exit $status
