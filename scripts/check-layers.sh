#!/usr/bin/env bash
# Checks the layering of the engine's sources: a file under SRC (default: src/ of this checkout)
# may include headers of its own folder and of the layers below it, never of a folder beside it or
# above it. Prints every offending include as FILE:LINE and exits 1 when there is one.
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}

# Bottom up; folders on the same layer are independent of each other.
declare -A layer=(
  [platform]=0
  [core]=1
  [gridfile]=2
  [setup]=3
  [forcing]=4 [transport]=4 [morphology]=4
  [run]=5
)

status=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  if [ -z "${layer[$folder]+set}" ]; then
    echo "src/$folder: a folder with no layer; give it one in scripts/check-layers.sh" >&2
    status=1
    continue
  fi
  while IFS=: read -r file line target; do
    [ -n "$file" ] || continue
    [ "$target" = "$folder" ] && continue
    if [ -z "${layer[$target]+set}" ]; then
      continue  # not one of the engine's folders (a system or library header)
    fi
    if [ "${layer[$target]}" -ge "${layer[$folder]}" ]; then
      echo "${file#"$src"/}:$line: src/$folder (layer ${layer[$folder]}) includes from src/$target (layer ${layer[$target]})" >&2
      status=1
    fi
  done < <(grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z_]+/' "$dir" \
             | sed -E 's/^([^:]*):([0-9]+):.*"([a-z_]+)\/$/\1:\2:\3/')
done
[ $status -eq 0 ] && echo "layers: every include points to its own folder or a lower layer"
exit $status
