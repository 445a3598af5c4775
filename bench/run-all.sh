#!/usr/bin/env bash
# Runs every benchmark program of a bench build folder, then the scripted benchmarks.
set -euo pipefail
build=${1:-build-bench}
here=$(cd "$(dirname "$0")" && pwd)
for b in "$build"/bench/bench_*; do
  [[ -x "$b" ]] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
for s in "$here"/*.bench.sh; do
  [[ -x "$s" ]] || continue
  echo "== $(basename "$s")"
  "$s" "$build"
done
