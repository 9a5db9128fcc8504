#!/usr/bin/env bash
# Installs the Debian packages that the named purposes need, and only those missing:
#   demo     build and run the programs
#   tests    every test (cmake --workflow --preset test), the benchmark's peers included
#   fuzz     the libFuzzer target (clang)
#   windows  the 32-bit Windows programs and tests, run under Wine
#   bench    the full benchmark run and its plot
#   format   clang-format, as CI checks it
# Runs apt-get as root, through sudo for anyone else.
set -euo pipefail

if (($# == 0)); then
  sed -n '2,9s/^# \{0,1\}//p' "$0"
  exit 2
fi

as_root() {
  if [[ $(id -u) -eq 0 ]]; then
    "$@"
  else
    sudo "$@"
  fi
}

build=(g++ cmake ninja-build)
packages=()
for purpose in "$@"; do
  case $purpose in
  demo) packages+=("${build[@]}") ;;
  tests) packages+=("${build[@]}" libgtest-dev libbenchmark-dev libboost-dev libflint-dev valgrind pkg-config libx11-dev) ;;
  fuzz) packages+=(cmake ninja-build clang libclang-rt-14-dev) ;;
  windows) packages+=(cmake ninja-build g++-mingw-w64-i686 libgtest-dev wine wine32:i386 file) ;;
  bench) packages+=("${build[@]}" libbenchmark-dev libboost-dev libflint-dev python3 python3-matplotlib) ;;
  format) packages+=(clang-format) ;;
  *)
    echo "unknown purpose: $purpose (demo, tests, fuzz, windows, bench, format)" >&2
    exit 2
    ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi
# wine32 is an i386 package: the architecture must be known before the package lists are read.
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  as_root dpkg --add-architecture i386
fi
echo "installing: ${missing[*]}"
as_root apt-get update -qq
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
