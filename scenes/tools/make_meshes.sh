#!/usr/bin/env bash
# Rebuilds the example scenes' OBJ meshes (scenes/meshes/) with the
# generators of mesh_shapes.h. Needs only a C++17 compiler.
set -euo pipefail
cd "$(dirname "$0")/../.."
build="${1:-build}"
mkdir -p "$build" scenes/meshes
g++ -std=c++17 -O2 scenes/tools/make_meshes.cpp -o "$build/make_meshes"
"$build/make_meshes" scenes/meshes
