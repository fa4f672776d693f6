#!/usr/bin/env bash
# Runs tools/slurm-batch.sh on a Slurm cluster that the test starts itself and stops at its end:
# munged, slurmctld on a host "head", slurmd on node1 to node3, each host with its own hostname
# and address (network and UTS namespaces joined by a bridge; files are shared, as on a shared
# file system). The job array of parts and the merge job must give the files and the report of
# one tessmend run on a copy of the same folder, each task converting with its CPUs; a node
# killed in the middle of a task or of the merge must have it requeued and run again from a
# clean report; a part requeued after it converted must end in one run's result or a refusal
# naming a part; a failed part, a cancelled merge and a cancelled array must leave no task
# running and name each part that did not finish.
#
#   slurm_test.sh TESSMEND TESSMEND_PARALLEL EXAMPLES_DIR TOOLS_DIR [tries]
#
# With "tries", the cases of slurm_tries.sh run on the same cluster instead: tries that cannot
# overlap, the options a user gives, and runs followed and cancelled after the script was killed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
tessmend=$1
program=$2
examples=$3
tools=$4
cases=${5:-recipe}

[ "$(uname -s)" = Linux ] || skip "the engine tests run on Linux"
need_program munged mungekey munge slurmctld slurmd slurmstepd sbatch scontrol sinfo squeue scancel
# slurmd starts every job as its owner, which only root may do.
[ "$(id -u)" -eq 0 ] || skip "slurmd must run as root"
[ -x "$program" ] || skip "$program is not built"
net_available || skip "hosts of their own need unshare, nsenter and ip with bridges"

