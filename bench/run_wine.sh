#!/usr/bin/env bash
# The benchmark on the real target: builds poly_timing for 32-bit Windows (the windows preset)
# and for 64-bit Linux (the bench preset), runs both on one CPU, the Windows one under Wine,
# and prints the i686 run's medians and target ratios with the 64-bit run beside it
# (bench/ratios.py --native). CPU=N picks the CPU (11 by default); extra arguments go to both
# programs (--filter=REGEX, --repetitions=N, --min-time=SECONDS).
set -euo pipefail
cd "$(dirname "$0")/.."
cpu=${CPU:-11}
cmake --preset windows >/dev/null
cmake --build --preset windows --target poly_timing >/dev/null
cmake --preset bench >/dev/null
cmake --build --preset bench --target poly_timing >/dev/null
export WINEDEBUG=-all
out=build/windows/bench
taskset -c "$cpu" build/bench/bench/poly_timing --out="$out/x86_64.json" "$@" >/dev/null
taskset -c "$cpu" wine build/windows/bench/poly_timing.exe --out="$out/i686.json" "$@" >/dev/null
python3 bench/ratios.py "$out/i686.json" --native "$out/x86_64.json"
