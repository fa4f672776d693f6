#!/bin/sh
# The long run of the race tests: each case of tests/race/race_attacker (a folder swapped for a
# link, an output written in place swapped for a link to the input, a link planted in the
# sticky folder at the output's name or as a folder of its path, a FIFO at the output's name),
# as root against an ordinary user and as an ordinary user against another, through tessmend
# and tessmend-parallel (-j 4, --read=codes, --part), TRIES pairs each, with a build folder's
# programs. Needs root. Prints the tries and violations of each and exits with 1 when there was
# any.
#
#   tools/race-soak.sh [--build DIR] [--attacker EXE] [--tries N] [more options of race_test.py]
#
# DIR is build by default, EXE DIR/tests/race_attacker (give another build's to race a build made
# without the tests) and N 10000; the options of tests/race/race_test.py (--cases, --programs,
# --victims, --pairs, --timeout, --window, --still, --keep) pass through.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
attacker=
tries=10000
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --attacker) attacker=$2; shift 2 ;;
    --tries) tries=$2; shift 2 ;;
    *) break ;;
  esac
done
attacker=${attacker:-$build/tests/race_attacker}
for program in "$build/tessmend" "$build/tessmend-parallel" "$attacker"; do
  [ -x "$program" ] || { echo "race-soak.sh: $program is not built" >&2; exit 2; }
done
exec python3 "$here/tests/race/race_test.py" --tessmend "$build/tessmend" \
  --parallel "$build/tessmend-parallel" --attacker "$attacker" \
  --drawing "$here/examples/grid-lf.dxf" --tries "$tries" "$@"
