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
