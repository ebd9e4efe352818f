#!/usr/bin/env bash
# Installs what is missing, builds the plug-in in Release and installs Sulvetra.vst3 into ~/.vst3.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSULVETRA_BUILD_TESTS=OFF -DSULVETRA_BUILD_BENCHMARKS=OFF
cmake --build "$build" --target Sulvetra_VST3 -j "$(nproc)"

bundle="$build/src/Sulvetra_artefacts/Release/VST3/Sulvetra.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Sulvetra.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Sulvetra.vst3"
