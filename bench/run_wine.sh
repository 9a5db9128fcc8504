#!/usr/bin/env bash
# The benchmark on the real target: builds poly_timing for 32-bit Windows (the windows preset)
# and for 64-bit Linux (the bench preset), runs both one after the other, the Windows one under
# Wine, and prints the i686 run's medians, fastest repetitions and target ratios with the 64-bit
# run beside it (bench/ratios.py --native). Pin it as bench/run.sh (taskset -c N); it takes the
# same options:
#   --targets              only the cases the i686 targets read, in both programs
#                          (repetitions as bench/run.sh --targets)
#   --threads-cpus=LIST    also the threaded cases, in a run of their own on these CPUs, under
#                          Wine (the 64-bit program's threaded cases are bench/run.sh's)
# Other arguments go to both programs (--filter=REGEX, --repetitions=N, --min-time=SECONDS).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/run_options.sh "$@"
cmake --preset windows >/dev/null
cmake --build --preset windows --target poly_timing >/dev/null
cmake --preset bench >/dev/null
cmake --build --preset bench --target poly_timing >/dev/null
export WINEDEBUG=-all
out=build/windows/bench
# A prefix of its own (made on first use, in a few seconds): its wineserver, which every wait
# and wake of the program's threads goes through, then runs on the CPUs of this run alone,
# never on those of another program's Wine.
export WINEPREFIX=$PWD/build/windows/wine-timing
windows=(wine build/windows/bench/poly_timing.exe) linux=(build/bench/bench/poly_timing)
single='-^threads/' threaded='^threads/' native='-^threads/' repetitions=5 once=3
threads_repetitions=3
if $targets; then
  "${windows[@]}" --list | tr -d '\r' >"$out/i686_names.txt"
  { read -r single; read -r threaded; } < <(python3 bench/ratios.py --cases "$out/i686_names.txt")
  # The 64-bit program runs the same cases, in the same order, so that the case it compares
  # with comes after the same others: a warm product's time depends on what ran before it
  # (bench/README.md, "The fastest repetition beside the median").
  native=$single
  repetitions=5 once=3 threads_repetitions=4 # as bench/run.sh --targets
fi
run() { # FILTER OUT REPETITIONS ONCE_REPETITIONS PROGRAM...
  local filter=$1 file=$2 repetitions=$3 once=$4
  shift 4
  "$@" "--filter=$filter" "--repetitions=$repetitions" "--once-repetitions=$once" \
    "--out=$file" ${extra[@]+"${extra[@]}"} >/dev/null
}
start=$SECONDS
run "$native" "$out/x86_64.json" $repetitions $once "${linux[@]}"
run "$single" "$out/i686.json" $repetitions $once "${windows[@]}"
results=("$out/i686.json")
if [[ -n $threads_cpus && -n $threaded ]]; then
  # The wineserver stays a moment after its last program: waited for, so that the threaded run
  # starts one of its own on the threads' CPUs.
  wineserver -w
  run "$threaded" "$out/i686_threads.json" $threads_repetitions $threads_repetitions \
    taskset -c "$threads_cpus" "${windows[@]}"
  results+=("$out/i686_threads.json")
fi
echo "ran in $((SECONDS - start)) s" >&2
python3 bench/ratios.py "${results[@]}" --native "$out/x86_64.json"
