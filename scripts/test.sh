#!/usr/bin/env bash
# Builds qv and runs the whole test suite twice: in a release build, and in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer; then the tests
# that need no window and no MPI in a ThreadSanitizer build. Between the
# first two it builds qv and qv-mpi without the window (QV_WINDOW=OFF).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check_includes.sh
bash scripts/check_inputs.sh
bash scripts/check_seam.sh
jobs="${QV_JOBS:-$(nproc)}"

# Runs ctest in the build directory given first, with the other arguments, and
# fails when it found no tests: a build configured without them (as
# scripts/example.sh configures build/) must not pass as a passing suite.
run_ctest() {
  local dir="$1"
  shift
  (cd "$dir" && ctest --output-on-failure --no-tests=error -j"$jobs" "$@")
}

# The options are given explicitly, so a build directory configured otherwise
# before (scripts/example.sh turns the tests off) is turned back.
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=ON
cmake --build build -j"$jobs"
run_ctest build

# The build without the window, configured and built once so that it stays
# true: the batch run's libraries, qv and qv-mpi, with no OpenGL, GLU, GLUT or
# X11 header reachable. Its tests are not built here (they are the release
# build's, less the window's).
cmake -S . -B build-headless -DCMAKE_BUILD_TYPE=Release -DQV_WINDOW=OFF -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=ON
cmake --build build-headless -j"$jobs" --target qv qv-mpi

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=ON -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=OFF
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:suppressions=$PWD/tests/support/asan.supp"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
run_ctest build-asan

# The whole suite again under ThreadSanitizer: the render loop, the live
# view's thread, the reading of OBJ files in pieces and the building of box
# trees on several threads. The system oneTBB is not built with it: tsan.supp
# names only oneTBB's own frames, and every parallel loop marks its hand-over
# itself (src/util/parallel_loop.*, src/util/thread_checks.h), so races in
# our code still fail the run. Left out: the window tests, whose software
# OpenGL driver (Mesa, not built with ThreadSanitizer) runs threads of its
# own, and the MPI tests, whose mpirun and library are not built with it.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_TSAN=ON -DQV_BUILD_TESTS=ON -DQV_BUILD_BENCH=OFF
cmake --build build-tsan -j"$jobs"
export TSAN_OPTIONS="suppressions=$PWD/tests/support/tsan.supp:halt_on_error=1"
run_ctest build-tsan -E 'Window|Viewer|LiveViewThreads|InteractiveOnAServer|Mpi'

if [ -f fuzz/run-short.sh ]; then
  bash fuzz/run-short.sh
fi
