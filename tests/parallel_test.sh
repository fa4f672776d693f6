#!/bin/sh
# Runs the README's parallel recipe and checks that it writes the same files as one run.
#   parallel_test.sh TESSMEND EXAMPLES_DIR RECIPE
set -eu
tessmend=$1
examples=$(cd "$2" && pwd)
recipe=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir one many

i=0
while [ $i -lt 25 ]; do
  source=$examples/grid-lf.dxf
  [ $((i % 3)) -eq 0 ] && source=$examples/grid-crlf.dxf
  printf '%s\none/%d.dxf\n' "$source" $i >>one.txt
  printf '%s\nmany/%d.dxf\n' "$source" $i >>many.txt
  i=$((i + 1))
done

"$tessmend" one.txt >one.report
TESSMEND=$tessmend sh "$recipe" many.txt 4 3 >many.report

test "$(grep -c 'quads saved to many/' many.report)" -eq 25
test "$(grep -c 'Files Complete' many.report)" -eq 9  # 25 pairs in chunks of 3
i=0
while [ $i -lt 25 ]; do
  cmp one/$i.dxf many/$i.dxf
  i=$((i + 1))
done
