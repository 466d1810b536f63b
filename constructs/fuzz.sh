#!/usr/bin/env bash
# Builds a fuzz target (the package one unless named) with clang in its own build folder and runs
# it for a bounded time from an empty corpus with a fixed seed. Exits non-zero only when the build
# fails or the fuzzer finds a crash, leak or undefined behaviour.
# Usage: fuzz.sh [build folder] [seconds] [target] [target's folder in the build]
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${1:-$source_dir/out-fuzz}"
seconds="${2:-60}"
target="${3:-talq_constructs_fuzz}"
folder="${4:-constructs}"

if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTALQ_FUZZ=ON >/dev/null
fi
cmake --build "$build_dir" --target "$target"

corpus="$build_dir/$target-corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
"$build_dir/$folder/$target" -seed=1 -max_total_time="$seconds" -max_len=4096 \
  -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 "$corpus"
