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
# Another install (often the automatic updates just after boot) may hold the package
# manager's locks; apt-get then fails at once. Wait for it instead, up to ten minutes,
# saying so once. A lock failure happens before apt changes anything, so a retry is safe.
lock_wait_limit=600
said_waiting=0
with_package_lock() {
    local errors deadline=$((SECONDS + lock_wait_limit))
    errors="$(mktemp)"
    while true; do
        if "$@" 2>"$errors"; then
            cat "$errors" >&2
            rm -f "$errors"
            return 0
        fi
        if ! grep -qE 'Could not get lock|Unable to lock|Unable to acquire the dpkg frontend lock' "$errors" \
            || ((SECONDS >= deadline)); then
            cat "$errors" >&2
            rm -f "$errors"
            return 1
        fi
        if ((said_waiting == 0)); then
            echo "setup: another install holds the package manager's lock; waiting for it (at most ${lock_wait_limit} s)"
            said_waiting=1
        fi
        sleep 3
    done
}

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
with_package_lock "${sudo[@]}" apt-get update -qq
with_package_lock "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
