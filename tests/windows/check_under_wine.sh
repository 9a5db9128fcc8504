#!/usr/bin/env bash
# Builds the 32-bit Windows programs and unit tests, runs the unit tests and the fuzz-corpus
# replay under Wine, runs the programs and compares their output with the native programs'
# output, byte for byte once CRLF line ends are turned into LF. Then checks that a program waits
# after its first report while its standard input stays open.
#
# Without the cross compiler or Wine the check is skipped, except under CI, where it fails.
set -euo pipefail
cd "$(dirname "$0")/../.."

for tool in i686-w64-mingw32-g++ wine; do
  if ! command -v "$tool" >/dev/null; then
    if [[ -n "${CI:-}" ]]; then
      echo "FAIL: $tool not found" >&2
      exit 1
    fi
    echo "SKIP: $tool not found"
    exit 0
  fi
done

cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null

export WINEDEBUG=-all
WINEPREFIX=$(mktemp -d)
export WINEPREFIX
work=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX" "$work"' EXIT
wineboot --init >/dev/null 2>&1 || true

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The library's own checks, as 32-bit Windows programs.
if ctest --preset windows >"$work/ctest.log" 2>&1; then
  grep -E "tests passed" "$work/ctest.log"
else
  grep -vE '^\s+[0-9a-f]{8}' "$work/ctest.log" | tail -40
  fail "unit tests under wine"
fi

# Prints the first byte and line where two outputs differ.
first_difference() {
  local offset
  offset=$(cmp "$1" "$2" 2>&1 | head -1 || true)
  echo "  $offset"
  local line
  line=$(cmp "$1" "$2" 2>/dev/null | sed -n 's/.* line \([0-9]*\)$/\1/p')
  if [[ -n "$line" ]]; then
    echo "  native : $(sed -n "${line}p" "$1" | cat -A)"
    echo "  windows: $(sed -n "${line}p" "$2" | cat -A)"
  fi
}

for program in polyt_demo polyp_demo; do
  exe=build/windows/$program.exe
  file "$exe"
  build/default/$program </dev/null >"$work/$program.native"
  set +e
  wine "$exe" </dev/null >"$work/$program.crlf"
  status=$?
  set -e
  tr -d '\r' <"$work/$program.crlf" >"$work/$program.windows"
  [[ $status -eq 0 ]] || fail "$program.exe exited with status $status"
  if cmp -s "$work/$program.native" "$work/$program.windows"; then
    echo "ok: $program.exe prints the native output ($(wc -c <"$work/$program.windows") bytes, $(wc -l <"$work/$program.windows") lines)"
  else
    fail "$program.exe output differs from the native program's"
    first_difference "$work/$program.native" "$work/$program.windows"
  fi
done

# The pause: standard input is a pipe that stays open.
separator=$(printf '_%.0s' {1..62})
mkfifo "$work/keys"
wine build/windows/polyt_demo.exe <"$work/keys" >"$work/paused.crlf" &
pid=$!
exec 3>"$work/keys"
reports() { grep -c "^$separator" "$work/paused.crlf" || true; }
for _ in $(seq 1 300); do
  [[ $(reports) -ge 1 ]] && break
  sleep 0.1
done
sleep 1
if [[ $(reports) -eq 1 ]] && kill -0 "$pid" 2>/dev/null; then
  echo "ok: polyt_demo.exe waits after its first report"
else
  fail "polyt_demo.exe did not wait after its first report ($(reports) reports written)"
fi
printf '\n%.0s' {1..14} >&3
exec 3>&-
set +e
wait "$pid"
status=$?
set -e
tr -d '\r' <"$work/paused.crlf" | cmp -s - "$work/polyt_demo.native" ||
  fail "polyt_demo.exe driven key by key printed something else"
[[ $status -eq 0 ]] || fail "polyt_demo.exe driven key by key exited with status $status"

if ((failures)); then
  echo "$failures windows check(s) failed"
  exit 1
fi
echo "windows checks passed"
