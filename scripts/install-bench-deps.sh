#!/usr/bin/env bash
# Installs what the peer benchmark needs: the LV2 host library and open LV2 plug-ins of the same kinds as
# our effects. The plug-in's own build and tests need none of it.
set -euo pipefail

packages=(
  liblilv-dev lv2-dev
  lsp-plugins-lv2 calf-plugins x42-plugins zam-plugins swh-lv2 mda-lv2 invada-studio-plugins-lv2
  guitarix-lv2 fomp eq10q dpf-plugins-lv2 vocproc
)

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
