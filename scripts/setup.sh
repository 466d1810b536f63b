#!/usr/bin/env bash
# Installs every Debian package the build, the client and the tests need. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libepoxy-dev libegl-dev libgl-dev libgles-dev libegl1-mesa-dev
  libgl1-mesa-dri libglx-mesa0 libegl-mesa0 mesa-utils
  libcairo2-dev libpng-dev libjpeg62-turbo-dev
  libopenal-dev libssl-dev openssl ca-certificates
  libboost-dev libboost-system-dev
  libgtk-3-dev
  libwim-dev
  libsqlite3-dev libcap2-bin
  clang libclang-rt-14-dev clang-format
  xvfb xauth x11-utils
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
