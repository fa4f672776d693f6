#!/bin/bash
# Converts one batch file on a Slurm cluster: a job array converts its parts, a job that depends
# on the whole array merges their reports, and the report one run of tessmend would print is
# printed here once the merge has run.
#
#   tools/slurm-batch.sh [-a] [-o OPTION]... [-A SBATCH_OPTION]... [-M SBATCH_OPTION]...
#                        [-m TASKS] [-t SECONDS] [-r TRIES] PARTS BATCHFILE REPORTS [SBATCH_OPTION...]
#   tools/slurm-batch.sh --follow REPORTS
#   tools/slurm-batch.sh --cancel REPORTS
#
# PARTS is how many parts the batch is split into, one array task each; REPORTS a folder that is
# empty or does not exist yet, where task I writes part-I.report (its standard output) and
# part-I.err (its error stream), and the merge job merged.report and merge.err; REPORTS/run holds
# what the run is (its jobs, each task's script, each part's fence). The SBATCH_OPTIONs after
# REPORTS go to both submissions (--partition, --account, ...), except those that size a task
# (--cpus-per-task, --time, --mem, ...), which go to the array alone; -A gives an option to the
# array alone and -M to the merge alone. A --dependency among them is added to the merge's own
# (afterok on the whole array), never put in its place. A task converts with as many threads as
# it has CPUs (--cpus-per-task, default 1). -a is tessmend's option (one extra face in every
# output); each -o OPTION is one of tessmend-parallel's own options for every part (-o
# --read=codes, -o --placed-faces=N). -m TASKS runs at most TASKS parts at once (the array's
# %TASKS).
#
# Tries. Each try of a part first writes its number (the task's restarts plus one) to the part's
# fence, REPORTS/run/part-I.fence, and writes only while the fence still holds it
# (tessmend-parallel --fence): once Slurm has started a task again elsewhere, its first try,
# still running on a node cut off from the controller, writes nothing more. A try may run -t
# SECONDS (default 3600), or up to 60 s before the task's --time ends, whichever comes first; then
# it is ended, and its part is tried again (scontrol requeue) until it has had -r TRIES tries
# (default 3; the tries Slurm started again count too), after which the part fails. Slurm itself also starts a task again that a node failure or a
# preemption stops (--requeue). When the run ends, every fence is closed, so that no try that may
# still run anywhere writes any more, and the script says so.
#
# Run it in the folder the batch file's paths start from. That folder, BATCHFILE and REPORTS must
# be at the same path on every node (a shared file system), and TESSMEND_PARALLEL (default
# tessmend-parallel) must name the program on every node: on its PATH there, or by an absolute
# path; words after the program's name in it are options for every part, as -o gives them.
#
# --follow REPORTS waits for the run whose reports go to REPORTS and ends as the script that
# started it would have ended: for when that script was stopped or its session lost. --cancel
# REPORTS cancels every job of that run, closes its fences and waits until its tasks have ended,
# naming each part that did not finish.
#
# The exit status is 0 when every part ran and the merge took their reports (for --cancel, when
# every job of the run is cancelled and has ended), 1 when a part failed, the merge refused or a
# job was cancelled, 2 for wrong arguments or a refused submission; each failure prints a line on
# the error stream. On any failure every task of the array and the merge are cancelled, running
# ones too, the script waits until they have ended, and each part that did not finish is named on
# a line of its own. Ended by SIGINT, SIGTERM or SIGHUP, the script cancels the run so too.
set -eu

me=$(basename "$0")
usage() {
  echo "usage: $me [-a] [-o OPTION]... [-A SBATCH_OPTION]... [-M SBATCH_OPTION]... [-m TASKS] [-t SECONDS] [-r TRIES] PARTS BATCHFILE REPORTS [SBATCH_OPTION...]" >&2
  echo "       $me --follow REPORTS | --cancel REPORTS" >&2
  exit 2
}
# whole_number WHAT VALUE: refuses VALUE unless it is a whole number from 1 up.
whole_number() {
  case "$2" in
    '' | *[!0-9]* | 0*) echo "$me: $1 must be a whole number from 1 up, not '$2'" >&2; exit 2 ;;
  esac
}
# The jobs' commands run in a shell on the nodes, so the names they hold are quoted for it.
quote() {
  printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")"
}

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

