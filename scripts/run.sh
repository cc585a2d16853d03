#!/usr/bin/env bash
# Sets up, builds and starts the program from its staged folder.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
"$top/scripts/build.sh" "$top/build"
exec "$top/build/stage/dispersa" "$@"
