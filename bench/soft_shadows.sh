#!/usr/bin/env bash
# Soft shadows, qv against POV-Ray 3.7 side by side: qv's -h 16 (16 shadow
# rays spread over a round light) against POV-Ray's "area_light ..., 4, 4
# jitter circular orient" (16 rays over the same disc, no adaptive
# subdivision), and qv's hard shadows, on two scenes written in both
# languages: the 1000-sphere benchmark scene (make_spheres, its light given a
# radius of 1; 800 x 800, qv -r 4 against max_trace_level 5) and the three
# spheres on a floor (bench/scenes/three_spheres.*, 500 x 400, qv -r 1
# against its max_trace_level 2). No anti-aliasing. Whole runs: one thread
# in CPU seconds, all threads in wall seconds, shortest of REPEAT runs
# (default 3), the programs taking turns. Installs POV-Ray first when it is
# missing (benchmarks only; the tests never need it).
#   bash bench/soft_shadows.sh [build directory, default build]
# QV=path times another qv binary with the same scenes.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
repeat="${REPEAT:-3}"
source bench/povray_common.sh
need_povray
qv="${QV:-$build/qv}"
make_spheres="$build/bench/make_spheres"
[ -x "$make_spheres" ] && [ -x "$qv" ] || { echo "build $build first" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
threads="$(nproc)"

# The shortest of $repeat runs: "wall cpu".
best() {
  local bw="" bc=""
  for _ in $(seq "$repeat"); do
    read -r w c < <(timed "$@")
    if [ -z "$bw" ] || awk -v a="$w" -v b="$bw" 'BEGIN { exit !(a < b) }'; then bw="$w"; fi
    if [ -z "$bc" ] || awk -v a="$c" -v b="$bc" 'BEGIN { exit !(a < b) }'; then bc="$c"; fi
  done
  echo "$bw $bc"
}

"$make_spheres" 1000 | sed 's/#light_point --/#light_point -r 1 --/' > "$work/spheres.ray"
"$make_spheres" --pov 1000 |
  sed 's|light_source { <5, 8, -12> color rgb <1, 1, 1> }|light_source { <5, 8, -12> color rgb <1, 1, 1> area_light <2, 0, 0>, <0, 0, 2>, 4, 4 jitter circular orient }|' \
  > "$work/spheres.pov"
grep -q area_light "$work/spheres.pov" || { echo "the sphere scene's light was not found" >&2; exit 1; }
sed 's/17, 17 ADAPTIVE/4, 4/' bench/scenes/three_spheres.pov > "$work/three.pov"
cp bench/scenes/three_spheres.ray "$work/three.ray"

echo "POV-Ray $(povray --version 2>&1 | grep -m1 -o '3\.[0-9.]*' || echo '?'), $threads hardware threads, load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| scene | qv hard, 1 thread CPU | qv -h 16, 1 thread CPU | -h 16 / hard | POV-Ray 4 x 4, 1 thread CPU | POV-Ray / qv, 1 thread | qv -h 16, $threads threads wall | POV-Ray 4 x 4, $threads threads wall | POV-Ray / qv, $threads threads |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
for scene in spheres three; do
  if [ "$scene" = spheres ]; then
    qv_common=(-I -Q -r 4 -z 800 800 -s "$work/spheres.ray" -d "$work/out.bmp")
    pov_common=("+I$work/spheres.pov" "+O$work/out.png" +W800 +H800 -A -D -V -GA +FN)
    label="1000 spheres"
  else
    qv_common=(-I -Q -r 1 -z 500 400 -s "$work/three.ray" -d "$work/out.bmp")
    pov_common=("+I$work/three.pov" "+O$work/out.png" +W500 +H400 -A -D -V -GA +FN)
    label="three spheres"
  fi
  read -r _ hard1 < <(best "$qv" "${qv_common[@]}" -t 1)
  read -r _ soft1 < <(best "$qv" "${qv_common[@]}" -t 1 -h 16)
  read -r softN _ < <(best "$qv" "${qv_common[@]}" -t "$threads" -h 16)
  read -r _ pov1 < <(best povray "${pov_common[@]}" +WT1)
  read -r povN _ < <(best povray "${pov_common[@]}" "+WT$threads")
  awk -v l="$label" -v h="$hard1" -v s="$soft1" -v p="$pov1" -v sn="$softN" -v pn="$povN" 'BEGIN {
    printf "| %s | %.2f s | %.2f s | %.1f | %.2f s | %.2f | %.2f s | %.2f s | %.2f |\n",
      l, h, s, s / h, p, p / s, sn, pn, pn / sn }'
done
