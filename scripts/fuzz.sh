#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for a while.
#   scripts/fuzz.sh [SECONDS] [NAME...]     (default 60 seconds, every target)
# Corpora are kept in build-fuzz/corpus/<name>; a crash leaves its input in build-fuzz/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
scripts/install-deps.sh clang libclang-rt-14-dev
build=${KETL_FUZZ_BUILD:-build-fuzz}
cmake -S . -B "$build" -DKETL_BUILD_FUZZ=ON -DKETL_BUILD_TESTS=OFF -DKETL_BUILD_GUI=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKETL_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

names=("$@")
if [[ ${#names[@]} -eq 0 ]]; then
  for f in "$build"/fuzz/*_fuzz; do names+=("$(basename "$f" _fuzz)"); done
fi
mkdir -p "$build/crashes"
for name in "${names[@]}"; do
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [[ -d fuzz/seeds/$name ]] && seeds=("fuzz/seeds/$name")
  echo "== $name: $seconds s"
  "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -artifact_prefix="$build/crashes/${name}-" -print_final_stats=1 "$corpus" "${seeds[@]}" 2>&1 |
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY|artifact_prefix|Test unit written)' || true
  if compgen -G "$build/crashes/${name}-*" >/dev/null; then
    echo "$name: a crash input is in $build/crashes/" >&2
    exit 1
  fi
done
