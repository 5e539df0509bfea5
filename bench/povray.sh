#!/usr/bin/env bash
# Times POV-Ray 3.7 and qv side by side on the benchmark's random-sphere
# scenes, written by one generator in both languages (make_spheres and
# make_spheres --pov): 800 x 800, max_trace_level 5 against qv's -r 4, no
# anti-aliasing, on one thread and on all threads, CPU and wall seconds of
# the whole run (start-up, reading, rendering, writing the picture), and on
# one thread the rendering alone (the run less a run at 1 x 1 pixel).
# Installs POV-Ray first when it is missing (benchmarks only; the tests never
# need it).
#   bash bench/povray.sh [build directory, default build] [N ...]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10 100 1000 10000 100000 1000000)

source bench/povray_common.sh
need_povray
make_spheres="$build/bench/make_spheres"
qv="$build/qv"
[ -x "$make_spheres" ] && [ -x "$qv" ] || { echo "build $build first" >&2; exit 1; }
# The thread flag, when this qv has one.
one_thread=()
all_threads=()
usage="$("$qv" -H 2>&1 || true)"
if grep -q -- '\[ -t threads' <<< "$usage"; then
  one_thread=(-t 1)
  all_threads=(-t "$(nproc)")
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
threads="$(nproc)"

echo "POV-Ray $(povray --version 2>&1 | grep -m1 -o '3\.[0-9.]*' || echo '?'), $threads hardware threads, load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| N | qv 1 thread wall | qv 1 thread CPU | POV-Ray 1 thread wall | POV-Ray 1 thread CPU | CPU, POV-Ray / qv | qv $threads threads wall | POV-Ray $threads threads wall | POV-Ray $threads threads CPU | qv rendering alone, CPU | POV-Ray rendering alone, CPU | rendering alone, POV-Ray / qv |"
echo "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for n in "${counts[@]}"; do
  "$make_spheres" "$n" > "$work/scene.ray"
  "$make_spheres" --pov "$n" > "$work/scene.pov"
  qv_common=(-I -Q -r 4 -z 800 800 -s "$work/scene.ray" -d "$work/out.bmp")
  pov_common=("+I$work/scene.pov" "+O$work/out.png" +W800 +H800 -A -D -V -GA +FN)
  read -r qwall1 qcpu1 < <(timed "$qv" "${qv_common[@]}" "${one_thread[@]}")
  if [ ${#all_threads[@]} -gt 0 ]; then
    read -r qwallN _ < <(timed "$qv" "${qv_common[@]}" "${all_threads[@]}")
    qwallN="$qwallN s"
  else
    qwallN="-"
  fi
  read -r wall1 cpu1 < <(timed povray "${pov_common[@]}" +WT1)
  read -r wallN cpuN < <(timed povray "${pov_common[@]}" "+WT$threads")
  ratio="$(awk -v p="$cpu1" -v q="$qcpu1" 'BEGIN { if (q > 0) printf "%.1f", p / q; else print "-" }')"
  # Rendering alone: the same run at 1 x 1 pixel (start-up, reading,
  # writing) taken off, on one thread.
  read -r _ qcpu0 < <(timed "$qv" -I -Q -r 4 -z 1 1 -s "$work/scene.ray" -d "$work/out.bmp" "${one_thread[@]}")
  read -r _ cpu0 < <(timed povray "+I$work/scene.pov" "+O$work/out.png" +W1 +H1 -A -D -V -GA +FN +WT1)
  alone="$(awk -v a="$qcpu1" -v b="$qcpu0" -v c="$cpu1" -v d="$cpu0" 'BEGIN {
    q = a - b; p = c - d; printf "%.2f s | %.2f s | %s", q, p, (q > 0 ? sprintf("%.1f", p / q) : "-") }')"
  echo "| $n | $qwall1 s | $qcpu1 s | $wall1 s | $cpu1 s | $ratio | $qwallN | $wallN s | $cpuN s | $alone |"
done
