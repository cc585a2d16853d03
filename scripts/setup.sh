#!/usr/bin/env bash
# Installs every Debian package the project needs. Non-interactive and idempotent:
# packages already present are left alone, so a second run costs one dpkg query.
# Usage: scripts/setup.sh [--fixtures]   (--fixtures adds the fixture generators)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"

lists=("$here/packages.txt")
[[ "${1:-}" == "--fixtures" ]] && lists+=("$here/fixture-packages.txt")

mapfile -t wanted < <(cat "${lists[@]}" | sed -e 's/#.*//' -e 's/[[:space:]]//g' | grep -v '^$' | sort -u)

missing=()
for pkg in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

if ((${#missing[@]} == 0)); then
    echo "setup: all ${#wanted[@]} packages present"
    exit 0
fi

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "setup: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