# close_fences: no try of the run may write from now on, wherever it still runs.
close_fences() {
  local i=1
  while [ "$i" -le "$parts" ]; do
    printf 'closed\n' >"$run/part-$i.fence.closing" && mv -f "$run/part-$i.fence.closing" "$run/part-$i.fence"
    i=$((i + 1))
  done
}

# wait_for_tasks: waits until squeue no longer shows a task of the array, for at most 360 s; a
# task on a node that stopped answering ends only when Slurm gives the node up (SlurmdTimeout,
# 300 s by default). Returns 1, with a line, when some have not ended by then.
wait_for_tasks() {
  local limit=360 waited=0 left
  while :; do
    if left=$(squeue -h -r -j "$array" -o %K 2>/dev/null) && [ -z "$left" ]; then
      return 0
    fi
    if [ "$waited" -ge "$limit" ]; then
      echo "$me: parts $(echo $left) of array $array have not ended $limit s after they were cancelled: they are fenced and write nothing more, but wait until squeue no longer shows them before a rerun" >&2
      return 1
    fi
    sleep 1
    waited=$((waited + 1))
  done
}

# name_unfinished: a line for each part that did not finish.
name_unfinished() {
  tasks_of "$array" | sort -n | while read -r task task_state code; do
    case "$task_state" in
      COMPLETED) ;;
      CANCELLED) echo "$me: part $task did not finish: it was cancelled" >&2 ;;
      *) echo "$me: part $task ended $task_state (exit $code): see $reports/part-$task.err" >&2 ;;
    esac
  done
}

fenced_line() {
  echo "$me: every try of the run has ended or is fenced: none writes any more" >&2
}

# cancel_run: what a failure and --cancel do: no try writes any more, every job is cancelled and
# the script waits until the tasks have ended.
cancel_run() {
  close_fences
  scancel "$array" "$merge" 2>/dev/null || true
  wait_for_tasks || return 1
  fenced_line
}

# follow: waits for the merge job of the run and ends the run as its outcome asks.
follow() {
  local state failed pause=0.2 unanswered=0
  while :; do
    state=$(field_of "$merge" JobState)
    case "$state" in
      COMPLETED)
        close_fences
        cat "$reports/merged.report"
        fenced_line
        exit 0 ;;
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
    close_fences
    echo "$me: the merge refused the reports in $reports: $(cat "$reports/merge.err")" >&2
    exit 1
  fi
  failed=$(ended_badly "$array")
  # Whatever went wrong, no task may go on writing its outputs once the script has ended: a rerun
  # would race it. Every task is cancelled, running ones too, and the script waits until each has
  # ended.
  cancel_run || exit 1
  name_unfinished
  if [ -n "$failed" ]; then
    echo "$me: not every part ran to its end: the merge job $merge is cancelled" >&2
  elif [ "$state" = CANCELLED ]; then
    echo "$me: the merge job $merge was cancelled: the array $array is cancelled with it" >&2
  else
    echo "$me: the merge job $merge ended $state: the array $array is cancelled" >&2
  fi
  exit 1
}

# load_run REPORTS: the run whose reports go to REPORTS, as its script noted it.
load_run() {
  reports=$1
  run=$reports/run
  if [ ! -s "$run/merge" ]; then
    echo "$me: $reports holds no run of $me (no $run/merge)" >&2
    exit 2
  fi
  array=$(cat "$run/array")
  merge=$(cat "$run/merge")
  parts=$(cat "$run/parts")
}

case "${1:-}" in
  --follow | --cancel)
    [ "$#" -eq 2 ] || usage
    load_run "$2"
    if [ "$1" = --follow ]; then
      follow
    fi
    cancel_run || exit 1
    name_unfinished
    echo "$me: the run of array $array and merge job $merge is cancelled" >&2
    exit 0 ;;
esac

option=
part_options=()
array_options=()
merge_options=()
throttle=
try_limit=3600
tries=3
while getopts ao:A:M:m:t:r: flag; do
  case "$flag" in
    a) option=-a ;;
    o) part_options+=("$OPTARG") ;;
    A) array_options+=("$OPTARG") ;;
    M) merge_options+=("$OPTARG") ;;
    m) whole_number "-m" "$OPTARG"; throttle=$OPTARG ;;
    t) whole_number "-t" "$OPTARG"; try_limit=$OPTARG ;;
    r) whole_number "-r" "$OPTARG"; tries=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ "$#" -ge 3 ] || usage
