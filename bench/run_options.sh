# The options bench/run.sh and bench/run_wine.sh share, sourced by both after `set -u`: sets
# `targets` (--targets), `threads_cpus` (--threads-cpus=LIST) and `extra` (every other argument,
# for the benchmark programs).
targets=false threads_cpus= extra=()
for argument in "$@"; do
  case "$argument" in
    --targets) targets=true ;;
    --threads-cpus=*) threads_cpus=${argument#--threads-cpus=} ;;
    *) extra+=("$argument") ;;
  esac
done
