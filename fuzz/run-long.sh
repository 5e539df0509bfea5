#!/usr/bin/env bash
# Runs the fuzz targets at once for a given time (first argument, in
# minutes; 30 by default), each over half of the cores (QV_FUZZ_WORKERS sets
# the number of workers per target); a second argument, "scene", "bmp", "png",
# "jpeg" or "mesh", runs only that target. libFuzzer's fork
# mode keeps going after a crash, so one run collects every fault it finds.
# New inputs go to build-fuzz/long-corpus/<target>, crashes, hangs and leaks
# to build-fuzz/artifacts/, logs to build-fuzz/long-<target>.log; the seed
# corpus in the repository is only read.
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
cmake --build "$build" -j"${QV_BUILD_JOBS:-$(nproc)}" --target scene_fuzzer bmp_fuzzer png_fuzzer jpeg_fuzzer mesh_fuzzer >/dev/null

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p "$build/artifacts"

start() {
  local target="$1"
  shift
  local corpus="$build/long-corpus/$target"
  mkdir -p "$corpus"
  echo "fuzz: $target for $minutes minutes on $workers workers (log: $build/long-$target.log)" >&2
  "$build/fuzz/$target" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 "$@" \
    "$corpus" "$root/fuzz/corpus/${target%_fuzzer}" >"$build/long-$target.log" 2>&1 &
  pids+=("$!")
}

pids=()
# Scenes get room for nesting and instancing deep enough to reach the limits
# of the reader and the link step.
if [ "$only" = all ] || [ "$only" = scene ]; then
  start scene_fuzzer -dict="$root/fuzz/scene.dict" -max_len=16384
fi
if [ "$only" = all ] || [ "$only" = bmp ]; then
  start bmp_fuzzer -max_len=4096
fi
if [ "$only" = all ] || [ "$only" = png ]; then
  start png_fuzzer -dict="$root/fuzz/png.dict" -max_len=4096
fi
if [ "$only" = all ] || [ "$only" = jpeg ]; then
  start jpeg_fuzzer -dict="$root/fuzz/jpeg.dict" -max_len=4096
fi
if [ "$only" = all ] || [ "$only" = mesh ]; then
  start mesh_fuzzer -dict="$root/fuzz/obj.dict" -max_len=16384
fi
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
ls "$build/artifacts" >&2 || true
exit "$status"
