#!/bin/sh
# Converts one batch file on a Slurm cluster: a job array converts its parts, a job that depends
# on the whole array merges their reports, and the report one run of tessmend would print is
# printed here once the merge has run.
#
#   tools/slurm-batch.sh [-a] PARTS BATCHFILE REPORTS [SBATCH_OPTION...]
#
# PARTS is how many parts the batch is split into, one array task each; REPORTS a folder that is
# empty or does not exist yet, where task I writes part-I.report (its standard output) and
# part-I.err (its error stream), and the merge job merged.report and merge.err. The
# SBATCH_OPTIONs go to both submissions (--partition, --time, --cpus-per-task, ...); a task
# converts with as many threads as it has CPUs (--cpus-per-task, default 1). -a is tessmend's
# option (one extra face in every output).
#
# Run it in the folder the batch file's paths start from. That folder, BATCHFILE and REPORTS must
# be at the same path on every node (a shared file system), and TESSMEND_PARALLEL (default
# tessmend-parallel) must name the program on every node: on its PATH there, or by an absolute
# path.
#
# The exit status is 0 when every part ran and the merge took their reports, 1 when a part failed,
# the merge refused or a job was cancelled, 2 for wrong arguments or a refused submission; each
# failure prints a line on the error stream. On any failure every task of the array and the merge
# are cancelled, running ones too, the script waits until they have ended, and each part that
# did not finish is named on a line of its own.
set -eu

me=slurm-batch.sh
usage() {
  echo "usage: $me [-a] PARTS BATCHFILE REPORTS [SBATCH_OPTION...]" >&2
  exit 2
}

option=
if [ "${1:-}" = -a ]; then
  option=-a
  shift
fi
[ "$#" -ge 3 ] || usage
parts=$1
batch=$2
reports=$3
shift 3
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

# The jobs' commands run in a shell on the nodes, so the names they hold are quoted for it.
quote() {
  printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"
}
p=$(quote "$program")
b=$(quote "$batch")
r=$(quote "$reports")

# --requeue: a task that a node failure or a preemption stops starts again from the beginning,
# and --open-mode=truncate makes its report start again too, whatever the cluster's JobFileAppend.
array=$(sbatch --parsable --job-name=tessmend-part --array="1-$parts" --chdir="$(pwd)" \
  --output="$reports/part-%a.report" --error="$reports/part-%a.err" --open-mode=truncate \
  --requeue "$@" \
  --wrap="exec $p -j \"\${SLURM_CPUS_PER_TASK:-1}\" --part \"\$SLURM_ARRAY_TASK_ID/$parts\" $option $b") ||
  { echo "$me: sbatch refused the array of parts" >&2; exit 2; }
array=${array%%;*}

# afterok: the merge starts only when every task has ended with status 0; when one cannot, the
# merge is cancelled (--kill-on-invalid-dep) rather than left pending for ever, even when this
# script no longer runs. The merge is requeued as the tasks are, its report started again.
merge=$(sbatch --parsable --job-name=tessmend-merge --dependency="afterok:$array" \
  --kill-on-invalid-dep=yes --chdir="$(pwd)" --output="$reports/merged.report" \
  --error="$reports/merge.err" --open-mode=truncate --requeue "$@" \
  --wrap="set --; i=1; while [ \$i -le $parts ]; do set -- \"\$@\" $r/part-\$i.report; i=\$((i + 1)); done
exec $p --merge $b \"\$@\"") ||
  { scancel "$array" || true; echo "$me: sbatch refused the merge job; the array $array is cancelled" >&2; exit 2; }
merge=${merge%%;*}
echo "$me: array $array converts $parts parts, job $merge merges their reports into $reports/merged.report" >&2

