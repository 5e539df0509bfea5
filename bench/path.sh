#!/usr/bin/env bash
# Path tracing against Blender's Cycles on the Cornell box of bench/cornell.py.
#
#   bash bench/path.sh [build dir]
#
# For each renderer: a converged reference (REF_SAMPLES paths per pixel), then, at each count of
# COUNTS paths per pixel, the time on one thread (CPU seconds) and on all threads (wall seconds)
# and the RMSE against that renderer's own reference; the same with each one's adaptive sampling.
# Then the two references against each other, as a check that both compute the same light, and
# the time qv needs to reach Cycles' RMSE at 64 paths per pixel (RMSE falls as one over the root
# of the paths, so it is scaled from qv's own run at 64).
#
# Cycles runs on the CPU without a denoiser, with the same eight bounces, a box pixel filter and
# no clamping. Blender (Debian package blender) is installed when missing; nothing else uses it.
# Pictures and the plot go to <build dir>/path_bench (never committed).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
qv=${QV:-$build/qv}
size=${SIZE:-200}
ref_samples=${REF_SAMPLES:-4096}   # a square: qv traces its root per side
counts=${COUNTS:-"16 64 256"}
qv_adaptive=${QV_ADAPTIVE:-"0.02 0.01"}          # qv's -a thresholds, with -j 16
cycles_adaptive=${CYCLES_ADAPTIVE:-"0.02 0.01"}  # Cycles' noise thresholds, at most 256 samples
out=$build/path_bench
ext=${QV_EXT:-exr}   # qv's pictures; the comparison reads any format Blender reads
mkdir -p "$out"

if ! command -v blender > /dev/null; then
  apt-get install -y blender > /dev/null
fi
[ -x "$qv" ] || { echo "no qv binary at $qv" >&2; exit 1; }

python3 "$here/cornell.py" > "$out/cornell.ray"

root() { python3 -c "import math,sys; r=math.isqrt(int(sys.argv[1])); assert r*r==int(sys.argv[1]), 'not a square'; print(r)" "$1"; }

# qv_run NAME THREADS FLAGS...: renders, prints "seconds" (CPU seconds with one thread, else wall).
qv_run() {
  local name=$1 threads=$2; shift 2
  local t thread_flag=()
  [ "$threads" = 0 ] || thread_flag=(-t "$threads")
  /usr/bin/time -o "$out/$name.time" -f "%e %U %S" "$qv" -I -Q -s "$out/cornell.ray" -d "$out/$name.$ext" \
    -z "$size" "$size" -p -r 8 "${thread_flag[@]}" "$@" > /dev/null 2> "$out/$name.log"
  t=$(tail -1 "$out/$name.time")
  if [ "$threads" = 1 ]; then awk '{ printf "%.3f\n", $2 + $3 }' <<< "$t"; else awk '{ print $1 }' <<< "$t"; fi
}

# cycles_run NAME SAMPLES THREADS [THRESHOLD]: the same for Cycles, the render alone.
cycles_run() {
  local name=$1 samples=$2 threads=$3; shift 3
  blender -b --factory-startup -P "$here/cornell.py" -- render "$out/$name.exr" "$size" "$samples" "$threads" "$@" \
    > "$out/$name.log" 2>&1
  if [ "$threads" = 1 ]; then
    awk '/^render-cpu-seconds/ { print $2 }' "$out/$name.log"
  else
    awk '/^render-seconds/ { print $2 }' "$out/$name.log"
  fi
}

# rmse A B: "rmse mean" of A against B.
rmse() {
  blender -b --factory-startup -P "$here/cornell.py" -- compare "$1" "$2" 2> /dev/null | awk '/^rmse/ { print $2, $4 }'
}

echo "Cornell box, $size x $size, eight bounces; references at $ref_samples paths per pixel (all threads)"
qv_ref_time=$(qv_run qv_ref 0 -j "$(root "$ref_samples")")
cycles_ref_time=$(cycles_run cycles_ref "$ref_samples" 0)
echo "reference times (wall s): qv $qv_ref_time, Cycles $cycles_ref_time"
read -r cross mean <<< "$(rmse "$out/qv_ref.$ext" "$out/cycles_ref.exr")"
echo "qv's reference against Cycles': RMSE $cross, mean $mean, $(awk -v r="$cross" -v m="$mean" 'BEGIN { printf "%.2f", 100 * r / m }') % of the mean"
echo

