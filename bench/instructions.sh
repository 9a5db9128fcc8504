#!/usr/bin/env bash
# Counts the instructions each program executes (valgrind's callgrind: the same count on every
# run of the same binary), with standard input at its end and output to /dev/null, split into
# the polynomial library's own functions and the rest (the driver, printf, the C library).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '| program | instructions | in polyt/polyp | the rest |\n| --- | ---: | ---: | ---: |\n'
for program in polyt_demo polyp_demo; do
  valgrind --tool=callgrind --callgrind-out-file="$work/$program.out" \
    "build/default/$program" </dev/null >/dev/null 2>"$work/$program.log"
  callgrind_annotate --inclusive=no --threshold=100 "$work/$program.out" >"$work/$program.txt"
  python3 - "$program" "$work/$program.txt" <<'PY'
import re, sys
program, path = sys.argv[1], sys.argv[2]
total = library = 0
for line in open(path):
    m = re.match(r"\s*([\d,]+)\s+(\(\s*[\d.]+%\)\s+)?(.*)", line)
    if not m:
        continue
    count = int(m.group(1).replace(",", ""))
    if "PROGRAM TOTALS" in m.group(3):
        total = count
        continue
    if re.search(r"\bpoly[tp]::", m.group(3)):
        library += count
print(f"| {program} | {total:,} | {library:,} | {total - library:,} |")
PY
done
