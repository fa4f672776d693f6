#!/bin/sh
# Installs the build into a temporary prefix and runs the installed program on an example.
#   install_test.sh BUILD_DIR EXAMPLES_DIR
set -eu
build=$1
examples=$(cd "$2" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/tessmend"
test -f "$prefix/share/man/man1/tessmend.1"

cd "$prefix"
printf '%s\n%s\n' "$examples/grid-crlf.dxf" out.dxf >batch.txt
"$prefix/bin/tessmend" batch.txt >report.txt
grep -qx '12 quads saved to out.dxf...' report.txt
cmp out.dxf "$examples/grid-quads.dxf"
