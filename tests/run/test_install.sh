#!/usr/bin/env bash
# cmake --install into a scratch prefix: the programs, the manual and the man page land under it,
# the installed programs run, and man renders the page.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > "$prefix/install.log"
status=0
check() { [ -e "$prefix/$1" ] || { echo "missing: $1"; status=1; }; }
for program in vavaz vavaz-gridinfo vavaz-table vavaz-example vavaz-plot; do check "bin/$program"; done
check share/vavaz/python/vavaz_pictures/__init__.py
for page in README.md keywords.md formulas.md running.md output-items.md differences.md \
            verification.md gallery.md figures/gallery/estuary_result_transport.png; do
  check "share/doc/vavaz/manual/$page"
done
check share/doc/vavaz/parameter-file.md
check share/doc/vavaz/example_transport.png
check share/vavaz/examples/estuary/run.spc
check share/vavaz/examples/estuary/run_waves.spc
# Every link between the installed pages (and to their pictures) leads to an installed file.
while IFS= read -r page; do
  folder=$(dirname "$page")
  for target in $(grep -oE '\]\([^)#[:space:]]+' "$page" | sed 's/^](//' | grep -v '://'); do
    [ -e "$folder/$target" ] || { echo "broken link in ${page#"$prefix"/}: $target"; status=1; }
  done
done < <(find "$prefix/share/doc/vavaz" -name '*.md')
check share/doc/vavaz/grid-file.md
check share/man/man1/vavaz.1
check share/man/man1/vavaz-gridinfo.1
"$prefix/bin/vavaz" --version | grep -q '^vavaz [0-9]' || { echo "installed vavaz --version"; status=1; }
# The installed front end finds its package under the prefix.
"$prefix/bin/vavaz-plot" --help | grep -q -- '--item NAME' || { echo "installed vavaz-plot --help"; status=1; }
# Renders a page of share/man/man1; the parts after it must be in the text.
render() {
  local page="$prefix/share/man/man1/$1" text
  shift
  if command -v man > /dev/null; then
    text=$(MANWIDTH=80 man -l "$page" 2> "$prefix/man.err")
  elif command -v nroff > /dev/null; then
    echo "man is not installed; rendering with nroff"
    text=$(nroff -man "$page" 2> "$prefix/man.err")
  else
    echo "SKIP: neither man nor nroff is installed"
    exit 77
  fi
  if [ -s "$prefix/man.err" ]; then echo "warnings rendering $page:"; cat "$prefix/man.err"; status=1; fi
  for part in "$@"; do
    grep -q -- "$part" <<< "$text" || { echo "the rendered $page lacks: $part"; status=1; }
  done
}
render vavaz.1 NAME SYNOPSIS DESCRIPTION ENVIRONMENT "EXIT STATUS" KORVA_PROGRESS OMP_NUM_THREADS \
  "vavaz --version"
render vavaz-gridinfo.1 NAME SYNOPSIS "vavaz-gridinfo --json FILE" JSON corners "EXIT STATUS"
[ $status -eq 0 ] && echo "install: programs, manual and man pages under the prefix"
exit $status
