#!/bin/bash
# Converts one batch file on several machines over ssh with GNU parallel, and prints the report
# one run of tessmend would print.
#
#   tools/parallel-ssh.sh [-a] [-o OPTION]... [-k SECONDS] [-t SECONDS] [-r TRIES] HOSTS PARTS BATCHFILE REPORTS
#   tools/parallel-ssh.sh --follow REPORTS
#   tools/parallel-ssh.sh --cancel REPORTS
#
# HOSTS is a --sshlogin list of GNU parallel (host1,host2 or user@host1,...), PARTS how many parts
# the batch is split into, REPORTS a folder that is empty or does not exist yet: part-I.report
# of each part, GNU parallel's joblog and merged.report go there, and REPORTS/run holds what the
# run is (the processes of this machine that run it, each part's fence, its outcome). Each host
# converts one part at a time, with all its cores; a part that fails is tried again on another
# host, up to -r TRIES times (default 3: GNU parallel's --retries), and hosts that do not answer are left
# out (--filter-hosts). When every part has run, the reports are merged here. -a is tessmend's
# option (one extra face in every output); each -o OPTION is one of tessmend-parallel's own
# options for every part (-o --read=codes, -o -j8).
#
# No host can hold the run for ever: ssh gives up a connection that has not answered for three
# times -k SECONDS (default 10; ServerAliveInterval and ServerAliveCountMax=3), and a login that
# takes longer than that (ConnectTimeout); -t SECONDS (default 3600) ends a try of a part that
# runs longer (GNU parallel's --timeout), and the part is then tried again elsewhere.
#
# Tries. Each try of a part takes the part's fence, REPORTS/run/part-I.fence, with the next try
# number, and writes only while the fence holds its number (tessmend-parallel --fence): a try
# that GNU parallel gave up on, whose host still runs it, writes nothing more once a later try
# has started. When the run ends, every fence is closed, so that no try that may still run on a
# host writes any more, and the script says so.
#
# Run it in the folder the batch file's paths start from. That folder, BATCHFILE and REPORTS must
# be at the same path on every host (a shared file system), and TESSMEND_PARALLEL (default
# tessmend-parallel) must name the program on every host: on its PATH there, or by an absolute
# path; words after the program's name in it are options for every part, as -o gives them. The
# ssh command is PARALLEL_SSH (default ssh) with its options; more options of GNU parallel go in
# PARALLEL.
#
# --follow REPORTS waits for the run whose reports go to REPORTS, on the machine that started it,
# and ends as the script that started it would have ended, merging the reports itself where that
# script was killed. --cancel REPORTS closes the fences of that run, ends its GNU parallel (which
# ends the tries it runs) and the script, and waits until they have ended.
#
# The exit status is 0 when every part ran and the merge took their reports (for --cancel, when
# the run is cancelled), 1 when a part failed or the merge refused, 2 for wrong arguments; each
# failure prints a line on the error stream, and each part that did not run to its end is named
# on a line of its own. Ended by SIGINT, SIGTERM or SIGHUP, the script cancels the run.
set -eu

me=$(basename "$0")
usage() {
  echo "usage: $me [-a] [-o OPTION]... [-k SECONDS] [-t SECONDS] [-r TRIES] HOSTS PARTS BATCHFILE REPORTS" >&2
  echo "       $me --follow REPORTS | --cancel REPORTS" >&2
  exit 2
}
# whole_number WHAT VALUE: refuses VALUE unless it is a whole number from 1 up.
whole_number() {
  case "$2" in
    '' | *[!0-9]* | 0*) echo "$me: $1 must be a whole number from 1 up, not '$2'" >&2; exit 2 ;;
  esac
}
# The command runs in a shell on each host, so the names it holds are quoted for that shell.
quote() {
  printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"
}

# close_fences: no try of the run may write from now on, on whatever host it still runs.
close_fences() {
  local i=1
  while [ "$i" -le "$parts" ]; do
    printf 'closed\n' >"$run/part-$i.fence.closing" && mv -f "$run/part-$i.fence.closing" "$run/part-$i.fence"
    i=$((i + 1))
  done
  echo "$me: every try of the run has ended or is fenced: none writes any more" >&2
}

