#!/bin/sh
# Converts one batch file on several machines over ssh with GNU parallel, and prints the report
# one run of tessmend would print.
#
#   tools/parallel-ssh.sh [-a] HOSTS PARTS BATCHFILE REPORTS
#
# HOSTS is a --sshlogin list of GNU parallel (host1,host2 or user@host1,...), PARTS how many parts
# the batch is split into, REPORTS a folder that is empty or does not exist yet: part-I.report
# of each part and GNU parallel's joblog go there. Each host converts one part at a time, with
# all its cores; a part that fails is tried again on another host (--retries 3), and hosts that
# do not answer are left out (--filter-hosts). When every part has run, the reports are merged
# here. -a is tessmend's option (one extra face in every output).
#
# Run it in the folder the batch file's paths start from. That folder, BATCHFILE and REPORTS must
# be at the same path on every host (a shared file system), and TESSMEND_PARALLEL (default
# tessmend-parallel) must name the program on every host: on its PATH there, or by an absolute
# path. The ssh command is GNU parallel's: PARALLEL_SSH or --ssh in PARALLEL, with its other
# options.
#
# The exit status is 0 when every part ran and the merge took their reports, 1 when a part failed
# or the merge refused, 2 for wrong arguments; each failure prints a line on the error stream.
set -eu

me=parallel-ssh.sh
usage() {
  echo "usage: $me [-a] HOSTS PARTS BATCHFILE REPORTS" >&2
  exit 2
}

option=
if [ "${1:-}" = -a ]; then
  option=-a
  shift
fi
[ "$#" -eq 4 ] || usage
hosts=$1
parts=$2
batch=$3
reports=$4
program=${TESSMEND_PARALLEL:-tessmend-parallel}

case "$parts" in
  '' | *[!0-9]* | 0*) echo "$me: PARTS must be a whole number from 1 up, not '$parts'" >&2; exit 2 ;;
esac
[ -r "$batch" ] || { echo "$me: cannot read the batch file $batch" >&2; exit 2; }
# Old reports in the folder would be merged as if this run had written them.
if [ -e "$reports" ] && [ -n "$(ls -A "$reports")" ]; then
  echo "$me: $reports is not empty: give a new folder for the reports" >&2
  exit 2
fi
mkdir -p "$reports"

# The command runs in a shell on each host, so the names it holds are quoted for that shell.
quote() {
  printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"
}
command="$(quote "$program") --part {}/$parts $option $(quote "$batch") > $(quote "$reports")/part-{}.report"

# --jobs 1 is one part at a time on each host (the program uses the host's cores itself), so GNU
# parallel need not ask a host for its core count. --halt soon,fail=1 starts no new part once a
# part has failed on every try, since the merge would refuse its reports anyway.
status=0
seq 1 "$parts" | parallel --sshlogin "$hosts" --workdir "$(pwd)" --jobs 1 --retries 3 \
  --filter-hosts --halt soon,fail=1 --joblog "$reports/joblog" "$command" || status=$?
if [ "$status" -ne 0 ]; then
  echo "$me: not every part ran to its end (GNU parallel exited with $status): see $reports/joblog" >&2
  exit 1
fi

set --
i=1
while [ "$i" -le "$parts" ]; do
  set -- "$@" "$reports/part-$i.report"
  i=$((i + 1))
done
"$program" --merge "$batch" "$@" || { echo "$me: the merge refused the reports in $reports" >&2; exit 1; }
