#!/usr/bin/env bash
# Time to a clean picture: qv with uniform sampling (-j N -h M), qv with
# adaptive sampling (-a T) and POV-Ray 3.7 with its adaptive anti-aliasing
# and adaptive area lights, on two scenes (three spheres on a floor under one
# round lamp, bench/scenes/three_spheres.*, and scenes/soft.ray with its
# POV-Ray twin bench/scenes/soft.pov); then scenes/focus.ray (a lens) with
# -a against its uniform picture.
#
# Each program's error is the RMSE (0-255 scale, ImageMagick's compare)
# against its own converged render: qv uniform -j 16 -h 256, POV-Ray +A0.0
# +AM1 +R6 with 17 x 17 jittered area lights that are not adaptive. Every
# setting runs once on one thread (CPU seconds: user + system) and once on
# every hardware thread (wall seconds; POV-Ray's start-up, measured on a
# 1 x 1 picture of the same scene, is taken off its wall time). The table
# goes to standard output with the load average; the plot of RMSE against
# CPU time goes to $PLOT (default build/adaptive_bench.png; never committed)
# when gnuplot is there.
#
# The focus scene: qv -r 3 -g at FOCUS_SIZE (default 480 x 320), uniform -j 6
# the picture compared against; uniform -j 12 (that picture's own noise) and
# -j 6 -a T, each with its RMSE against -j 6 and its count of pixels more
# than 10 % off (ImageMagick's compare -metric AE -fuzz 10%).
# Installs POV-Ray first when it is missing (benchmarks only; the tests never
# need it).
#   bash bench/adaptive.sh [build directory, default build]
# Environment: SIZE="250 200" (picture), DEPTH=1 (qv -r; POV-Ray's
# max_trace_level is DEPTH + 1 in the scene files), REFERENCE="-j 16 -h 256",
# REFERENCES=directory (keeps the converged renders there and reuses them in
# later runs of the same size; by default they are made afresh).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
read -r width height <<< "${SIZE:-250 200}"
depth="${DEPTH:-1}"
reference="${REFERENCE:--j 16 -h 256}"
plot="${PLOT:-$build/adaptive_bench.png}"
qv="$build/qv"
[ -x "$qv" ] || { echo "build $build first" >&2; exit 1; }
command -v compare >/dev/null 2>&1 || { echo "compare is needed (imagemagick)" >&2; exit 1; }
source bench/povray_common.sh
need_povray

threads="$(nproc)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
references="${REFERENCES:-$work}"
mkdir -p "$references"

# RMSE of picture $1 against $2 on the 0-255 scale.
rmse() {
  { compare -metric RMSE "$1" "$2" null: 2>&1 || true; } | sed -n 's/.*(\([0-9.e+-]*\)).*/\1/p' | awk '{ printf "%.3f", $1 * 255 }'
}

# POV-Ray's scene with its area lights at adaptive level $2 ("none": not adaptive).
pov_scene() {
  if [ "$2" = none ]; then sed 's/ ADAPTIVE//' "$1"; else sed "s/ ADAPTIVE/ adaptive $2/" "$1"; fi
}

# POV-Ray's arguments for scene $1, picture $2, $3 threads: no display, no
# messages, PNG output without gamma encoding.
pov() { echo "+I$1 +O$2 +W$width +H$height -D -V -GA +FN File_Gamma=1.0 +WT$3"; }

qv_settings_uniform=("-j 2 -h 4" "-j 3 -h 9" "-j 4 -h 16" "-j 6 -h 36" "-j 8 -h 64")
qv_settings_adaptive=("-j 4 -h 16 -a 0.1" "-j 4 -h 16 -a 0.05" "-j 6 -h 16 -a 0.05" "-j 8 -h 16 -a 0.05"
                      "-j 6 -h 36 -a 0.05" "-j 8 -h 64 -a 0.05" "-j 8 -h 64 -a 0.02" "-j 8 -h 64 -a 0.005"
                      "-j 12 -h 64 -a 0.03" "-j 16 -h 64 -a 0.02")
# POV-Ray: anti-aliasing threshold, recursion, area-light adaptive level.
pov_settings=("0.1 2 1" "0.05 3 2" "0.02 3 3" "0.01 4 3")

echo "POV-Ray $(povray --version 2>&1 | grep -m1 -o '3\.[0-9.]*' || echo '?'), $threads hardware threads," \
     "${width} x ${height}, qv -r $depth, load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| scene | program | setting | CPU s, 1 thread | wall s, $threads threads | RMSE |"
