#!/usr/bin/env bash
# Uses the library as other projects do. Installs it into a temporary prefix, static, and builds
# examples/ against it with find_package and with the flags pkg-config gives; compiles a program
# that includes Xlib's header first; puts the static libraries into a shared library of the
# user's own and runs a program against it, linked and through dlopen. Then installs the shared
# libraries, checks their names and exports and that they need no static TLS, runs examples/
# against them both ways, and loads a library of the user's linked to them late, by dlopen.
# Last, adds the source tree to a parent project and checks that it builds no program unless
# asked. Any failure stops the script with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$PWD
user=$tree/tests/user
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Configures with the default preset's settings and any given, builds into build/<name> and
# installs into $work/<name>.
build_and_install() {
  local name=$1
  shift
  cmake --preset default -B "build/$name" "$@" >/dev/null
  cmake --build "build/$name" >/dev/null
  cmake --install "build/$name" --prefix "$work/$name" >/dev/null
}

# Builds examples/ against the tree installed in $work/<name>, both ways, and runs it. The value
# interface's example also with g++ and clang++, at C++17 and C++20, warnings as errors, both
# ways, each build printing what the first printed.
example_both_ways() {
  local prefix=$work/$1
  echo "== $1: examples, with find_package"
  cmake -S examples -B "$prefix.example" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$prefix.example" >/dev/null
  "$prefix.example/chebyshev_both_forms"
  "$prefix.example/polynomial_values" | tee "$prefix.values.txt"

  echo "== $1: example, with pkg-config"
  # shellcheck disable=SC2046 # the flags are words
  g++ -std=c++17 examples/chebyshev_both_forms.cpp -o "$prefix.by_pkg_config" \
    $(pkg-config --cflags --libs polyt polyp) -Wl,-rpath,"$prefix/lib"
  "$prefix.by_pkg_config" | tail -1

  echo "== $1: the value interface's example, g++ and clang++, C++17 and C++20, -Werror"
  local compiler standard build
  for compiler in g++ clang++; do
    for standard in 17 20; do
      build=$prefix.values.$compiler.$standard
      cmake -S examples -B "$build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_CXX_STANDARD="$standard" \
        -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic -Werror" >/dev/null
      cmake --build "$build" >/dev/null
      "$build/polynomial_values" | cmp - "$prefix.values.txt" || fail "$compiler C++$standard, find_package"
      # shellcheck disable=SC2046
      "$compiler" -std=c++$standard -Wall -Wextra -Wpedantic -Werror examples/polynomial_values.cpp \
        -o "$build.by_pkg_config" $(pkg-config --cflags --libs polyt polyp) -Wl,-rpath,"$prefix/lib"
      "$build.by_pkg_config" | cmp - "$prefix.values.txt" || fail "$compiler C++$standard, pkg-config"
      echo "$compiler -std=c++$standard: with find_package and with pkg-config, the same output"
    done
  done
}

build_and_install static
export PKG_CONFIG_PATH=$work/static/lib/pkgconfig
echo "== static: installed tree"
(cd "$work/static" && find . -type f | sort)
example_both_ways static

echo "== pkg-config --cflags polyt"
cflags=$(pkg-config --cflags polyt)
echo "$cflags"
[[ $cflags =~ ^-I[^[:space:]]+[[:space:]]*$ ]] || fail "pkg-config --cflags gives more than an include path"

echo "== version: header, pkg-config and the CMake package"
header=$(printf '#include <polynomes/version.h>\nPOLYNOMES_VERSION_MAJOR POLYNOMES_VERSION_MINOR POLYNOMES_VERSION_PATCH\n' |
  g++ -E -P -x c++ $cflags - | tail -1 | tr ' ' .)
package=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$work/static/lib/cmake/polynomes/polynomes-config-version.cmake")
echo "header $header, pkg-config $(pkg-config --modversion polyt) and $(pkg-config --modversion polyp), CMake package $package"
[[ $header == "$(pkg-config --modversion polyt)" && $header == "$(pkg-config --modversion polyp)" && $header == "$package" ]] ||
  fail "the installed versions differ"

echo "== pkg-config --static: what linking the static libraries takes besides them"
for form in polyt polyp; do echo "$form: $(pkg-config --static --libs "$form")"; done
[[ " $(pkg-config --static --libs polyp) " == *" -pthread "* ]] || fail "polyp.pc does not give -pthread for a static link"

echo "== Xlib's header first, then both forms'"
# shellcheck disable=SC2046
g++ -std=c++17 -Wall -Wextra -Werror "$user/xlib_first.cpp" -o "$work/xlib_first" \
  $(pkg-config --cflags --libs polyt polyp)
