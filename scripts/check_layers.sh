#!/usr/bin/env bash
# Fails, naming each offending line, when a file under src/ includes a header
# from a folder above its own in the layer order. A folder may include itself
# and the folders listed before it.
set -euo pipefail
cd "$(dirname "$0")/.."

layers=(util lexer math image model shapes scene render viewer app mpi)

rank() {
  local i
  for i in "${!layers[@]}"; do
    if [ "${layers[$i]}" = "$1" ]; then echo "$i"; return; fi
  done
  echo -1
}

status=0
while IFS= read -r file; do
  own="${file#src/}"; own="${own%%/*}"
  own_rank="$(rank "$own")"
  if [ "$own_rank" -lt 0 ]; then
    echo "$file: folder '$own' is not in the layer order (scripts/check_layers.sh)"
    status=1
    continue
  fi
  while IFS=: read -r line target; do
    dir="${target%%/*}"
    [ "$dir" = "$target" ] && continue  # a header next to the file
    target_rank="$(rank "$dir")"
    if [ "$target_rank" -lt 0 ] || [ "$target_rank" -gt "$own_rank" ]; then
      echo "$file:$line: includes \"$target\", above $own/ in the layer order"
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | sed -E 's/^([0-9]+):.*"([^"]+)".*/\1:\2/')
done < <(find src -name '*.h' -o -name '*.cpp' | sort)

# Inside a folder, two modules (a header and its source) must not include
# each other: one of them is the lower. The scene language's files in
# src/scene are the exception docs/architecture.md gives (a group reads its
# children through the node factory, which makes groups).
declare -A includes=()
while IFS= read -r file; do
  module="${file#src/}"; module="${module%.*}"
  while IFS= read -r target; do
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
  echo "layer check failed: order is ${layers[*]}"
fi
exit "$status"
