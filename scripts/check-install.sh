#!/usr/bin/env bash
# Installs the library into a temporary prefix, then builds and runs examples/ against it as a
# separate CMake project, and once more with the flags pkg-config gives.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
cmake --install build/default --prefix "$prefix" >/dev/null
echo "== installed tree"
(cd "$prefix" && find . -type f | sort)

echo "== example, with find_package"
cmake -S examples -B "$prefix/example" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$prefix/example" >/dev/null
"$prefix/example/chebyshev_both_forms"

echo "== example, with pkg-config"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# shellcheck disable=SC2046 # the flags are words
g++ -std=c++17 examples/chebyshev_both_forms.cpp -o "$prefix/by_pkg_config" \
  $(pkg-config --cflags --libs polyt polyp)
"$prefix/by_pkg_config" | tail -1