echo "|---|---|---|---:|---:|---:|"
: > "$work/points"
for name in three_spheres soft; do
  if [ "$name" = soft ]; then ray=scenes/soft.ray; else ray=bench/scenes/$name.ray; fi
  qv_common=(-I -Q -s "$ray" -z "$width" "$height" -r "$depth")
  qv_ref="$references/qv_${name}_${width}x${height}_r${depth}.png"
  # shellcheck disable=SC2086
  [ -f "$qv_ref" ] || "$qv" "${qv_common[@]}" -d "$qv_ref" $reference >/dev/null 2>&1
  run_qv() {  # kind, setting
    local wall1 cpu1 wallN cpuN error
    # shellcheck disable=SC2086
    read -r wall1 cpu1 < <(timed "$qv" "${qv_common[@]}" -d "$work/out.png" -t 1 $2)
    error="$(rmse "$work/out.png" "$qv_ref")"
    # shellcheck disable=SC2086
    read -r wallN cpuN < <(timed "$qv" "${qv_common[@]}" -d "$work/out.png" -t "$threads" $2)
    echo "| $name | qv $1 | \`$2\` | $cpu1 | $wallN | $error |"
    echo "$name qv_$1 $cpu1 $wallN $error" >> "$work/points"
  }
  for s in "${qv_settings_uniform[@]}"; do run_qv uniform "$s"; done
  for s in "${qv_settings_adaptive[@]}"; do run_qv adaptive "$s"; done

  pov_scene "bench/scenes/$name.pov" none > "$work/ref.pov"
  pov_ref="$references/pov_${name}_${width}x${height}.png"
  # shellcheck disable=SC2046
  [ -f "$pov_ref" ] || povray $(pov "$work/ref.pov" "$pov_ref" "$threads") +A0.0 +AM1 +R6 +J >/dev/null 2>&1
  # shellcheck disable=SC2046
  read -r startup _ < <(timed povray $(pov "$work/ref.pov" "$work/tiny.png" "$threads") +W1 +H1 -A)
  for s in "${pov_settings[@]}"; do
    read -r threshold recursion level <<< "$s"
    pov_scene "bench/scenes/$name.pov" "$level" > "$work/scene.pov"
    options=("+A$threshold" +AM2 "+R$recursion" +J)
    # shellcheck disable=SC2046
    read -r _ cpu1 < <(timed povray $(pov "$work/scene.pov" "$work/out.png" 1) "${options[@]}")
    error="$(rmse "$work/out.png" "$pov_ref")"
    # shellcheck disable=SC2046
    read -r wallN _ < <(timed povray $(pov "$work/scene.pov" "$work/out.png" "$threads") "${options[@]}")
    wallN="$(awk -v w="$wallN" -v s="$startup" 'BEGIN { printf "%.2f", w - s }')"
    echo "| $name | POV-Ray | \`+A$threshold +AM2 +R$recursion\`, \`adaptive $level\` | $cpu1 | $wallN | $error |"
    echo "$name POV-Ray $cpu1 $wallN $error" >> "$work/points"
  done
  echo "| $name | POV-Ray | start-up (1 × 1 picture, taken off the wall times above) | | $startup | |"
done

# The lens: adaptive against the uniform picture of the same grid.
read -r fwidth fheight <<< "${FOCUS_SIZE:-480 320}"
focus=(-I -Q -s scenes/focus.ray -z "$fwidth" "$fheight" -r 3 -g)
"$qv" "${focus[@]}" -d "$work/focus_j6.png" -j 6 >/dev/null 2>&1
# Pixels of picture $1 more than 10 % off picture $2.
off() { { compare -metric AE -fuzz 10% "$1" "$2" null: 2>&1 || true; } | awk '{ print $1 }'; }
echo
echo "focus.ray, ${fwidth} x ${fheight}, qv -r 3 -g, against uniform \`-j 6\`:"
echo
echo "| setting | CPU s, 1 thread | wall s, $threads threads | RMSE | pixels more than 10 % off |"
echo "|---|---:|---:|---:|---:|"
for s in "-j 6" "-j 12" "-j 6 -a 0.05" "-j 6 -a 0.02" "-j 6 -a 0.01" "-j 12 -a 0.02"; do
  # shellcheck disable=SC2086
  read -r _ cpu1 < <(timed "$qv" "${focus[@]}" -d "$work/focus.png" -t 1 $s)
  # shellcheck disable=SC2086
  read -r wallN _ < <(timed "$qv" "${focus[@]}" -d "$work/focus.png" -t "$threads" $s)
  echo "| \`$s\` | $cpu1 | $wallN | $(rmse "$work/focus.png" "$work/focus_j6.png") | $(off "$work/focus.png" "$work/focus_j6.png") |"
done
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"

# RMSE against CPU seconds, one panel per scene, log-log.
command -v gnuplot >/dev/null 2>&1 || { echo "no plot: gnuplot is not installed"; exit 0; }
mkdir -p "$(dirname "$plot")"
for name in three_spheres soft; do
  for kind in qv_uniform qv_adaptive POV-Ray; do
    awk -v n="$name" -v k="$kind" '$1 == n && $2 == k { print $3, $5 }' "$work/points" > "$work/$name.$kind"
  done
done
gnuplot <<EOF
set terminal pngcairo size 1200,500 noenhanced
set output "$plot"
set multiplot layout 1,2
set logscale xy
set xlabel "CPU seconds, one thread"
set ylabel "RMSE against own converged render (0-255)"
set key top right
do for [name in "three_spheres soft"] {
  set title name
  plot "$work/".name.".qv_uniform" with linespoints title "qv uniform", \
       "$work/".name.".qv_adaptive" with linespoints title "qv -a", \
       "$work/".name.".POV-Ray" with linespoints title "POV-Ray adaptive"
}
unset multiplot
EOF
echo "plot: $plot"
