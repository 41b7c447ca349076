#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the programs need.
# Idempotent and quiet when everything is present.
set -euo pipefail

PACKAGES=(
    g++ cmake ninja-build ccache pkg-config clang libclang-rt-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev qt6-base-dev-tools
    libpugixml-dev zlib1g-dev libjpeg-dev python3-openpyxl
    firebird3.0-server firebird3.0-utils firebird-dev
    libxlsxwriter-dev libcups2-dev cups-client cups-daemon cups-core-drivers
    xvfb xauth imagemagick poppler-utils qpdf libxml2-utils unrtf ghostscript
    python3 fonts-dejavu-core fonts-liberation netbase desktop-file-utils curl xdg-utils
    iputils-ping
)

missing=()
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
for p in "${PACKAGES[@]}"; do
    if ! grep -q "^$p install ok installed$" <<<"$installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
    SUDO=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

retry() {
    local n=0
    until "$@"; do
        n=$((n + 1))
        if [ $n -ge 3 ]; then
            return 1
        fi
        sleep $((n * 5))
    done
}

echo "deps: installing ${missing[*]}" >&2
retry "${SUDO[@]}" apt-get update -qq

# The Firebird packages would start a system server; nothing here needs it,
# so service starts are refused while installing.
made_policy=0
if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | "${SUDO[@]}" tee /usr/sbin/policy-rc.d >/dev/null
    "${SUDO[@]}" chmod 755 /usr/sbin/policy-rc.d
    made_policy=1
fi
cleanup() {
    if [ $made_policy -eq 1 ]; then
        "${SUDO[@]}" rm -f /usr/sbin/policy-rc.d
    fi
}
trap cleanup EXIT

retry "${SUDO[@]}" apt-get install -y -qq --no-install-recommends \
    -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold "${missing[@]}" >/dev/null
