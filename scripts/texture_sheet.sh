#!/usr/bin/env bash
# Renders the texture coordinate sheet (scenes/texture_coordinates.ray): each
# shape wearing the labelled grid texture, as docs/texture_coordinates.md
# describes. Builds qv first. Usage: scripts/texture_sheet.sh [output.png]
# (default build/texture_coordinates.png).
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/texture_coordinates.png}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"${JOBS:-6}" --target qv >/dev/null
./build/qv -I -Q -s scenes/texture_coordinates.ray -d "$out" -z 960 600 -j 3
