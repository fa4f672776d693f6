#!/usr/bin/env bash
# Shows that each option the recipes of tools/ pass is there because an engine test fails
# without it: for each one, a copy of tools/ without it is run through the engine test that
# guards it, which must fail. Too slow for every build (each failing test waits out its bounds),
# so CTest does not run it; run it after changing a recipe or its tests, as root.
#
#   tests/engines/mutate.sh TESSMEND TESSMEND_PARALLEL EXAMPLES_DIR TOOLS_DIR [NAME...]
#
# With NAMEs, only those mutations run. Prints one line a mutation and exits 0 when every test
# failed as it should, 1 when one passed or skipped.
set -u
here=$(cd "$(dirname "$0")" && pwd)
tessmend=$1
program=$2
examples=$3
tools=$4
shift 4

# NAME#SCRIPT#TEST#TEXT#REPLACEMENT: the first TEXT in a command of SCRIPT becomes REPLACEMENT;
# TEST is the engine test, TEST:tries its cases of the tries.
mutations=(
  'filter-hosts#parallel-ssh.sh#ssh# --filter-hosts#'
  'halt#parallel-ssh.sh#ssh# --halt soon,fail=1#'
  'retries#parallel-ssh.sh#ssh#--retries $tries #'
  'status-check#parallel-ssh.sh#ssh#if [ "$status" -ne 0 ]; then#if false; then'
  'keep-alive#parallel-ssh.sh#ssh# -o ServerAliveInterval=$alive -o ServerAliveCountMax=3#'
  'connect-timeout#parallel-ssh.sh#ssh# -o ConnectTimeout=$((alive * 3))#'
  'time-limit#parallel-ssh.sh#ssh# ${limit:+--timeout "$limit"}#'
  'requeue-parts#slurm-batch.sh#slurm#--requeue --signal=B:USR1@60#--signal=B:USR1@60'
  'truncate-parts#slurm-batch.sh#slurm#--open-mode=truncate --requeue --signal=B:USR1@60#--requeue --signal=B:USR1@60'
  'requeue-merge#slurm-batch.sh#slurm#--requeue "${common_options[@]}" \#"${common_options[@]}" \'
  'truncate-merge#slurm-batch.sh#slurm#merge.err" --open-mode=truncate#merge.err"'
  'cpus-per-task#slurm-batch.sh#slurm#-j "\${SLURM_CPUS_PER_TASK:-1}" #'
  'kill-on-invalid-dep#slurm-batch.sh#slurm#--kill-on-invalid-dep=yes #'
  'scancel#slurm-batch.sh#slurm#scancel "$array" "$merge" 2>/dev/null#true'
  'wait-for-tasks#slurm-batch.sh#slurm#if left=$(squeue -h -r -j "$array" -o %K 2>/dev/null) && [ -z "$left" ]; then#if true; then'
  'watch-tasks#slurm-batch.sh#slurm#[ -z "$failed" ] || break#:'
  'fence#slurm-batch.sh#slurm:tries#--fence="\$fence:\$try" #'
  'part-options#slurm-batch.sh#slurm:tries#part_options=("${program_words[@]:1}" "${part_options[@]}")#part_options=()'
  'throttle#slurm-batch.sh#slurm:tries#${throttle:+%$throttle}#'
  'array-size#slurm-batch.sh#slurm:tries#array_options=("$1" "${array_options[@]}")#common_options+=("$1")'
  'merge-dependency#slurm-batch.sh#slurm:tries#  merge_dependency="$merge_dependency,$value"#  :'
  'warning-trap#slurm-batch.sh#slurm:tries#trap '"'"'ran_out=1'"'"' USR1#:'
  'requeue-stuck#slurm-batch.sh#slurm:tries#scontrol requeue "\$SLURM_JOB_ID" || exit 124#exit 124'
  'ssh-part-options#parallel-ssh.sh#ssh:tries#part_options=("${program_words[@]:1}" "${part_options[@]}")#part_options=()'
  'ssh-background#parallel-ssh.sh#ssh:tries#echo "$!" >"$run/parallel.pid"#:'
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
survived=0
for mutation in "${mutations[@]}"; do
  IFS='#' read -r name script test text replacement <<<"$mutation"
  IFS=: read -r test cases <<<"$test"
  if [ "$#" -gt 0 ] && ! printf '%s\n' "$@" | grep -qx "$name"; then
    continue
  fi
  copy=$work/$name
  cp -R "$tools" "$copy"
  if ! python3 - "$copy/$script" "$text" "$replacement" <<'PY'; then
import sys
path, text, replacement = sys.argv[1:4]
with open(path) as f:
    script = f.read()
# The first TEXT on a line that is not a comment: the comments name the options too.
lines = script.split("\n")
for i, line in enumerate(lines):
    if text in line and not line.lstrip().startswith("#"):
        lines[i] = line.replace(text, replacement, 1)
        break
else:
    sys.exit(1)
with open(path, "w") as f:
    f.write("\n".join(lines))
PY
    echo "$name: not found in $script: the mutation is out of date"
    survived=1
    continue
  fi
  start=$(date +%s)
  code=0
  timeout 900 bash "$here/${test}_test.sh" "$tessmend" "$program" "$examples" "$copy" ${cases:+"$cases"} \
    >"$work/$name.log" 2>&1 </dev/null || code=$?
  took=$(($(date +%s) - start))
  case "$code" in
    0) echo "$name: the $test test PASSED without it ($took s)"; survived=1 ;;
    77) echo "$name: the $test test skipped"; survived=1 ;;
    *) echo "$name: the $test test fails without it ($took s): $(grep -m 1 '^FAIL' "$work/$name.log" || tail -n 1 "$work/$name.log")" ;;
  esac
  rm -rf "$copy"
done
exit "$survived"
