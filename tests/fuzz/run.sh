#!/usr/bin/env bash
# Runs fuzz targets of a fuzz build for a while, each on its own seeds and the inputs found
# before, and prints what each reached: executions, executions per second, coverage (cov: edges,
# ft: features) and the corpus size. A crash leaves its input in the build's fuzz-findings/.
#   tests/fuzz/run.sh BUILD_DIR [SECONDS] [WORKERS_PER_TARGET] [TARGET...]
# Parallel workers of one target share its corpus folder and take up each other's inputs.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-600}
workers=${3:-1}
here=$(cd "$(dirname "$0")" && pwd)
findings="$build/fuzz-findings"
mkdir -p "$findings"
targets=(key_decoder plain_lines full_name line_editor dialogue)
(($# > 3)) && targets=("${@:4}")
pids=()
for target in "${targets[@]}"; do
  corpus="$build/tests/fuzz/corpus/$target"
  logs="$build/fuzz-logs/$target"
  rm -rf "$logs"
  mkdir -p "$corpus" "$logs"
  args=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
        -artifact_prefix="$findings/$target-" "$corpus" "$here/corpus/$target")
  # With one worker too, so that every target's log is fuzz-0.log.
  (cd "$logs" && "$here/in_temp_dir.sh" "$build/tests/fuzz/${target}_fuzz" -jobs="$workers" \
     -workers="$workers" "${args[@]}" >/dev/null 2>&1) &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || status=1
done
printf '%-12s %12s %8s %8s %8s %s\n' target executions exec/s cov ft corpus
for target in "${targets[@]}"; do
  logs="$build/fuzz-logs/$target"
  if grep -qE 'ERROR|SUMMARY' "$logs"/fuzz-*.log; then
    status=1
    echo "$target: FAILED, see $logs"
  fi
  units=$(cat "$logs"/fuzz-*.log | awk '/stat::number_of_executed_units/ {s += $2} END {print s + 0}')
  rate=$(cat "$logs"/fuzz-*.log | awk '/stat::average_exec_per_sec/ {s += $2} END {print s + 0}')
  # Coverage and corpus as the worker that reached most features saw them.
  last=$(for log in "$logs"/fuzz-*.log; do grep -E '^#[0-9]+.*cov: ' "$log" | tail -1; done |
         sort -t: -k3 -n | tail -1 || true)
  cov=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.*ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.*corp: \([0-9/a-zA-Z]*\).*/\1/p' <<<"$last")
  printf '%-12s %12s %8s %8s %8s %s\n' "$target" "$units" "$rate" "$cov" "$ft" "$corp"
done
exit $status
