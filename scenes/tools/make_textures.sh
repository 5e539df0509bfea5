#!/usr/bin/env bash
# Rebuilds the example scenes' BMP textures (scenes/textures/) with qv's own
# image code. Needs a configured build directory (default: build).
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
cmake --build "$build" --target qv_image >/dev/null
mkdir -p scenes/textures
g++ -std=c++17 -O2 -Isrc scenes/tools/make_textures.cpp "$build"/src/libqv_{image,math,lexer,util}.a -lpng -ljpeg -ltbb -lglut -lGLU -lGL -lpthread -o "$build/make_textures"
"$build/make_textures" scenes/textures
