#!/usr/bin/env bash
# The include graph of src/: each module (a header and its .cpp are one) and the modules of
# src/ it includes, one line each. Fails if the graph has a cycle, two modules that include
# each other among them, or if the thread pool includes a header of either form.
set -euo pipefail
cd "$(dirname "$0")/../src"

module() { local m=${1%.*}; echo "${m#./}"; }

edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
for file in $(find . -name '*.h' -o -name '*.cpp' | sort); do
    from=$(module "$file")
    dir=$(dirname "$file")
    { grep -o '^#include "[^"]*"' "$file" || true; } | sed 's/#include "\(.*\)"/\1/' |
    while read -r name; do
        if [ -e "$dir/$name" ]; then
            to=$(module "$(realpath --relative-to=. "$dir/$name")")
        elif [ -e "$name" ]; then
            to=$(module "$name")
        else
            continue
        fi
        if [ "$to" != "$from" ]; then echo "$from $to"; fi
    done
done | sort -u >"$edges"

for from in $(find . -name '*.h' -o -name '*.cpp' | while read -r f; do module "$f"; done | sort -u); do
    echo "$from -> $(awk -v m="$from" '$1 == m { printf "%s ", $2 }' "$edges")"
done

status=0
if ! tsort <(cat "$edges"; find . -name '*.h' -o -name '*.cpp' | while read -r f; do
                 m=$(module "$f"); echo "$m $m"; done) >/dev/null 2>"$edges.loops"; then
    echo "include cycle:" >&2
    cat "$edges.loops" >&2
    status=1
fi
rm -f "$edges.loops"
if [ -e common/thread_pool.h ] &&
   grep -h '^#include' common/thread_pool.h common/thread_pool.cpp | grep -q 'poly[pt]'; then
    echo "common/thread_pool includes a header of a form" >&2
    status=1
fi
exit $status