# running PIDFILE WORD: whether the process noted in PIDFILE still runs here with WORD in its
# command line (a process number may be taken again by another process).
running() {
  local pid
  pid=$(cat "$1" 2>/dev/null) || return 1
  [ -n "$pid" ] && ps -p "$pid" -o args= 2>/dev/null | grep -q -F -- "$2"
}

# cancel_run: ends GNU parallel, which ends the tries it runs, after closing the fences.
cancel_run() {
  local tries=0
  close_fences
  if running "$run/parallel.pid" "$reports/joblog"; then
    kill -TERM "$(cat "$run/parallel.pid")" 2>/dev/null || true
    # GNU parallel ends its jobs, TERM and at last KILL, within about 0.4 s.
    while running "$run/parallel.pid" "$reports/joblog" && [ "$tries" -lt 100 ]; do
      sleep 0.1
      tries=$((tries + 1))
    done
  fi
}

# name_failures: the joblog holds the last try of every part that started: names the parts
# whose last try failed, and those that never started.
name_failures() {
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
}

# every_part_ran: whether the joblog shows every part's last try ended with status 0.
every_part_ran() {
  awk -v parts="$parts" -F '\t' '
    NR > 1 && $1 ~ /^[0-9]+$/ { ok[$1] = ($7 == 0 && $8 == 0) }
    END { for (i = 1; i <= parts; i++) if (!ok[i]) exit 1 }
  ' "$reports/joblog" 2>/dev/null
}

# finish STATUS: ends the run once GNU parallel has ended with STATUS: the merge, or the parts
# that did not run to their end named. The outcome is noted in REPORTS/run/status for --follow.
finish() {
  local status=$1 i
  close_fences
  if [ "$status" -ne 0 ]; then
    name_failures
    echo "$me: not every part ran to its end (GNU parallel exited with $status): see $reports/joblog" >&2
    echo 1 >"$run/status"
    exit 1
  fi
  set --
  i=1
  while [ "$i" -le "$parts" ]; do
    set -- "$@" "$reports/part-$i.report"
    i=$((i + 1))
  done
  if ! "$program" --merge "$batch" "$@" >"$reports/merged.report"; then
    echo "$me: the merge refused the reports in $reports" >&2
    echo 1 >"$run/status"
    exit 1
  fi
  cat "$reports/merged.report"
  echo 0 >"$run/status"
  exit 0
}

# load_run REPORTS: the run whose reports go to REPORTS, as its script noted it.
load_run() {
  reports=$1
  run=$reports/run
  if [ ! -s "$run/recipe" ]; then
    echo "$me: $reports holds no run of $me (no $run/recipe)" >&2
    exit 2
  fi
  read -r host pid parts <"$run/recipe"
  batch=$(cat "$run/batch")
  program=$(cat "$run/program")
  if [ "$host" != "$(hostname)" ]; then
    echo "$me: the run in $reports was started on $host: follow or cancel it there" >&2
    exit 2
  fi
}

# follow: waits for the script of the run, or where it was killed for its GNU parallel, then
# ends the run as the script would.
follow() {
  while running "$run/recipe.pid" parallel-ssh; do sleep 0.5; done
  if [ -s "$run/status" ]; then
    status=$(cat "$run/status")
    [ "$status" -ne 0 ] || cat "$reports/merged.report"
    exit "$status"
  fi
  echo "$me: the script of the run in $reports has ended before the run: following its GNU parallel" >&2
  while running "$run/parallel.pid" "$reports/joblog"; do sleep 0.5; done
  if every_part_ran; then finish 0; else finish 1; fi
}

case "${1:-}" in
  --follow | --cancel)
    [ "$#" -eq 2 ] || usage
    load_run "$2"
    [ "$1" = --cancel ] || follow
    if running "$run/recipe.pid" parallel-ssh; then kill -TERM "$pid" 2>/dev/null || true; fi
    cancel_run
    while running "$run/recipe.pid" parallel-ssh; do sleep 0.1; done
    [ -s "$run/status" ] || echo 1 >"$run/status"
    echo "$me: the run in $reports is cancelled" >&2
    exit 0 ;;
esac

