#!/usr/bin/env bash
# Builds qv (and qv-mpi, when CMake found MPI) and renders a bundled example
# scene to example.png in batch mode.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF >/dev/null
targets=(qv)
if cmake --build build --target help | grep -x '\.\.\. qv-mpi' >/dev/null; then targets+=(qv-mpi); fi
cmake --build build -j"$(nproc)" --target "${targets[@]}"
./build/qv -I -s scenes/example.ray -d example.png -z 400 400 -r 5
echo "wrote example.png" >&2
