#!/usr/bin/env bash
# Loads every model of the formats #mesh reads (OBJ, glTF, PLY, STL, FBX,
# COLLADA, 3DS, OFF) among the assimp test models (Debian assimp-testmodels,
# /usr/share/assimp/models; installed when missing) with the real qv: one
# batch run per file of a scene holding only `#mesh -f <file>`, rendering a
# picture of 16 x 16 pixels, under /usr/bin/time -v. It prints one table row
# per file: its format, the file (below the models' directory), whether it
# loaded or the first error's reason, its triangles, its materials and the
# textures found and missing (warnings naming a texture), the run's wall time
# (nearly all of it the loading) and its peak resident memory; then one
# summary row per format. The machine may be shared: the load average is
# printed before and after.
#   bash bench/models.sh [build directory, default build]
# Environment: MODELS (directory of the models, default
# /usr/share/assimp/models), THREADS (qv -t, default every hardware thread),
# LIMIT (seconds a run may take before it is stopped, default 300).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
qv="$PWD/$build/qv"
models="${MODELS:-/usr/share/assimp/models}"
[ -x "$qv" ] || { echo "build $build first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (package time)" >&2; exit 1; }
if [ ! -d "$models" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq assimp-testmodels >&2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
limit="${LIMIT:-300}"
threads=()
[ -n "${THREADS:-}" ] && threads=(-t "$THREADS")

format_of() {
  case "${1,,}" in
    *.obj) echo OBJ ;;
    *.gltf | *.glb) echo glTF ;;
    *.ply) echo PLY ;;
    *.stl) echo STL ;;
    *.fbx) echo FBX ;;
    *.dae) echo COLLADA ;;
    *.3ds) echo 3DS ;;
    *.off) echo OFF ;;
    *) echo "" ;;
  esac
}

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| format | file | loaded | triangles | materials | textures found | textures missing | time (s) | peak memory (MB) |"
echo "|---|---|---|---:|---:|---:|---:|---:|---:|"
rows="$work/rows"
: >"$rows"
while IFS= read -r -d '' path; do
  format="$(format_of "$path")"
  [ -n "$format" ] || continue
  name="${path#"$models"/}"
  cat >"$work/s.ray" <<EOF
#version QRBKX417FALL2005
#background 0 0 0
#ambient 0.2 0.2 0.2
#camera 0 0 10  0 0 -1  0 1 0  30
#light_dir -- 1 1 1  0 0 -1
#material -n grey -- 0 0 0  0.5 0.5 0.5  0 0 0  0 0 0  0 0 1
#mesh -m grey -f $path --
#rayfile_end
EOF
  rm -f "$work/out.png"
  status=0
  (cd "$work" && /usr/bin/time -v -o "$work/time" timeout "$limit" "$qv" -I -s s.ray -d out.png -z 16 16 \
    "${threads[@]}" >"$work/out" 2>"$work/err") || status=$?
  seconds="$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0;
    for (i = 1; i <= n; ++i) s = s * 60 + t[i]; printf "%.2f", s }' "$work/time")"
  peak="$(awk -F': ' '/Maximum resident set size/ { printf "%.0f", $2 / 1024 }' "$work/time")"
  summary="$(grep -F "mesh: $path: " "$work/err" | head -n 1 || true)"
  missing="$(grep -c '^WARNING: Mesh: .*: texture .* of material ' "$work/err" || true)"
  if [ -n "$summary" ]; then
    loaded="yes"
    triangles="$(sed -E 's/.*: ([0-9]+) triangles?,.*/\1/' <<<"$summary")"
    materials="$(sed -nE 's/.*, ([0-9]+) materials?, ([0-9]+) textures?$/\1/p' <<<"$summary")"
    found="$(sed -nE 's/.*, ([0-9]+) materials?, ([0-9]+) textures?$/\2/p' <<<"$summary")"
  else
    # The first error's reason, without the file's name.
    reason="$(grep -m 1 '^ERROR: ' "$work/err" | sed -E "s|^ERROR: Mesh: $path:? ?||; s|^ERROR: ||; s/\|/\\\\|/g" || true)"
    [ "$status" -eq 124 ] && reason="stopped after $limit s"
    loaded="no: ${reason:-no mesh}"
    triangles=0
  fi
  row="| $format | $name | $loaded | $triangles | ${materials:-0} | ${found:-0} | $missing | $seconds | $peak |"
  echo "$row"
  echo "$format	${loaded%%:*}	$triangles	${materials:-0}	${found:-0}	$missing	$seconds	$peak" >>"$rows"
  materials="" found=""
done < <(find "$models" -type f -print0 | sort -z)

echo
echo "| format | files | loaded | refused | triangles loaded | textures found | textures missing | slowest (s) | largest peak (MB) |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
awk -F'\t' '{ f = $1; files[f]++; if ($2 == "yes") { ok[f]++; tri[f] += $3 } else bad[f]++;
    found[f] += $5; miss[f] += $6; if ($7 + 0 > slow[f] + 0) slow[f] = $7; if ($8 + 0 > peak[f] + 0) peak[f] = $8 }
  END { n = split("OBJ glTF PLY STL FBX COLLADA 3DS OFF", order, " ");
    for (i = 1; i <= n; ++i) { f = order[i]; if (!(f in files)) continue;
      printf "| %s | %d | %d | %d | %d | %d | %d | %.2f | %d |\n", f, files[f], ok[f], bad[f], tri[f], found[f],
        miss[f], slow[f], peak[f] } }' "$rows"
echo
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