option=
part_options=()
alive=10
limit=3600
tries=3
while getopts ao:k:t:r: flag; do
  case "$flag" in
    a) option=-a ;;
    o) part_options+=("$OPTARG") ;;
    k) whole_number "-k" "$OPTARG"; alive=$OPTARG ;;
    t) whole_number "-t" "$OPTARG"; limit=$OPTARG ;;
    r) whole_number "-r" "$OPTARG"; tries=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ "$#" -eq 4 ] || usage
hosts=$1
parts=$2
batch=$3
reports=$4
# The program's name, and options for every part after it.
read -r -a program_words <<<"${TESSMEND_PARALLEL:-tessmend-parallel}"
[ "${#program_words[@]}" -gt 0 ] || program_words=(tessmend-parallel)
program=${program_words[0]}
part_options=("${program_words[@]:1}" "${part_options[@]}")

whole_number PARTS "$parts"
[ -r "$batch" ] || { echo "$me: cannot read the batch file $batch" >&2; exit 2; }
# Old reports in the folder would be merged as if this run had written them.
if [ -e "$reports" ] && [ -n "$(ls -A "$reports")" ]; then
  echo "$me: $reports is not empty: give a new folder for the reports" >&2
  exit 2
fi
mkdir -p "$reports/run"
run=$reports/run
printf '%s %s %s\n' "$(hostname)" "$$" "$parts" >"$run/recipe"
echo "$$" >"$run/recipe.pid"
printf '%s\n' "$batch" >"$run/batch"
printf '%s\n' "$program" >"$run/program"
seq 1 "$parts" >"$run/parts"

words=
for value in "${part_options[@]}" ${option:+"$option"}; do
  words="$words $(quote "$value")"
done
# Each try of a part takes its fence with the next number, then converts while it holds it. The
# tries of one part follow one another, so no two take the fence at once.
r=$(quote "$reports")
cat >"$run/try.sh" <<EOF
#!/bin/sh
# One try of a part of a run of $me with its reports in $reports: try.sh --part I/K.
part=\${2%/*}
fence=$r/run/part-\$part.fence
last=\$(cat "\$fence" 2>/dev/null) || last=0
case "\$last" in
  closed) echo "$me: part \$part: the run has ended, this try does not start" >&2; exit 3 ;;
  '' | *[!0-9]*) last=0 ;;
esac
try=\$((last + 1))
printf '%s\n' "\$try" >"\$fence.\$try" && mv -f "\$fence.\$try" "\$fence" ||
  { echo "$me: part \$part, try \$try cannot take its fence \$fence" >&2; exit 1; }
exec $(quote "$program") --fence="\$fence:\$try" --part "\$2"$words $(quote "$batch") >$r/part-"\$part".report
EOF
command="sh $(quote "$run/try.sh") --part {}/$parts"

# ssh's first value of an option wins, so the keep-alive goes after the caller's ssh options:
# theirs stand where they set one.
ssh_command="${PARALLEL_SSH:-ssh} -o ServerAliveInterval=$alive -o ServerAliveCountMax=3 -o ConnectTimeout=$((alive * 3))"

trap 'trap - INT TERM HUP; echo "$me: stopped: the run is cancelled" >&2; cancel_run; echo 1 >"$run/status"; exit 1' INT TERM HUP
echo "$me: follow the run with '$me --follow $reports', cancel it with '$me --cancel $reports'" >&2

# --jobs 1 is one part at a time on each host (the program uses the host's cores itself), so GNU
# parallel need not ask a host for its core count. --halt soon,fail=1 starts no new part once a
# part has failed on every try, since the merge would refuse its reports anyway. It runs in the
# background, noted in REPORTS/run, so that --follow and --cancel find it once this script is
# gone.
status=0
parallel --ssh "$ssh_command" --sshlogin "$hosts" --workdir "$(pwd)" --jobs 1 \
  --retries $tries ${limit:+--timeout "$limit"} --filter-hosts --halt soon,fail=1 \
  --joblog "$reports/joblog" "$command" <"$run/parts" &
echo "$!" >"$run/parallel.pid"
wait "$!" || status=$?
if [ "$status" -ne 0 ]; then finish "$status"; fi
finish 0
