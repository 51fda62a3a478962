#!/usr/bin/env bash
# Builds both plug-ins in Release and installs them into the user's plug-in folders.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"

build="$root/build/release"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DMIRRA_TESTS=OFF
cmake --build "$build" --parallel "$(nproc)"

vst3="$build/MIRRA46_artefacts/Release/VST3/MIRRA-46.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/MIRRA-46.vst3"
cp -a "$vst3" "$HOME/.vst3/"
echo "installed $HOME/.vst3/MIRRA-46.vst3"

clap="$build/clap/MIRRA-46.clap"
if [ -f "$clap" ]; then
    mkdir -p "$HOME/.clap"
    cp -f "$clap" "$HOME/.clap/"
    echo "installed $HOME/.clap/MIRRA-46.clap"
fi

# The plug-in looks for its manual in Documents, then in this per-user data folder.
manual="$root/docs/MIRRA-46-User-Manual.pdf"
if [ -f "$manual" ]; then
    docs="${XDG_DATA_HOME:-$HOME/.local/share}/Tavrin DSP/MIRRA-46"
    mkdir -p "$docs"
    cp -f "$manual" "$docs/"
    echo "installed $docs/MIRRA-46-User-Manual.pdf"
fi
