#!/usr/bin/env bash
# What the build cannot check about the includes under src/ (the layer order
# is the build's own: each layer's library sees only the folders of its own
# and the lower layers, src/CMakeLists.txt). Fails, naming each offence, when
#  - an include climbs out of its file's folder with "..": a path relative to
#    the file itself reaches past the layer's include root;
#  - two modules (a header and its source) of one folder include each other:
#    one of them is the lower. The scene language's files in src/scene are
#    the exception docs/architecture.md gives (a group reads its children
#    through the node factory, which makes groups).
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
while IFS= read -r found; do
  echo "$found: includes a path that climbs out of its folder"
  status=1
done < <(grep -rn --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*\.\./' src | cut -d: -f1,2)

declare -A includes=()
while IFS= read -r file; do
  module="${file#src/}"; module="${module%.*}"
  folder="${module%%/*}"
  while IFS= read -r target; do
    # A header next to the file is named without its folder.
    [[ "$target" == */* ]] || target="$folder/$target"
    target="${target%.*}"
    [ "$target" = "$module" ] && continue
    includes["$module"]+=" $target "
  done < <(grep -h '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | sed -E 's/.*"([^"]+)".*/\1/')
done < <(find src -name '*.h' -o -name '*.cpp' | sort)
for module in $(printf '%s\n' "${!includes[@]}" | sort); do
  [[ "$module" == scene/* ]] && continue
  for target in ${includes[$module]}; do
    [[ "$target" < "$module" ]] && continue
    if [[ "${includes[$target]:-}" == *" $module "* ]]; then
      echo "src/$module and src/$target include each other"
      status=1
    fi
  done
done

if [ "$status" -ne 0 ]; then
  echo "include check failed: see scripts/check_includes.sh"
fi
exit "$status"
