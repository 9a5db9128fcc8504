#!/usr/bin/env bash
# The benchmark on the real target: builds poly_timing for 32-bit Windows (the windows preset)
# and for 64-bit Linux (the bench preset), runs both one after the other, the Windows one under
# Wine, and prints the i686 run's medians and target ratios with the 64-bit run beside it
# (bench/ratios.py --native). Pin it as bench/run.sh (taskset -c N). Extra arguments go to both
# programs (--filter=REGEX, --repetitions=N, --min-time=SECONDS).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset windows >/dev/null
cmake --build --preset windows --target poly_timing >/dev/null
cmake --preset bench >/dev/null
cmake --build --preset bench --target poly_timing >/dev/null
export WINEDEBUG=-all
out=build/windows/bench
# The threaded cases want as many CPUs as threads and a run of their own, as in bench/run.sh.
build/bench/bench/poly_timing --filter='-^threads/' --out="$out/x86_64.json" "$@" >/dev/null
wine build/windows/bench/poly_timing.exe --filter='-^threads/' --out="$out/i686.json" "$@" >/dev/null
python3 bench/ratios.py "$out/i686.json" --native "$out/x86_64.json"
