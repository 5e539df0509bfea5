#!/usr/bin/env bash
# Fails, naming each offending line, when a file under src/ shades, casts a
# shadow ray or draws a random number of a pixel sample outside the places
# the renderer keeps for them (docs/architecture.md, "The sampler and the
# integrator"):
# - every random number of a sample comes from the sampler (render/sampler.*)
#   over the counter-based streams of math/sampling.*; no shared generator is
#   drawn from (the start-up seeding of the window's standard generator aside);
# - the scene's any-hit query is asked by the shadow probe alone
#   (render/shadow_probe.cpp), and the probe is made by the visibility test
#   alone (render/visibility.*), which only the integrator holds;
# - a light's sample is asked and a material's reflection terms are taken by
#   the integrators alone (render/integrator.cpp, render/path_integrator.cpp),
#   which are also the only parts of render/ that ask the scene for a nearest hit, besides the window's
#   question which surface lies under a point of the picture
#   (render/surface_under.cpp), which shades and samples nothing.
# Node implementations (model/shape_group.*, shapes/, scene/) answer the
# queries and may ask their children.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
# check DESCRIPTION PATTERN ALLOWED [FOLDERS...]: every code line of a file
# under FOLDERS (default src) that matches the extended regular expression
# PATTERN, in a file whose path does not match ALLOWED, is an offence.
check() {
  local what="$1" pattern="$2" allowed="$3"
  shift 3
  local folders=("${@:-src}")
  local file line text
  while IFS= read -r file; do
    [[ "$file" =~ $allowed ]] && continue
    while IFS=: read -r line text; do
      # Comments may name anything.
      [[ "$text" =~ ^[[:space:]]*// ]] && continue
      echo "$file:$line: $what: $text"
      status=1
    done < <(grep -nE "$pattern" "$file" || true)
  done < <(find "${folders[@]}" -name '*.h' -o -name '*.cpp' | sort)
}

check "draws sample numbers outside the sampler" '\bSampleStream\b' \
  '^src/(math/sampling|render/sampler)\.(h|cpp)$'
check "draws from a shared random generator" '\bstd::(rand|srand|mt19937|mt19937_64|random_device|default_random_engine)\b|(^|[^:_[:alnum:]])(s?rand|drand48)[[:space:]]*\(' \
  '^src/viewer/viewer\.cpp$'
check "asks the any-hit query outside the shadow probe" '\boccluderDistance(With)?[[:space:]]*\(' \
  '^src/(model/shape_group\.(h|cpp)|shapes/.*|scene/.*|render/shadow_probe\.cpp)$'
check "casts shadow rays outside the visibility test" '\bShadowProbe\b' \
  '^src/render/(shadow_probe|visibility)\.(h|cpp)$'
check "holds the visibility test outside the integrator" '\bVisibility\b' \
  '^src/render/(visibility|integrator|path_integrator)\.(h|cpp)$|^src/render/renderer\.cpp$'
check "takes a material's reflection terms outside the integrator" '\b(specularTerm|diffuseTerm)[[:space:]]*\(' \
  '^src/(model/material\.(h|cpp)|render/(path_)?integrator\.cpp)$'
check "asks a light for its sample outside the integrator" '\blights?_?(\[[^]]*\])?[[:space:]]*(\.|->)[[:space:]]*sample[[:space:]]*\(' \
  '^src/render/(path_)?integrator\.cpp$'
check "asks the scene for a nearest hit outside the integrator" '(\.|->)[[:space:]]*intersect[[:space:]]*\(' \
  '^src/render/(integrator|path_integrator|surface_under)\.cpp$' src/render

if [ "$status" -ne 0 ]; then
  echo "seam check failed: see scripts/check_seam.sh"
fi
exit "$status"
