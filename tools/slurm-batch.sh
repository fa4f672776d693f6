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
# The exit status is 0 when every part ran and the merge took their reports, 1 when a part failed
# or the merge refused, 2 for wrong arguments or a refused submission; each failure prints a line
# on the error stream.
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
# merge is cancelled (--kill-on-invalid-dep) rather than left pending for ever.
merge=$(sbatch --parsable --job-name=tessmend-merge --dependency="afterok:$array" \
  --kill-on-invalid-dep=yes --chdir="$(pwd)" --output="$reports/merged.report" \
  --error="$reports/merge.err" --open-mode=truncate "$@" \
  --wrap="set --; i=1; while [ \$i -le $parts ]; do set -- \"\$@\" $r/part-\$i.report; i=\$((i + 1)); done
exec $p --merge $b \"\$@\"") ||
  { scancel "$array" || true; echo "$me: sbatch refused the merge job; the array $array is cancelled" >&2; exit 2; }
merge=${merge%%;*}
echo "$me: array $array converts $parts parts, job $merge merges their reports into $reports/merged.report" >&2

# scontrol keeps an ended job for MinJobAge (300 s by default), well beyond the longest pause here.
state_of() {
  scontrol show job -o "$1" 2>/dev/null | sed -n 's/.* JobState=\([A-Z_]*\) .*/\1/p' | head -n 1
}
pause=0.2
unanswered=0
while :; do
  state=$(state_of "$merge")
  case "$state" in
    COMPLETED) cat "$reports/merged.report"; exit 0 ;;
    PENDING | CONFIGURING | RUNNING | COMPLETING | SUSPENDED | REQUEUED | RESIZING) unanswered=0 ;;
    # A busy controller may not answer at once; one that never does leaves the outcome unknown.
    '')
      unanswered=$((unanswered + 1))
      if [ "$unanswered" -ge 30 ]; then
        echo "$me: scontrol no longer knows job $merge: see $reports/merged.report and $reports/merge.err" >&2
        exit 1
      fi ;;
    *) break ;;
  esac
  sleep "$pause"
  # Soon at first, for a small batch, then every 2 s: one query of one job, light for slurmctld.
  case "$pause" in 0.2) pause=0.5 ;; 0.5) pause=1 ;; 1) pause=2 ;; esac
done

if [ "$state" = FAILED ]; then
  echo "$me: the merge refused the reports in $reports: $(cat "$reports/merge.err")" >&2
  exit 1
fi
# The merge did not run: a task ended otherwise than with status 0. Tasks not started yet would
# convert for nothing.
scancel --state=PENDING "$array" 2>/dev/null || true
scontrol show job -o "$array" 2>/dev/null |
  sed -n 's/.* ArrayTaskId=\([0-9]*\) .* JobState=\([A-Z_]*\) .* ExitCode=\([0-9:]*\) .*/\1 \2 \3/p' |
  while read -r task task_state code; do
    case "$task_state" in
      COMPLETED | PENDING | RUNNING | COMPLETING | CANCELLED) ;;
      *) echo "$me: part $task ended $task_state (exit $code): see $reports/part-$task.err" >&2 ;;
    esac
  done
echo "$me: the merge job ended $state: not every part ran to its end" >&2
exit 1
