#!/usr/bin/env bash
# Set-up, build, then start the client with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh >&2
exec out/shell/talq "$@"
