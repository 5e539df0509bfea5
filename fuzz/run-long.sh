#!/usr/bin/env bash
# Runs the fuzz targets at once for a given time (first argument, in
# minutes; 30 by default), each over half of the cores (QV_FUZZ_WORKERS sets
# the number of workers per target); a second argument, "scene", "bmp", "png",
# "jpeg", "mesh" or "assimp", runs only that target. libFuzzer's fork
# mode keeps going after a crash, so one run collects every fault it finds.
# New inputs go to build-fuzz/long-corpus/<target>, crashes, hangs and leaks
# to build-fuzz/artifacts/, logs to build-fuzz/long-<target>.log; the seed
# corpus in the repository is only read. Each target's memory is limited to
# the budget of what it reads (the 4 GiB of a scene's textures for the image
# readers, the 8 GiB of its meshes for the mesh reader, both for scenes): an
# input that takes more is a fault like a crash, saved as oom-* in the
# artifacts, and it ends the run, which then fails.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build-fuzz"
minutes="${1:-30}"
only="${2:-all}"
seconds=$((minutes * 60))
workers="${QV_FUZZ_WORKERS:-$(( $(nproc) / 2 ))}"
((workers >= 1)) || workers=1

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DQV_FUZZ=ON -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${QV_BUILD_JOBS:-$(nproc)}" --target scene_fuzzer bmp_fuzzer png_fuzzer jpeg_fuzzer mesh_fuzzer \
  assimp_mesh_fuzzer >/dev/null

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p "$build/artifacts"

start() {
  local target="$1"
  local rss_mb="$2"
  shift 2
  local corpus="$build/long-corpus/$target"
  mkdir -p "$corpus"
  echo "fuzz: $target for $minutes minutes on $workers workers (log: $build/long-$target.log)" >&2
  "$build/fuzz/$target" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=0 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb="$rss_mb" \
    -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 "$@" \
    "$corpus" "$root/fuzz/corpus/${target%_fuzzer}" >"$build/long-$target.log" 2>&1 &
  pids+=("$!")
}

pids=()
# Memory limits in MiB: the budgets of ImageCache and MeshFiles.
textures_mb=4096
meshes_mb=8192
# Scenes get room for nesting and instancing deep enough to reach the limits
# of the reader and the link step.
if [ "$only" = all ] || [ "$only" = scene ]; then
  start scene_fuzzer $((textures_mb + meshes_mb)) -dict="$root/fuzz/scene.dict" -max_len=16384
fi
if [ "$only" = all ] || [ "$only" = bmp ]; then
  start bmp_fuzzer "$textures_mb" -max_len=4096
fi
if [ "$only" = all ] || [ "$only" = png ]; then
  start png_fuzzer "$textures_mb" -dict="$root/fuzz/png.dict" -max_len=4096
fi
if [ "$only" = all ] || [ "$only" = jpeg ]; then
  start jpeg_fuzzer "$textures_mb" -dict="$root/fuzz/jpeg.dict" -max_len=4096
fi
if [ "$only" = all ] || [ "$only" = mesh ]; then
  start mesh_fuzzer "$meshes_mb" -dict="$root/fuzz/obj.dict" -max_len=16384
fi
# The meshes read through assimp; leaks inside the system assimp library are
# not qv's (fuzz/assimp_lsan.supp).
if [ "$only" = all ] || [ "$only" = assimp ]; then
  LSAN_OPTIONS="suppressions=$root/fuzz/assimp_lsan.supp" start assimp_mesh_fuzzer "$meshes_mb" -max_len=32768
fi
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
ls "$build/artifacts" >&2 || true
exit "$status"
