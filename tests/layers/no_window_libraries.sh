#!/usr/bin/env bash
# Fails, naming the program and the library, when one of the programs given
# needs a window library (OpenGL, GLU, GLUT, X11) by its dynamic section:
# the batch programs must run on machines that have none.
set -euo pipefail

status=0
for program in "$@"; do
  needed="$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\].*/\1/p')"
  if [ -z "$needed" ]; then
    echo "$program: no needed libraries read from its dynamic section"
    status=1
    continue
  fi
  for library in $needed; do
    case "$library" in
      libGL.so* | libGLU.so* | libOpenGL.so* | libGLdispatch.so* | libGLX.so* | libEGL.so* | libglut.so* | \
      libX11.so* | libxcb.so*)
        echo "$program needs $library"
        status=1
        ;;
    esac
  done
done
exit "$status"
