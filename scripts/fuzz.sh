#!/usr/bin/env bash
# Bounded libFuzzer runs in a clang build folder of their own (TALQ_FUZZ=ON).
#   fuzz.sh build FOLDER TARGET...
#       configures FOLDER once and builds the fuzz programs named.
#   fuzz.sh run FOLDER TARGET SECONDS MAX_LEN [SEEDS]
#       runs FOLDER/fuzzers/TARGET for SECONDS with a fixed seed from a fresh corpus and the files in
#       the folder SEEDS ("none" or left out: no seeds), inputs of at most MAX_LEN bytes; a finding
#       is kept in FOLDER/artifacts/.
# Exits non-zero only when the build fails or the fuzzer finds a crash, hang, leak or undefined
# behaviour.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:?usage: fuzz.sh build FOLDER TARGET... | run FOLDER TARGET SECONDS MAX_LEN [SEEDS]}"
build_dir="${2:?build folder}"
shift 2

case "$mode" in
build)
  if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTALQ_FUZZ=ON >/dev/null
  fi
  cmake --build "$build_dir" --target "$@"
  ;;
run)
  target="${1:?target}"
  seconds="${2:?seconds}"
  max_len="${3:?maximum input length}"
  seeds="${4:-none}"
  corpus="$build_dir/corpus/$target"
  rm -rf "$corpus"
  mkdir -p "$corpus" "$build_dir/artifacts"
  options=(-seed=1 -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=2048
           -print_final_stats=1 -artifact_prefix="$build_dir/artifacts/$target-")
  folders=("$corpus")
  [ "$seeds" != none ] && folders+=("$seeds")
  "$build_dir/fuzzers/$target" "${options[@]}" "${folders[@]}"
  ;;
*)
  echo "fuzz.sh: unknown mode $mode" >&2
  exit 2
  ;;
esac
