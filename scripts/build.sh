#!/usr/bin/env bash
# Installs what is missing, then configures and builds into out/: everything, or only the targets
# named with --target NAME. Every other argument goes to CMake on the first configure.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
options=()
while [ "$#" -gt 0 ]; do
  if [ "$1" = --target ] && [ "$#" -ge 2 ]; then
    targets+=(--target "$2")
    shift 2
  else
    options+=("$1")
    shift
  fi
done
bash scripts/setup.sh
if [ ! -f out/build.ninja ]; then
  cmake -S . -B out -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
fi
cmake --build out --parallel "$(nproc)" "${targets[@]}"