table=$out/path_bench.dat
: > "$table"
printf '%-8s %-14s %10s %12s %12s %10s\n' renderer samples "1-thr CPU s" "all-thr wall s" RMSE "RMSE/mean"
for n in $counts; do
  side=$(root "$n")
  t1=$(qv_run "qv_$n" 1 -j "$side")
  tn=$(qv_run "qv_${n}_all" 0 -j "$side")
  read -r e m <<< "$(rmse "$out/qv_$n.$ext" "$out/qv_ref.$ext")"
  printf '%-8s %-14s %10s %12s %12s %10.4f\n' qv "$n" "$t1" "$tn" "$e" "$(awk -v e="$e" -v m="$m" 'BEGIN { print e / m }')"
  echo "qv $n $t1 $tn $e" >> "$table"
  c1=$(cycles_run "cycles_$n" "$n" 1)
  cn=$(cycles_run "cycles_${n}_all" "$n" 0)
  read -r e m <<< "$(rmse "$out/cycles_$n.exr" "$out/cycles_ref.exr")"
  printf '%-8s %-14s %10s %12s %12s %10.4f\n' Cycles "$n" "$c1" "$cn" "$e" "$(awk -v e="$e" -v m="$m" 'BEGIN { print e / m }')"
  echo "cycles $n $c1 $cn $e" >> "$table"
done
for a in $qv_adaptive; do
  t1=$(qv_run "qv_a$a" 1 -j 16 -a "$a")
  tn=$(qv_run "qv_a${a}_all" 0 -j 16 -a "$a")
  read -r e m <<< "$(rmse "$out/qv_a$a.$ext" "$out/qv_ref.$ext")"
  printf '%-8s %-14s %10s %12s %12s %10.4f\n' qv "-a $a (≤256)" "$t1" "$tn" "$e" "$(awk -v e="$e" -v m="$m" 'BEGIN { print e / m }')"
done
for a in $cycles_adaptive; do
  c1=$(cycles_run "cycles_a$a" 256 1 "$a")
  cn=$(cycles_run "cycles_a${a}_all" 256 0 "$a")
  read -r e m <<< "$(rmse "$out/cycles_a$a.exr" "$out/cycles_ref.exr")"
  printf '%-8s %-14s %10s %12s %12s %10.4f\n' Cycles "adapt $a (≤256)" "$c1" "$cn" "$e" "$(awk -v e="$e" -v m="$m" 'BEGIN { print e / m }')"
done
echo

# qv's time to Cycles' RMSE at 64 paths per pixel, against Cycles' time for it.
if grep -q '^qv 64 ' "$table" && grep -q '^cycles 64 ' "$table"; then
  read -r _ _ q1 qn qe <<< "$(grep '^qv 64 ' "$table")"
  read -r _ _ c1 cn ce <<< "$(grep '^cycles 64 ' "$table")"
  awk -v q1="$q1" -v qn="$qn" -v qe="$qe" -v c1="$c1" -v cn="$cn" -v ce="$ce" 'BEGIN {
    scale = (qe / ce) ^ 2   # paths qv needs, as a multiple of 64, for Cycles RMSE at 64
    printf "Cycles RMSE at 64 paths: %.5f; qv reaches it at about %.0f paths per pixel\n", ce, 64 * scale
    printf "time for it, qv / Cycles: one thread %.2f, all threads %.2f (target: at most 0.5)\n", q1 * scale / c1, qn * scale / cn
  }'
fi

if command -v gnuplot > /dev/null; then
  gnuplot <<EOF
set terminal pngcairo size 900,420
set output "$out/path_bench.png"
set multiplot layout 1,2
set logscale xy
set xlabel "seconds"
set ylabel "RMSE against own reference"
set title "one thread (CPU s)"
plot "< grep '^qv ' $table" using 3:5 with linespoints title "qv -p", "< grep '^cycles ' $table" using 3:5 with linespoints title "Cycles"
set title "all threads (wall s)"
plot "< grep '^qv ' $table" using 4:5 with linespoints title "qv -p", "< grep '^cycles ' $table" using 4:5 with linespoints title "Cycles"
unset multiplot
EOF
  echo "plot: $out/path_bench.png"
fi
