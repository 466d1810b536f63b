#!/usr/bin/env bash
# The client opens, enters and renders a World with its shader cache folder on a full disk (the
# driver's cache index is mapped into memory: unguarded, that ends in SIGBUS). Needs a mount
# namespace of its own for the small disk; skipped (77) where it cannot have one.
# Usage: full_cache_disk_check.sh <talq> <World package> <scratch folder>
set -u
talq=$1
package=$2
scratch=$3
rm -rf "$scratch"
mkdir -p "$scratch/cache" "$scratch/run"
unshare -m true 2>/dev/null || { echo "no mount namespace here: skipped"; exit 77; }
exec unshare -m bash -c '
  set -u
  mount -t tmpfs -o size=2m tmpfs "$1/cache" || { echo "cannot mount a small disk: skipped"; exit 77; }
  head -c 4m /dev/zero >"$1/cache/fill" 2>/dev/null
  [ "$(df --output=avail "$1/cache" | tail -n 1)" -eq 0 ] || { echo "the small disk is not full"; exit 1; }
  cd "$1/run"
  XDG_CACHE_HOME=$1/cache "$2" --verify-room "$3"
  status=$?
  [ "$status" -eq 0 ] || { echo "the client ended with status $status on a full cache disk"; exit 1; }
  echo "full cache disk check passed"' - "$scratch" "$talq" "$package"
