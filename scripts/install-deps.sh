#!/usr/bin/env bash
# Installs the Debian 12 packages the plug-in's build needs and, with --tests, those the tests and
# benchmarks need besides; touches nothing that is already there.
set -euo pipefail

# patch applies our diffs to the framework files at configure (build-essential brings it through
# dpkg-dev, but the build needs it in its own right).
packages=(
  build-essential cmake pkg-config patch
  juce-modules-source juce-tools
  libboost-dev librubberband-dev libsoundtouch-dev
  libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
  libfreetype-dev libfontconfig1-dev libasound2-dev
)
if [[ ${1:-} == --tests ]]; then
  packages+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    ccache xvfb matchbox-window-manager xauth libxtst-dev valgrind
    # git makes our framework diffs again for the test that they are the ones its recipe gives.
    git
    # gsettings, which the framework asks for the desktop's settings when an editor opens: the test
    # that opening one forks nothing is skipped without it.
    libglib2.0-bin
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