parts=$1
batch=$2
reports=$3
shift 3
# The program's name, and options for every part after it.
read -r -a program_words <<<"${TESSMEND_PARALLEL:-tessmend-parallel}"
[ "${#program_words[@]}" -gt 0 ] || program_words=(tessmend-parallel)
program=${program_words[0]}
part_options=("${program_words[@]:1}" "${part_options[@]}")

whole_number PARTS "$parts"
[ -r "$batch" ] || { echo "$me: cannot read the batch file $batch" >&2; exit 2; }

# The options after REPORTS: a task's size goes to the array alone, a dependency is taken out to
# be added to the merge's, everything else goes to both.
common_options=()
dependencies=()
# sort_options OPTION...: sorts OPTIONs into common_options and array_options, and takes each
# --dependency out into dependencies.
sort_options() {
  local value
  while [ "$#" -gt 0 ]; do
    case "$1" in
      --dependency=*) dependencies+=("${1#--dependency=}") ;;
      -d?*) dependencies+=("${1#-d}") ;;
      --dependency | -d)
        [ "$#" -ge 2 ] || { echo "$me: $1 needs a value" >&2; exit 2; }
        dependencies+=("$2"); shift ;;
      --cpus-per-task=* | --time=* | --time-min=* | --mem=* | --mem-per-cpu=* | --mem-per-gpu=* | \
        --gres=* | --gpus=* | --gpus-per-task=* | --ntasks=* | --nodes=* | --exclusive | \
        --exclusive=* | -c?* | -t?* | -n?* | -N?*) array_options=("$1" "${array_options[@]}") ;;
      --cpus-per-task | --time | --time-min | --mem | --mem-per-cpu | --mem-per-gpu | --gres | \
        --gpus | --gpus-per-task | --ntasks | --nodes | -c | -t | -n | -N)
        [ "$#" -ge 2 ] || { echo "$me: $1 needs a value" >&2; exit 2; }
        value=$2
        array_options=("$1" "$value" "${array_options[@]}"); shift ;;
      *) common_options+=("$1") ;;
    esac
    shift
  done
}
sort_options "$@"
# The array waits for the dependencies given to both; the merge for those and -M's own too,
# the rest of -M going to the merge as given.
array_dependencies=("${dependencies[@]}")
given_merge_options=("${merge_options[@]}")
merge_options=()
for value in "${given_merge_options[@]}"; do
  case "$value" in
    --dependency=*) dependencies+=("${value#--dependency=}") ;;
    -d?*) dependencies+=("${value#-d}") ;;
    *) merge_options+=("$value") ;;
  esac
done
merge_dependency="afterok:ARRAY"
for value in "${dependencies[@]}"; do
  # Slurm takes "," (all) or "?" (any) in one list, not both.
  case "$value" in
    *'?'*) echo "$me: --dependency=$value cannot be added to the merge's afterok on the array: give it with ',' alone" >&2; exit 2 ;;
  esac
  merge_dependency="$merge_dependency,$value"
done

# Old reports in the folder would be merged as if this run had written them.
if [ -e "$reports" ] && [ -n "$(ls -A "$reports")" ]; then
  echo "$me: $reports is not empty: give a new folder for the reports" >&2
  exit 2
fi
mkdir -p "$reports/run"
run=$reports/run
echo "$parts" >"$run/parts"

p=$(quote "$program")
b=$(quote "$batch")
r=$(quote "$reports")
words=
for value in "${part_options[@]}" ${option:+"$option"}; do
  words="$words $(quote "$value")"
done

