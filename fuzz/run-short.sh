#!/usr/bin/env bash
# Builds the fuzz targets in build-fuzz and runs each one for a short, fixed
# number of runs over its seed corpus, so the targets keep building and the
# readers keep passing. Exits non-zero when a target crashes, hangs, leaks or
# trips a sanitizer. New inputs go to a scratch directory in build-fuzz, never
# into the seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
build="$root/build-fuzz"
runs="${QV_FUZZ_RUNS:-2000}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DQV_FUZZ=ON -DQV_BUILD_TESTS=OFF -DQV_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"${QV_BUILD_JOBS:-$(nproc)}" --target scene_fuzzer bmp_fuzzer png_fuzzer jpeg_fuzzer mesh_fuzzer assimp_mesh_fuzzer tga_hdr_fuzzer exr_fuzzer >/dev/null

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p "$build/artifacts"

run() {
  local target="$1"
  shift
  local scratch="$build/short-corpus/$target"
  rm -rf "$scratch"
  mkdir -p "$scratch"
  echo "fuzz: $target, $runs runs" >&2
  if ! "$build/fuzz/$target" -seed=1 -runs="$runs" -max_total_time=20 -timeout=10 -rss_limit_mb=2048 \
      -max_len=4096 -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 "$@" \
      "$scratch" "$root/fuzz/corpus/${target%_fuzzer}" >"$build/short-$target.log" 2>&1; then
    tail -n 60 "$build/short-$target.log" >&2
    echo "fuzz: $target FAILED (log: $build/short-$target.log)" >&2
    return 1
  fi
  grep -E '^stat::number_of_executed_units' "$build/short-$target.log" >&2 || true
}

run scene_fuzzer -dict="$root/fuzz/scene.dict"
run bmp_fuzzer
run png_fuzzer -dict="$root/fuzz/png.dict"
run jpeg_fuzzer -dict="$root/fuzz/jpeg.dict"
run mesh_fuzzer -dict="$root/fuzz/obj.dict"
LSAN_OPTIONS="suppressions=$root/fuzz/assimp_lsan.supp" run assimp_mesh_fuzzer
run tga_hdr_fuzzer
run exr_fuzzer
echo "fuzz: all targets passed" >&2
