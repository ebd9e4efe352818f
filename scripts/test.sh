#!/usr/bin/env bash
# Installs what is missing, builds everything (plug-in, tests, benchmarks) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/phases.sh

phase "installing what is missing" scripts/install-deps.sh --tests

build=build/test
phase "configuring" cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
phase "building" cmake --build "$build" -j "$(nproc)"
phase "running the tests" ctest --test-dir "$build" --no-tests=error --output-on-failure -j "$(nproc)"
phase_summary "scripts/test.sh"
