#!/bin/sh
# Converts one batch file on several machines over ssh with GNU parallel, and prints the report
# one run of tessmend would print.
#
#   tools/parallel-ssh.sh [-a] [-k SECONDS] [-t SECONDS] HOSTS PARTS BATCHFILE REPORTS
#
# HOSTS is a --sshlogin list of GNU parallel (host1,host2 or user@host1,...), PARTS how many parts
# the batch is split into, REPORTS a folder that is empty or does not exist yet: part-I.report
# of each part and GNU parallel's joblog go there. Each host converts one part at a time, with
# all its cores; a part that fails is tried again on another host (--retries 3), and hosts that
# do not answer are left out (--filter-hosts). When every part has run, the reports are merged
# here. -a is tessmend's option (one extra face in every output).
#
# No host can hold the run for ever: ssh gives up a connection that has not answered for three
# times -k SECONDS (default 10; ServerAliveInterval and ServerAliveCountMax=3), and a login that
# takes longer than that (ConnectTimeout); -t SECONDS ends a try of a part that runs longer
# (GNU parallel's --timeout), and the part is then tried again elsewhere. Without -t a try may
# run as long as its part needs.
#
# Run it in the folder the batch file's paths start from. That folder, BATCHFILE and REPORTS must
# be at the same path on every host (a shared file system), and TESSMEND_PARALLEL (default
# tessmend-parallel) must name the program on every host: on its PATH there, or by an absolute
# path. The ssh command is PARALLEL_SSH (default ssh) with its options; more options of GNU
# parallel go in PARALLEL.
#
# The exit status is 0 when every part ran and the merge took their reports, 1 when a part failed
# or the merge refused, 2 for wrong arguments; each failure prints a line on the error stream,
# and each part that did not run to its end is named on a line of its own.
set -eu

me=parallel-ssh.sh
usage() {
  echo "usage: $me [-a] [-k SECONDS] [-t SECONDS] HOSTS PARTS BATCHFILE REPORTS" >&2
  exit 2
}
# whole_number WHAT VALUE: refuses VALUE unless it is a whole number from 1 up.
whole_number() {
  case "$2" in
    '' | *[!0-9]* | 0*) echo "$me: $1 must be a whole number from 1 up, not '$2'" >&2; exit 2 ;;
  esac
}

option=
alive=10
limit=
while getopts ak:t: flag; do
  case "$flag" in
    a) option=-a ;;
    k) whole_number "-k" "$OPTARG"; alive=$OPTARG ;;
    t) whole_number "-t" "$OPTARG"; limit=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ "$#" -eq 4 ] || usage
hosts=$1
parts=$2
batch=$3
reports=$4
program=${TESSMEND_PARALLEL:-tessmend-parallel}

whole_number PARTS "$parts"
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

# ssh's first value of an option wins, so the keep-alive goes after the caller's ssh options:
# theirs stand where they set one.
ssh_command="${PARALLEL_SSH:-ssh} -o ServerAliveInterval=$alive -o ServerAliveCountMax=3 -o ConnectTimeout=$((alive * 3))"

# --jobs 1 is one part at a time on each host (the program uses the host's cores itself), so GNU
# parallel need not ask a host for its core count. --halt soon,fail=1 starts no new part once a
# part has failed on every try, since the merge would refuse its reports anyway.
status=0
seq 1 "$parts" | parallel --ssh "$ssh_command" --sshlogin "$hosts" --workdir "$(pwd)" --jobs 1 \
  --retries 3 ${limit:+--timeout "$limit"} --filter-hosts --halt soon,fail=1 \
  --joblog "$reports/joblog" "$command" || status=$?
if [ "$status" -ne 0 ]; then
  # The joblog holds the last try of every part that started: name the parts whose last try
  # failed, and those that never started.
  awk -v me="$me" -v parts="$parts" -v joblog="$reports/joblog" -F '\t' '
    NR > 1 && $1 ~ /^[0-9]+$/ {
      seen[$1] = 1
      if ($7 != 0 || $8 != 0) {
        how = $8 != 0 ? "signal " $8 : "exit " $7
        if ($7 == -1 && $8 == 15) how = "ended after the time limit"
        printf "%s: part %d failed on every try, the last on %s (%s): see %s\n", me, $1, $2, how, joblog
      }
    }
    END { for (i = 1; i <= parts; i++) if (!(i in seen)) printf "%s: part %d did not run\n", me, i }
  ' "$reports/joblog" >&2 || true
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