# Each try of a part: it takes its part's fence with its number (Slurm's restarts count the
# tries), then converts while it holds it. Its time ends at -t or at Slurm's warning before the
# task's --time (USR1), whichever comes first; the program is then ended, and the part tried
# again while tries are left. The script stays the task's shell, so that it hears the warning.
cat >"$run/part.sh" <<EOF
#!/bin/bash
# One try of part \$SLURM_ARRAY_TASK_ID of a run of $me with its reports in $reports.
part=\$SLURM_ARRAY_TASK_ID
try=\$((\${SLURM_RESTART_COUNT:-0} + 1))
fence=$r/run/part-\$part.fence
if [ "\$(cat "\$fence" 2>/dev/null)" = closed ]; then
  echo "$me: part \$part, try \$try: the run has ended, this try does not start" >&2
  exit 3
fi
printf '%s\n' "\$try" >"\$fence.\$try" && mv -f "\$fence.\$try" "\$fence" ||
  { echo "$me: part \$part, try \$try cannot take its fence \$fence" >&2; exit 1; }
ran_out=
trap 'ran_out=1' USR1
# In a process group of its own, so that what it started ends with it.
setsid $p -j "\${SLURM_CPUS_PER_TASK:-1}" --fence="\$fence:\$try" --part "\$part/$parts"$words $b &
child=\$!
# A sleep of one second at a time, waited for, lets the warning in at once.
waited=0
while kill -0 "\$child" 2>/dev/null && [ -z "\$ran_out" ]; do
  [ "\$waited" -lt $try_limit ] || { ran_out=1; break; }
  sleep 1 &
  wait "\$!" || true
  waited=\$((waited + 1))
done
status=0
if [ -n "\$ran_out" ]; then
  kill -TERM -- "-\$child" 2>/dev/null || true
  sleep 1
  kill -KILL -- "-\$child" 2>/dev/null || true
fi
wait "\$child" || status=\$?
[ -n "\$ran_out" ] || exit "\$status"
if [ "\$try" -lt $tries ]; then
  echo "$me: part \$part, try \$try ran out of its time: the part is tried again" >&2
  scontrol requeue "\$SLURM_JOB_ID" || exit 124
  # Slurm ends this try itself once it has requeued it.
  sleep 300
  exit 124
fi
echo "$me: part \$part, try \$try ran out of its time, the last of its $tries tries" >&2
exit 124
EOF

# --requeue: a task that a node failure or a preemption stops starts again from the beginning,
# and --open-mode=truncate makes its report start again too, whatever the cluster's JobFileAppend.
# --signal: the task's shell hears of the end of its --time 60 s before, to try the part again.
array=$(sbatch --parsable --job-name=tessmend-part --array="1-$parts${throttle:+%$throttle}" \
  --chdir="$(pwd)" --output="$reports/part-%a.report" --error="$reports/part-%a.err" \
  --open-mode=truncate --requeue --signal=B:USR1@60 "${common_options[@]}" \
  "${array_dependencies[@]/#/--dependency=}" "${array_options[@]}" "$run/part.sh") ||
  { echo "$me: sbatch refused the array of parts" >&2; exit 2; }
array=${array%%;*}
echo "$array" >"$run/array"

# afterok: the merge starts only when every task has ended with status 0; when one cannot, the
# merge is cancelled (--kill-on-invalid-dep) rather than left pending for ever, even when this
# script no longer runs. The merge is requeued as the tasks are, its report started again.
merge=$(sbatch --parsable --job-name=tessmend-merge --dependency="${merge_dependency/ARRAY/$array}" \
  --kill-on-invalid-dep=yes --chdir="$(pwd)" --output="$reports/merged.report" \
  --error="$reports/merge.err" --open-mode=truncate --requeue "${common_options[@]}" \
  "${merge_options[@]}" \
  --wrap="set --; i=1; while [ \$i -le $parts ]; do set -- \"\$@\" $r/part-\$i.report; i=\$((i + 1)); done
exec $p --merge $b \"\$@\"") ||
  { close_fences; scancel "$array" || true; echo "$me: sbatch refused the merge job; the array $array is cancelled" >&2; exit 2; }
merge=${merge%%;*}
echo "$merge" >"$run/merge"
echo "$me: array $array converts $parts parts, job $merge merges their reports into $reports/merged.report" >&2
echo "$me: follow the run with '$me --follow $reports', cancel it with '$me --cancel $reports'" >&2

trap 'trap - INT TERM HUP; echo "$me: stopped: the run is cancelled" >&2; cancel_run || true; name_unfinished; exit 1' INT TERM HUP
follow