# scontrol keeps an ended job for MinJobAge (300 s by default), well beyond the longest pause here.
# field_of JOB FIELD: the value of FIELD in the first record of JOB, empty when it is unknown.
field_of() {
  scontrol show job -o "$1" 2>/dev/null | sed -n "s/.* $2=\([^ ]*\).*/\1/p" | head -n 1
}
# tasks_of ARRAY: a line "TASK STATE EXIT" for every task of ARRAY; tasks that never started are
# kept in one record of a range ("3-5", "3,5", "3-5%2") until then, each named here.
tasks_of() {
  scontrol show job -o "$1" 2>/dev/null | awk '{
    task = ""; state = ""; code = ""
    for (i = 1; i <= NF; i++) {
      if ($i ~ /^ArrayTaskId=/) task = substr($i, 13)
      else if ($i ~ /^JobState=/) state = substr($i, 10)
      else if ($i ~ /^ExitCode=/) code = substr($i, 10)
    }
    sub(/%.*/, "", task)
    n = split(task, ranges, ",")
    for (r = 1; r <= n; r++) {
      if (split(ranges[r], ends, "-") == 2) { for (t = ends[1]; t <= ends[2]; t++) print t, state, code }
      else if (ranges[r] != "") print ranges[r], state, code
    }
  }'
}
# ended_badly ARRAY: the tasks of ARRAY that ended otherwise than with status 0.
ended_badly() {
  tasks_of "$1" | awk '$2 !~ /^(PENDING|CONFIGURING|RUNNING|COMPLETING|COMPLETED|SUSPENDED|REQUEUED|REQUEUE_FED|REQUEUE_HOLD|RESIZING|SIGNALING|STAGE_OUT)$/'
}
pause=0.2
unanswered=0
while :; do
  state=$(field_of "$merge" JobState)
  case "$state" in
    COMPLETED) cat "$reports/merged.report"; exit 0 ;;
    PENDING | CONFIGURING | RUNNING | COMPLETING | SUSPENDED | REQUEUED | REQUEUE_FED | RESIZING | \
      SIGNALING | STAGE_OUT) unanswered=0 ;;
    # A busy controller may not answer at once; one that never does leaves the outcome unknown.
    '')
      unanswered=$((unanswered + 1))
      if [ "$unanswered" -ge 30 ]; then
        echo "$me: scontrol no longer knows job $merge: see $reports/merged.report and $reports/merge.err" >&2
        exit 1
      fi ;;
    *) break ;;
  esac
  # A task that failed makes the merge's dependency fail too, but not always at once.
  failed=$(ended_badly "$array")
  [ -z "$failed" ] || break
  sleep "$pause"
  # Soon at first, for a small batch, then every 2 s: light queries for slurmctld.
  case "$pause" in 0.2) pause=0.5 ;; 0.5) pause=1 ;; 1) pause=2 ;; esac
done

if [ "$state" = FAILED ]; then
  echo "$me: the merge refused the reports in $reports: $(cat "$reports/merge.err")" >&2
  exit 1
fi
failed=$(ended_badly "$array")
# Whatever went wrong, no task may go on writing its outputs once the script has ended: a rerun
# would race it. Every task is cancelled, running ones too, and the script waits until each has
# ended; a task on a node that stopped answering ends only when Slurm gives the node up
# (SlurmdTimeout, 300 s by default).
scancel "$array" "$merge" 2>/dev/null || true
limit=360
waited=0
while :; do
  if left=$(squeue -h -r -j "$array" -o %K 2>/dev/null) && [ -z "$left" ]; then
    break
  fi
  if [ "$waited" -ge "$limit" ]; then
    echo "$me: parts $(echo $left) of array $array have not ended $limit s after they were cancelled: wait until squeue no longer shows them before a rerun" >&2
    exit 1
  fi
  sleep 1
  waited=$((waited + 1))
done
tasks_of "$array" | sort -n | while read -r task task_state code; do
  case "$task_state" in
    COMPLETED) ;;
    CANCELLED) echo "$me: part $task did not finish: it was cancelled" >&2 ;;
    *) echo "$me: part $task ended $task_state (exit $code): see $reports/part-$task.err" >&2 ;;
  esac
done
if [ -n "$failed" ]; then
  echo "$me: not every part ran to its end: the merge job $merge is cancelled" >&2
elif [ "$state" = CANCELLED ]; then
  echo "$me: the merge job $merge was cancelled: the array $array is cancelled with it" >&2
else
  echo "$me: the merge job $merge ended $state: the array $array is cancelled" >&2
fi
exit 1
