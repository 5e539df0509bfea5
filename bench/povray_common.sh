# What the benchmark scripts that time POV-Ray beside qv share; sourced, not
# run. The caller sets "work" to its scratch directory before calling timed.

# Installs POV-Ray when it is missing (a peer for the benchmarks only).
need_povray() {
  command -v povray >/dev/null 2>&1 && return
  echo "installing povray" >&2
  local SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq povray >&2
}

# One run of the command given: "wall user+system" in seconds.
timed() {
  /usr/bin/time -f '%e %U %S' -o "$work/time" "$@" >/dev/null 2>&1
  awk '{ printf "%.2f %.2f\n", $1, $2 + $3 }' "$work/time"
}