work=$(mktemp -d)
munged_pid=
cluster=
cleanup() {
  # Jobs first, while the controller still runs, then the hosts with their daemons, munged last:
  # the daemons need it to talk to each other until the end.
  if [ -n "$cluster" ]; then
    on_host head timeout 5 scancel --quiet --user="$(id -un)" 2>/dev/null || true
    local tries=0
    while [ -n "$(on_host head timeout 5 squeue -h -o %i 2>/dev/null)" ] && [ "$tries" -lt 100 ]; do
      sleep 0.1
      tries=$((tries + 1))
    done
  fi
  net_teardown
  [ -z "$munged_pid" ] || stop_pid "$munged_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

show_logs() {
  tail -n 20 "$work"/*.err "$work"/*.log >&2 2>/dev/null || true
}

mkdir -m 700 "$work/munge"
mkdir "$work/state" "$work/spool"
: >"$work/plugstack.conf"
mungekey --create --keyfile="$work/munge/munge.key"
# munged refuses to run as root unless forced; its checks of the folder's modes stay. Its socket
# is a file, which every host reaches.
munged --foreground --force --socket="$work/munge/munge.socket" --key-file="$work/munge/munge.key" \
  --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/munged.seed" \
  2>"$work/munge/munged.log" &
munged_pid=$!
wait_until 10 "munged" munge --socket="$work/munge/munge.socket" --no-input ||
  { cat "$work/munge/munged.log" >&2; exit 1; }

sed -e "s|@WORK@|$work|g" -e "s|@NET@|$net_prefix|g" "$here/slurm.conf.in" >"$work/slurm.conf"
export SLURM_CONF=$work/slurm.conf
net_host head 10
for i in 1 2 3; do
  net_host "node$i" "1$i"
done
cluster=up
on_host head slurmctld -D 2>"$work/slurmctld.err" &
for i in 1 2 3; do
  on_host "node$i" slurmd -D 2>"$work/slurmd-node$i.err" &
done
nodes_idle() { [ "$(on_host head sinfo -h -o %t 2>/dev/null)" = idle ]; }
wait_until 30 "the nodes to register as idle" nodes_idle || { show_logs; exit 1; }

# wrapper NAME BODY: writes the program stand-in NAME, which notes each start of a part (node,
# part, the CPUs of the task, the program's arguments), runs the shell code BODY with $part set
# to its part's number, then the program unless BODY ended it. The merge runs the program as it
# is. Every process of a part carries TESSMEND_TEST_PART_OF in its environment, so that the test
# can tell whether one still runs.
wrapper() {
  cat >"$work/$1" <<EOF
#!/bin/sh
part=\$(printf '%s\n' "\$*" | sed -n 's|.*--part \([0-9]*\)/.*|\1|p')
[ -n "\$part" ] || exec '$program' "\$@"
export TESSMEND_TEST_PART_OF='$work'
echo "\$(hostname) \$part \${SLURM_CPUS_PER_TASK:-none} \$*" >>'$work/$1.started'
$2
exec '$program' "\$@"
EOF
  chmod +x "$work/$1"
}

# run NAME PROGRAM PARTS [SBATCH_OPTION...]: runs the recipe on the head host in folder NAME,
# bounded to 120 s, with the reports in NAME-reports, its output in NAME.out and NAME.err; sets
# status to its exit status.
run() {
  local name=$1 stand_in=$2 parts=$3
  shift 3
  status=0
  (cd "$work/$name" && on_host head env TESSMEND_PARALLEL="$work/$stand_in" timeout 120 \
    "$tools/slurm-batch.sh" "$parts" batch.txt "$work/$name-reports" "$@") \
    >"$work/$name.out" 2>"$work/$name.err" || status=$?
}

# no_job_left WHAT: fails unless the cluster runs no job and no part's program runs anywhere.
no_job_left() {
  local left
  left=$(on_host head squeue -h -o '%i %T')
  [ -z "$left" ] || fail "$1 left jobs in the queue: $left"
  local pid
  for pid in $(part_pids); do
    fail "$1 left a part running: $(tr '\0' ' ' <"/proc/$pid/cmdline")"
  done
}

if [ "$cases" = tries ]; then
  . "$here/slurm_tries.sh"
  exit 0
fi

# 1. Four parts on three nodes of 2 CPUs, a task on each CPU pair: two waves.
fresh plain
wrapper noted ''
start=$(date +%s.%N)
run plain noted 4 --cpus-per-task=2
end=$(date +%s.%N)
[ "$status" -eq 0 ] || { cat "$work/plain.err" "$work/plain-reports/"*.err >&2; show_logs; fail "slurm-batch.sh exited with $status"; }
cmp "$work/plain.out" "$work/plain-reports/merged.report" || fail "the printed report is not the merge job's"
compare_with_one_run "$tessmend" "$work/plain" "$work/plain-single" "$work/plain.out"
# Each task converts with the 2 CPUs Slurm gave it, not with every core of its node.
if awk '$3 != 2 || $0 !~ / -j 2 / { bad = 1 } END { exit !bad }' "$work/noted.started"; then
  cat "$work/noted.started" >&2
  fail "a task did not convert with the CPUs of its task"
fi
[ "$(awk '{ print $1 }' "$work/noted.started" | sort -u | wc -l)" -ge 2 ] ||
  fail "the parts all ran on one node"
echo "4 parts on 3 nodes: submit to merged report in $(awk "BEGIN { print $end - $start }") s"

# 2. The node running part 2 dies after the part has printed a line, and then the node running
# the merge: once Slurm has given each node up, its job must be requeued and run again
# elsewhere, its report from its start.
fresh dies
wrapper dies-once 'if [ "$part" = 2 ] && mkdir "'"$work"'/dies-2" 2>/dev/null; then
  echo "half a report"; hostname >"'"$work"'/dies-2/node"; sleep 300; exit 1
fi'
# The merge's stand-in: its first try prints a line and waits to be killed.
cat >"$work/merge-dies-once" <<EOF
#!/bin/sh
case " \$* " in
  *" --merge "*)
    if mkdir '$work/dies-merge' 2>/dev/null; then
      echo "half a merged report"; hostname >'$work/dies-merge/node'; sleep 300; exit 1
    fi ;;
esac
exec '$work/dies-once' "\$@"
EOF
chmod +x "$work/merge-dies-once"
(run dies merge-dies-once 4 --cpus-per-task=2; echo "$status" >"$work/dies.status") &
recipe=$!
wait_until 60 "part 2 to start" test -s "$work/dies-2/node" || fail "part 2 never started"
node=$(cat "$work/dies-2/node")
kill_host "$node"
killed_at=$(date +%s.%N)
wait_until 90 "the merge to start" test -s "$work/dies-merge/node" || { show_logs; fail "the merge never started"; }
merge_node=$(cat "$work/dies-merge/node")
merge_started=$(date +%s.%N)
kill_host "$merge_node"
wait "$recipe" || true
end=$(date +%s.%N)
status=$(cat "$work/dies.status")
[ "$status" -eq 0 ] || { cat "$work/dies.err" "$work/dies-reports/"*.err >&2; show_logs; fail "with $node killed, slurm-batch.sh exited with $status"; }
compare_with_one_run "$tessmend" "$work/dies" "$work/dies-single" "$work/dies.out"
echo "$node killed in part 2, $merge_node in the merge: each requeued, the merge started" \
  "$(awk "BEGIN { print $merge_started - $killed_at }") s after the first kill, its report" \
  "$(awk "BEGIN { print $end - $merge_started }") s after the second"
# The nodes come back for the rest of the test.
for name in "$node" "$merge_node"; do
  on_host "$name" slurmd -D 2>>"$work/slurmd-$name.err" &
done
wait_until 30 "the nodes to register as idle" nodes_idle || { show_logs; exit 1; }

# 2b. The node of the part that holds a pair writing over an earlier pair's input dies after the
# part converted every pair: the requeued task reads what its first try wrote. The recipe must
# end in one run's result or fail naming a part, never give a different result.
held=$(grep -l 'again/in-16.dxf' "$work/plain-reports/"part-*.report | sed 's|.*/part-\([0-9]*\)\.report|\1|')
[ -n "$held" ] || fail "no part holds the pair that writes over an earlier pair's input"
fresh again
wrapper converts-then-dies 'if [ "$part" = '"$held"' ] && mkdir "'"$work"'/again-dies" 2>/dev/null; then
  "'"$program"'" "$@"; hostname >"'"$work"'/again-dies/node"; sleep 300; exit 1
fi'
(run again converts-then-dies 4 --cpus-per-task=2; echo "$status" >"$work/again.status") &
recipe=$!
wait_until 60 "part $held to convert" test -s "$work/again-dies/node" || fail "part $held never converted"
node=$(cat "$work/again-dies/node")
kill_host "$node"
wait "$recipe" || true
status=$(cat "$work/again.status")
one_run_or_refusal "$tessmend" "$status" "$work/again" "$work/again.out" "$work/again.err" \
  "part $held requeued after it converted"
on_host "$node" slurmd -D 2>>"$work/slurmd-$node.err" &
wait_until 30 "the nodes to register as idle" nodes_idle || { show_logs; exit 1; }
no_job_left "a part requeued after it converted"

# 3. While the other parts run, part 2 fails: every task is cancelled, running ones too, before
# the script ends, and each part is named.
fresh broken
wrapper fails-2 'if [ "$part" = 2 ]; then echo "broken: cannot read the batch file" >&2; exit 2; fi
sleep 300; exit 1'
run broken fails-2 4 --cpus-per-task=2
[ "$status" -eq 1 ] || { cat "$work/broken.err" >&2; fail "a failed part gave status $status, not 1"; }
[ ! -s "$work/broken.out" ] || fail "a report was printed although part 2 failed"
no_job_left "a failed part"
grep -q '^slurm-batch.sh: part 2 ended FAILED (exit 2:0): see ' "$work/broken.err" ||
  { cat "$work/broken.err" >&2; fail "the failed part is not named"; }
for part in 1 3 4; do
  grep -qx "slurm-batch.sh: part $part did not finish: it was cancelled" "$work/broken.err" ||
    { cat "$work/broken.err" >&2; fail "part $part, cancelled, is not named"; }
done
grep -q '^slurm-batch.sh: not every part ran to its end: the merge job [0-9]* is cancelled$' \
  "$work/broken.err" || { cat "$work/broken.err" >&2; fail "the failure is not told"; }

# cancel_while_running NAME WHAT: runs the recipe in folder NAME with parts that run for long,
# cancels the job named WHAT (tessmend-merge or tessmend-part) once a part runs, and waits for
# the recipe.
wrapper slow 'sleep 300; exit 1'
cancel_while_running() {
  local name=$1 what=$2 recipe job
  fresh "$name"
  : >"$work/slow.started"
  (run "$name" slow 4 --cpus-per-task=2; echo "$status" >"$work/$name.status") &
  recipe=$!
  wait_until 60 "a part to start" test -s "$work/slow.started" || fail "no part started"
  job=$(on_host head squeue -h -n "$what" -o %F | head -n 1)
  [ -n "$job" ] || fail "no job $what in the queue"
  on_host head scancel "$job"
  wait "$recipe" || true
  status=$(cat "$work/$name.status")
  [ "$status" -eq 1 ] || { cat "$work/$name.err" >&2; fail "cancelling $what gave status $status, not 1"; }
  [ ! -s "$work/$name.out" ] || fail "a report was printed although $what was cancelled"
  no_job_left "cancelling $what"
  cancelled_job=$job
}

# 4. The merge job is cancelled while the parts run: it is told as cancelled, and the parts are
# cancelled with it.
cancel_while_running merge-cancelled tessmend-merge
grep -qx "slurm-batch.sh: the merge job $cancelled_job was cancelled: the array [0-9]* is cancelled with it" \
  "$work/merge-cancelled.err" || { cat "$work/merge-cancelled.err" >&2; fail "the cancelled merge is not told"; }

# 5. The array is cancelled while its parts run: each part is named, the merge is cancelled.
cancel_while_running array-cancelled tessmend-part
for part in 1 2 3 4; do
  grep -qx "slurm-batch.sh: part $part did not finish: it was cancelled" "$work/array-cancelled.err" ||
    { cat "$work/array-cancelled.err" >&2; fail "part $part of the cancelled array is not named"; }
done
grep -q '^slurm-batch.sh: not every part ran to its end: the merge job [0-9]* is cancelled$' \
  "$work/array-cancelled.err" || { cat "$work/array-cancelled.err" >&2; fail "the cancelled array is not told"; }
# 6. The script is killed once it has submitted, and part 2 fails: the merge must not wait for
# ever in the queue.
fresh orphan
# The stand-in of part 2 fails only once the script is gone, so that the script cannot see it first.
wrapper fails-2-alone 'if [ "$part" = 2 ]; then
  i=0; while [ ! -e "'"$work"'/orphan-alone" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done
  echo "broken: cannot read the batch file" >&2; exit 2
fi'
(run orphan fails-2-alone 4) &
recipe=$!
wait_until 30 "the submission" grep -q 'merges their reports' "$work/orphan.err" || fail "nothing was submitted"
kill_recipe slurm-batch.sh orphan
wait "$recipe" || true
[ ! -s "$work/orphan.out" ] && ! grep -q 'not every part' "$work/orphan.err" ||
  fail "the script ended by itself, not killed"
touch "$work/orphan-alone"
queue_empty() { [ -z "$(on_host head squeue -h -o %i)" ]; }
wait_until 30 "the queue to empty without the script" queue_empty ||
  fail "without the script, jobs stay in the queue: $(on_host head squeue -h -o '%i %T %r')"

echo "slurm-batch.sh gives one run's files and report; node deaths, failed parts and cancellations leave no task running"
