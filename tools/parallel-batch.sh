#!/bin/sh
# Runs one large batch file as several tessmend processes at once.
#
#   tools/parallel-batch.sh BATCHFILE [JOBS] [PAIRS_PER_CHUNK]
#
# The batch file is split into chunks of whole pairs (an even number of lines, so no pair is cut
# in two), JOBS chunks run at a time (default: one per core), and each chunk's report is kept in
# its own file; the reports are printed in batch order at the end. The output files are the
# same as one run over the whole batch would write. Set TESSMEND to the program to run (default:
# tessmend on PATH). Paths in the batch file are taken relative to the current folder, as usual.
set -eu
batch=$1
jobs=${2:-$(nproc 2>/dev/null || echo 2)}
pairs=${3:-100}
tessmend=${TESSMEND:-tessmend}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
split -l $((pairs * 2)) -a 6 "$batch" "$work/chunk."
ls "$work"/chunk.* | TESSMEND="$tessmend" xargs -P "$jobs" -I{} sh -c '"$TESSMEND" "$1" > "$1.report"' sh {}
cat "$work"/chunk.*.report
