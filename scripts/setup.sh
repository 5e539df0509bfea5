#!/usr/bin/env bash
# Installs what building and testing qv needs, when it is missing (and
# graphviz, which draws the picture of docs/stages.dot).
set -euo pipefail

need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for pkg in cmake g++ clang libclang-rt-14-dev freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri libx11-dev \
           libgtest-dev libbenchmark-dev xvfb xdotool x11-apps imagemagick \
           libtbb-dev libpng-dev libjpeg62-turbo-dev libopenmpi-dev openmpi-bin libfast-float-dev \
           libembree-dev libstb-dev libassimp-dev libpugixml-dev graphviz libopenexr-dev; do
  have_pkg "$pkg" || need+=("$pkg")
done
if ((${#need[@]})); then
  echo "installing: ${need[*]}" >&2
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}" >&2
fi
