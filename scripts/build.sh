#!/usr/bin/env bash
# Installs what is missing, then configures and builds everything into out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ ! -f out/build.ninja ]; then
  cmake -S . -B out -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build out --parallel "$(nproc)"
