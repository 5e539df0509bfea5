#!/usr/bin/env bash
# Fails, naming each offending line, when code under src/ opens a file for
# reading other than through the opener of the files a scene reads:
# SourceFile::open (src/lexer/source_file.*: ray files, images, meshes; the
# scene a user names, for a batch run and the window's Open and Reload alike,
# through openSceneFile). Each file it opens while a scene is read is listed
# among its inputs, and no picture is saved over any file of that list.
set -euo pipefail
cd "$(dirname "$0")/.."

opening='ifstream[[:space:]]+[A-Za-z_]+[[:space:]]*[({]|fopen[[:space:]]*\(|(^|[^A-Za-z_.>:])open[[:space:]]*\(|(^|[^A-Za-z_])::open[[:space:]]*\(|mmap[[:space:]]*\('
status=0
while IFS= read -r hit; do
  echo "$hit: opens a file without SourceFile::open"
  status=1
done < <(grep -rnE "$opening" src --include='*.cpp' --include='*.h' |
           grep -vE '^src/lexer/source_file\.(cpp|h):|^[^:]+:[0-9]+:[[:space:]]*//' || true)
exit "$status"
