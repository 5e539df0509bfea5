#!/usr/bin/env bash
# qv-mpi on one machine: K = 1, 2 and 4 processes of CORES / K threads each,
# against qv alone on the same number of threads (K x threads) and on all
# CORES threads. Each figure is the shortest of REPEAT runs (default 3), the
# runs of the programs compared taking turns, so that a burst of load on a
# shared machine skews one run rather than one program. Prints wall times,
# the efficiency t(qv) / t(qv-mpi) and the load average before and after;
# checks that every picture is the same.
# mpirun binds each process to one core by default (with up to two
# processes), which would put all of a process's threads on that core:
# --bind-to none leaves the threads to the system's scheduler, as qv's are.
#
#   bash bench/mpi.sh                 # 4000 x 4000, -r 5 -j 2, scenes/example.ray
#   SIZE=1000 bash bench/mpi.sh       # a quicker run
#
# Environment: BUILD (build folder, default build), SCENE, SIZE, CORES
# (default 15), FLAGS (default "-r 5 -j 2"), REPEAT (default 3).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD:-build}"
scene="${SCENE:-scenes/example.ray}"
size="${SIZE:-4000}"
cores="${CORES:-15}"
repeat="${REPEAT:-3}"
read -r -a flags <<<"${FLAGS:--r 5 -j 2}"

for program in "$build/qv" "$build/qv-mpi"; do
  [ -x "$program" ] || { echo "missing $program: build with cmake first (qv-mpi needs Open MPI)"; exit 1; }
done
command -v mpirun >/dev/null || { echo "mpirun not found"; exit 1; }
# mpirun refuses root without these; the benchmark may run as root on a build machine.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
args=(-I -Q -s "$scene" -z "$size" "$size" "${flags[@]}")

# Wall time of a command in seconds (three decimals).
wall() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

shortest() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }

echo "scene $scene, $size x $size, flags ${flags[*]}, $(nproc) hardware threads, shortest of $repeat runs"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
all=""
declare -A alone job
for ((run = 0; run < repeat; ++run)); do
  all=$(shortest "$all" "$(wall "$build/qv" "${args[@]}" -d "$out/all.bmp" -t "$cores")")
  for K in 1 2 4; do
    threads=$((cores / K))
    alone[$K]=$(shortest "${alone[$K]:-}" "$(wall "$build/qv" "${args[@]}" -d "$out/alone$K.bmp" -t "$((K * threads))")")
    job[$K]=$(shortest "${job[$K]:-}" "$(wall mpirun -q --oversubscribe --bind-to none -np "$K" "$build/qv-mpi" \
      "${args[@]}" -d "$out/mpi$K.bmp" -t "$threads")")
    cmp -s "$out/all.bmp" "$out/mpi$K.bmp" || echo "qv-mpi with $K processes made a different picture"
  done
done
echo "qv -t $cores: ${all} s"
echo
echo "| processes x threads | qv-mpi | qv on the same threads | efficiency | efficiency against qv -t $cores |"
echo "|---|---:|---:|---:|---:|"
for K in 1 2 4; do
  echo "| $K x $((cores / K)) | ${job[$K]} s | ${alone[$K]} s | $(ratio "${alone[$K]}" "${job[$K]}") | $(ratio "$all" "${job[$K]}") |"
done
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
