#!/usr/bin/env bash
# Builds the Release benchmark, runs its cases with repetitions in random order, and prints the
# medians, the fastest repetitions and the target ratios (bench/ratios.py). Pin it to one CPU
# that nothing else uses (taskset -c N).
#   (no option)            every case but the threaded ones, five repetitions (three of the
#                          cases of one call a repetition, the products of 10000 x 10000
#                          terms taking seconds each among them): about 13 minutes
#   --targets              only the cases bench/ratios.py's targets read, five repetitions
#                          (three of those that take seconds, four of the threaded ones):
#                          under 10 minutes (bench/README.md, "A run of the targets")
#   --threads-cpus=LIST    also the threaded cases (all of them, or with --targets those the
#                          targets read), in a run of their own on these CPUs (taskset -c
#                          LIST): as many as the most threads a case asks for, none sharing a
#                          host core where the machine says which do
# Other arguments go to the benchmark, a filter of theirs in place of this one.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/run_options.sh "$@"
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
program=build/bench/bench/poly_bench
out=build/bench/results.json threads_out=build/bench/threads.json
single='-^threads/' threaded='^threads/' repetitions=5 once=3 threads_repetitions=3
if $targets; then
  "$program" --benchmark_list_tests >build/bench/names.txt
  { read -r single; read -r threaded; } < <(python3 bench/ratios.py --cases build/bench/names.txt)
  # The fastest of 5 for the cases of many calls a repetition, of 3 for those that take
  # seconds; the threaded ones' medians of 4.
  repetitions=5 once=3 threads_repetitions=4
fi
run() { # FILTER OUT REPETITIONS ONCE_REPETITIONS [taskset -c CPUS]
  local filter=$1 file=$2 repetitions=$3 once=$4
  shift 4
  "$@" "$program" "--once-repetitions=$once" "--benchmark_filter=$filter" \
    --benchmark_repetitions=$repetitions --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.05 \
    --benchmark_out="$file" --benchmark_out_format=json ${extra[@]+"${extra[@]}"} >/dev/null
}
start=$SECONDS
run "$single" "$out" $repetitions $once
results=("$out")
if [[ -n $threads_cpus && -n $threaded ]]; then
  run "$threaded" "$threads_out" $threads_repetitions $threads_repetitions \
    taskset -c "$threads_cpus"
  results+=("$threads_out")
fi
echo "ran in $((SECONDS - start)) s" >&2
python3 bench/ratios.py "${results[@]}"
