#!/usr/bin/env bash
# Builds the Release benchmark, runs every case but the threaded ones with repetitions in random
# order, and prints the medians and the target ratios (bench/ratios.py). Pin it to one CPU that
# nothing else uses (taskset -c N); the threaded cases want as many CPUs as threads, and a run of
# their own (bench/README.md). Extra arguments go to the benchmark, a filter of theirs in place
# of this one. About 10 minutes (548 s measured): the products of 10000 x 10000 terms take
# seconds each.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
out=build/bench/results.json
build/bench/bench/poly_bench --benchmark_filter='-^threads/' \
  --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_min_time=0.05 \
  --benchmark_out="$out" --benchmark_out_format=json "$@" >/dev/null
python3 bench/ratios.py "$out"
