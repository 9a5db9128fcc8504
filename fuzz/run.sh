#!/usr/bin/env bash
# Fuzzes the operations for a bounded time (seconds, default 120) from the committed corpus.
# Any finding stops the run, is written to build/fuzz/findings/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-120}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp fuzz/corpus/* "$work"/
mkdir -p build/fuzz/findings
status=0
build/fuzz/fuzz/ops_fuzzer -max_total_time="$seconds" -max_len=512 -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build/fuzz/findings/ "$work" \
  >"$work.log" 2>&1 || status=$?
grep -E '^Done|stat::number_of_executed_units|stat::peak_rss_mb|check failed|after the steps|operand|result|ERROR|SUMMARY' "$work.log" || true
rm -f "$work.log"
if [[ $status -ne 0 ]]; then
  echo "fuzzing found a failure (status $status): see build/fuzz/findings/"
  exit 1
fi