"$work/xlib_first"

echo "== the static libraries in a shared library of the user's own"
# shellcheck disable=SC2046
g++ -std=c++17 -fPIC -shared -Wl,-z,defs "$user/own_library.cpp" -o "$work/libown.so" \
  $(pkg-config --cflags --libs polyt polyp)
g++ -std=c++17 -I"$user" "$user/own_program.cpp" -o "$work/own_program" \
  -L"$work" -lown -Wl,-rpath,"$work"
"$work/own_program"
g++ -std=c++17 -DOWN_LOADED -I"$user" "$user/own_program.cpp" -o "$work/own_loader" -ldl
"$work/own_loader" "$work/libown.so"

build_and_install shared -DBUILD_SHARED_LIBS=ON
export PKG_CONFIG_PATH=$work/shared/lib/pkgconfig
echo "== shared: installed libraries"
for file in "$work/shared/lib"/lib*; do
  echo "${file##*/}${file:+$([[ -L $file ]] && echo " -> $(readlink "$file")")}"
done

echo "== shared: names and exports"
# Every exported symbol is one of the form's own functions, none of its insides; the fourteen
# operations are there, the more arithmetic, and messages.
operations="zero plus copie add soust mult multr multm deriv nul degre coef poly affpol messages"
operations+=" divise primitive compose puissance multbas"
for form in polyt polyp; do
  library=$work/shared/lib/lib$form.so
  soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  exports=$(nm -D --defined-only "$library" | awk '{print $3}' | c++filt)
  stray=$(grep -Ev "^$form::[a-z_]+\(" <<<"$exports" || true)
  [[ -z $stray ]] || fail "lib$form.so exports more than its operations: $stray"
  for operation in $operations; do
    grep -q "^$form::$operation(" <<<"$exports" || fail "lib$form.so does not export $form::$operation"
  done
  names=$(sed 's/(.*//; s/.*:://' <<<"$exports" | sort | tr '\n' ' ')
  echo "$soname: $(wc -l <<<"$exports") exported, all $form::<name>(...): $names"
done
example_both_ways shared

echo "== shared: no static TLS, and loaded late by dlopen where no static TLS is to spare"
for form in polyt polyp; do
  flags=$(readelf -d "$work/shared/lib/lib$form.so" | sed -n 's/.*(FLAGS) *//p')
  echo "lib$form.so: FLAGS ${flags:-none}"
  [[ $flags != *STATIC_TLS* ]] || fail "lib$form.so needs the static TLS block"
done
# The user's library linked to the shared ones, loaded by a program that links neither, with the
# loader's spare static TLS at its least: a library that needed some would fail to load.
# shellcheck disable=SC2046
g++ -std=c++17 -fPIC -shared -Wl,-z,defs "$user/own_library.cpp" -o "$work/libown_shared.so" \
  $(pkg-config --cflags --libs polyt polyp) -Wl,-rpath,"$work/shared/lib"
GLIBC_TUNABLES=glibc.rtld.nns=1:glibc.rtld.optional_static_tls=0 "$work/own_loader" "$work/libown_shared.so"
echo "== shared: what the two builds of the example load"
for program in "$work/shared.example/chebyshev_both_forms" "$work/shared.example/polynomial_values" \
  "$work/shared.by_pkg_config"; do
  ldd "$program" | grep -o 'libpoly.*=> [^ ]*' | sed "s|$work|PREFIX|" | tr '\n' ' '
  echo
done

echo "== add_subdirectory: the libraries alone, unless the parent asks for the programs"
cmake -S "$user/parent" -B "$work/parent" -G Ninja -DPOLY_TREE="$tree" >/dev/null
cmake --build "$work/parent" >/dev/null
"$work/parent/parent" | tail -1
echo "version from <polynomes/version.h> in the parent's build: $("$work/parent/version")"
[[ $("$work/parent/version") == "$header" ]] || fail "the build tree's version header differs"
built=$(cd "$work/parent" && find . -type f -perm -u+x -name '*demo*' -o -type f -name '*_test' | sort)
[[ -z $built ]] || fail "add_subdirectory built programs or tests: $built"
echo "no program and no test built"
cmake -S "$user/parent" -B "$work/parent" -DPOLY_PROGRAMS=ON >/dev/null
cmake --build "$work/parent" >/dev/null
for form in polyt polyp; do
  "$work/parent/polynomes/${form}_demo" </dev/null | cmp - "tests/golden/${form}_demo.txt"
  echo "with POLY_PROGRAMS=ON: ${form}_demo built, its output as in tests/golden/"
done
