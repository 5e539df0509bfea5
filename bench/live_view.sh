#!/usr/bin/env bash
# The live view in a real window under a private Xvfb, driven by xdotool:
# for each scene, the picture of the start-up camera, then SHORT short drags
# (each waited out until its camera's last pass), then one long scripted drag
# of STEPS pointer moves STEP_MS apart. From qv's own console lines it
# reports, per camera, the seconds from the camera change to the first pass,
# to every pixel traced once and to the last pass (median and worst of the
# short drags), and the passes shown per second during the long drag. The
# load average is printed before and after; the machine may be shared.
#
#   bash bench/live_view.sh
#   THREADS=4 SIZE=400 bash bench/live_view.sh
#
# Environment: BUILD (build folder, default build), THREADS (default 15),
# SIZE (default 800), SHORT (default 7), STEPS (default 60), STEP_MS
# (default 25). Needs xvfb and xdotool (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${BUILD:-build}"
threads="${THREADS:-15}"
size="${SIZE:-800}"
short="${SHORT:-7}"
steps="${STEPS:-60}"
step_ms="${STEP_MS:-25}"

for program in "$build/qv" "$build/bench/make_spheres"; do
  [ -x "$program" ] || { echo "missing $program: build with cmake first (Google Benchmark builds bench/)"; exit 1; }
done
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool not found (scripts/setup.sh)"; exit 1; }
done

out="$(mktemp -d)"
xvfb_pid=""
qv_pid=""
cleanup() {
  [ -n "$qv_pid" ] && kill "$qv_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$out"
}
trap cleanup EXIT

# A private server on a free display number.
exec 3<> "$out/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$out/display" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n1 "$out/display")"

"$build/bench/make_spheres" 10000 >"$out/spheres.ray"

count() { grep -c "$1" "$2" || true; }

# Waits (up to a minute) until the log holds at least n lines matching pattern.
wait_lines() {
  local pattern=$1 n=$2 log=$3
  for _ in $(seq 1200); do
    [ "$(count "$pattern" "$log")" -ge "$n" ] && return 0
    sleep 0.05
  done
  echo "timed out waiting for '$pattern' in $log" >&2
  cat "$log" >&2
  return 1
}

# A left-button drag in the window at the screen origin: n moves of dx, dy
# pixels, ms milliseconds apart.
drag() {
  local n=$1 dx=$2 dy=$3 ms=$4 x=400 y=400
  xdotool mousemove --sync $x $y mousedown 1
  for ((i = 1; i <= n; ++i)); do
    xdotool mousemove $((x + i * dx)) $((y + i * dy)) sleep "$(awk -v m="$ms" 'BEGIN { print m / 1000 }')"
  done
  xdotool mouseup 1
}

# Median and largest of the numbers on standard input.
spread() { sort -g | awk '{ v[NR] = $1 } END { printf "%.3f / %.3f", v[int((NR + 1) / 2)], v[NR] }'; }

run_scene() {
  local label=$1 scene=$2
  shift 2
  local log="$out/$label.log"
  "$build/qv" -l -s "$scene" -z "$size" "$size" -t "$threads" "$@" 2>"$log" &
  qv_pid=$!
  local window
  window=$(xdotool search --sync --onlyvisible --name "^qrb kx417 ray tracer$" | head -n1)
  xdotool windowmove --sync "$window" 0 0 || true
  wait_lines "^live view: first pass" 1 "$log"

  # Each short drag is waited out until its last camera's picture is
  # finished (perhaps before the button came up); that camera's line counts.
  local finished="$out/$label.finished" camera
  : >"$finished"
  for ((k = 1; k <= short; ++k)); do
    drag 4 $((k % 2 == 0 ? -3 : 3)) 1 10
    wait_lines "s of dragging" "$k" "$log"
    camera=$(grep "s of dragging" "$log" | sed -n "${k}p" | sed 's/.*, camera //')
    wait_lines "^live view: first pass.*, camera $camera\$" 1 "$log"
    grep "^live view: first pass.*, camera $camera\$" "$log" | tail -n1 >>"$finished"
  done
  drag "$steps" 2 1 "$step_ms"
  wait_lines "s of dragging" $((short + 1)) "$log"
  xdotool key --window "$window" q 2>/dev/null || true
  wait "$qv_pid" || true
  qv_pid=""

  local first every last
  first=$(sed -E 's/.*first pass ([0-9.]+)s.*/\1/' "$finished" | spread)
  every=$(sed -E 's/.*every pixel ([0-9.]+)s.*/\1/' "$finished" | spread)
  last=$(sed -E 's/.*last pass ([0-9.]+)s.*/\1/' "$finished" | spread)
  local long_drag
  long_drag=$(grep "s of dragging" "$log" | tail -n1 | sed -E 's/^live view: ([0-9]+) passes shown in ([0-9.]+)s of dragging, ([0-9.]+) per second.*/\1 passes in \2 s, \3 per second/')
  printf '| %s | %s | %s | %s | %s |\n' "$label $*" "$first" "$every" "$last" "$long_drag"
}

echo "live view, $size x $size, -t $threads, $(nproc) hardware threads"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| scene and flags | first pass (median / worst) | every pixel | last pass | long drag |"
echo "|---|---|---|---|---|"
run_scene "10000 spheres" "$out/spheres.ray" -r 4
run_scene "example.ray" scenes/example.ray -r 5 -j 4 -h 16
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
