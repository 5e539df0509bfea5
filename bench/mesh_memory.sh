#!/usr/bin/env bash
# Peak memory of reading a mesh and building its hierarchy, against the size
# of its OBJ file and its triangle count. Three generated files, written to a
# scratch directory: a terrain (a height field of shared vertices), a soup of
# separate triangles, and the worst case for text per triangle, one face line
# of small repeated indices (about two bytes of text per triangle), which the
# reader splits as a fan. Each is drawn at 20 x 20 by `qv -I` on one thread and
# on every thread; the peak resident size comes from GNU time.
#   bash bench/mesh_memory.sh [build directory, default build]
# Environment: CORNERS=5000000 (corners of the face line), GRID=700 (the
# terrain's vertices per side), SOUP=300000 (triangles of the soup).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
qv="$build/qv"
[ -x "$qv" ] || { echo "no $qv: build qv first" >&2; exit 1; }
if [ ! -x /usr/bin/time ]; then
  echo "installing time" >&2
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq time >&2
fi
corners="${CORNERS:-5000000}"
grid="${GRID:-700}"
soup="${SOUP:-300000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

awk -v n="$corners" 'BEGIN {
  print "v 0 0 0"; print "v 1 0 0"; print "v 0 1 0"; print "v 1 1 0"
  printf "f"
  for (i = 0; i < n; ++i) printf " %d", i % 4 + 1
  print ""
}' > "$work/line.obj"
awk -v n="$grid" 'BEGIN {
  for (j = 0; j < n; ++j) for (i = 0; i < n; ++i) printf "v %d %.4f %d\n", i, 5 * sin(0.1 * i) * cos(0.1 * j), j
  for (j = 0; j < n - 1; ++j) for (i = 0; i < n - 1; ++i) {
    a = j * n + i + 1
    printf "f %d %d %d\nf %d %d %d\n", a, a + 1, a + n, a + 1, a + n + 1, a + n
  }
}' > "$work/terrain.obj"
awk -v n="$soup" 'BEGIN {
  srand(1)
  for (t = 0; t < n; ++t) {
    x = 200 * rand() - 100; y = 200 * rand() - 100; z = 200 * rand() - 100
    for (k = 0; k < 3; ++k) printf "v %.3f %.3f %.3f\n", x + 2 * rand() - 1, y + 2 * rand() - 1, z + 2 * rand() - 1
    printf "f %d %d %d\n", 3 * t + 1, 3 * t + 2, 3 * t + 3
  }
}' > "$work/soup.obj"

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) hardware threads"
echo
echo "| file | OBJ size | triangles | threads | peak resident | peak / file size | peak bytes per triangle |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for name in terrain soup line; do
  obj="$work/$name.obj"
  cat > "$work/$name.ray" <<EOF
#version QRBKX417FALL2002
#camera 0 0 5  0 0 -1  0 1 0  25
#material -n m -- 0.4 0.35 0.25  0.85 0.75 0.55  0 0 0  0 0 0  0 0 1
#mesh -m m -f $name.obj --
EOF
  bytes=$(stat -c %s "$obj")
  for threads in 1 all; do
    flags=()
    [ "$threads" = all ] || flags=(-t "$threads")
    /usr/bin/time -f '%M' -o "$work/peak" "$qv" -I -s "$work/$name.ray" -d "$work/out.bmp" -z 20 20 "${flags[@]}" \
      2> "$work/log" || { cat "$work/log" >&2; exit 1; }
    triangles=$(sed -n 's/.*mesh: .*: \([0-9]*\) triangles.*/\1/p' "$work/log")
    awk -v name="$name" -v bytes="$bytes" -v tris="$triangles" -v threads="$threads" -v kb="$(tail -1 "$work/peak")" \
      'BEGIN { printf "| %s | %.1f MB | %d | %s | %.0f MB | %.1f | %.0f |\n",
               name, bytes / 1e6, tris, threads, kb / 1024, kb * 1024 / bytes, kb * 1024 / tris }'
  done
done
