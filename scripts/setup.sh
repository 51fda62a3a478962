#!/usr/bin/env bash
# Installs every system package the build and the tests need. Idempotent: quick when all is there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git ccache
    juce-modules-source dpf-source
    libasound2-dev libcurl4-gnutls-dev libfreetype-dev libfontconfig1-dev libgl-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    xvfb xauth fonts-dejavu-core
    openbox libxtst-dev
    python3 openssl
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The embedded Barlow fonts come from npm, pinned by resources/fonts/package-lock.json. A
# Node.js that already brings its own npm is kept.
if ! command -v npm >/dev/null 2>&1; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm
fi
fonts="$(cd "$(dirname "$0")/.." && pwd)/resources/fonts"
if ! cmp -s "$fonts/package-lock.json" "$fonts/node_modules/.package-lock.json.installed" 2>/dev/null; then
    (cd "$fonts" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$fonts/package-lock.json" "$fonts/node_modules/.package-lock.json.installed"
fi
