#!/usr/bin/env bash
# Runs tools/slurm-batch.sh on a one-node Slurm cluster that the test starts itself (munged,
# slurmctld and slurmd, every file in a temporary folder) and stops at its end: the job array of
# parts and the merge job that depends on it must give the files and the report of one tessmend
# run on a copy of the same folder; a failed part must cancel the merge and fail the script.
#
#   slurm_test.sh TESSMEND TESSMEND_PARALLEL EXAMPLES_DIR TOOLS_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
tessmend=$1
program=$2
examples=$3
tools=$4

[ "$(uname -s)" = Linux ] || skip "the engine tests run on Linux"
need_program munged mungekey munge slurmctld slurmd slurmstepd sbatch scontrol sinfo squeue scancel
# slurmd starts every job as its owner, which only root may do.
[ "$(id -u)" -eq 0 ] || skip "slurmd must run as root"
[ -x "$program" ] || skip "$program is not built"

work=$(mktemp -d)
munged_pid=
daemon_pids=()
cleanup() {
  # Jobs first, while the controller still runs, then the daemons, munged last: they need it to
  # talk to each other until the end.
  if [ "${#daemon_pids[@]}" -gt 0 ]; then
    timeout 5 scancel --quiet --user="$(id -un)" 2>/dev/null || true
    local tries=0
    while [ -n "$(timeout 5 squeue -h -o %i 2>/dev/null)" ] && [ "$tries" -lt 100 ]; do
      sleep 0.1
      tries=$((tries + 1))
    done
  fi
  stop_pid "${daemon_pids[@]}"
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
# munged refuses to run as root unless forced; its checks of the folder's modes stay.
munged --foreground --force --socket="$work/munge/munge.socket" --key-file="$work/munge/munge.key" \
  --pid-file="$work/munge/munged.pid" --seed-file="$work/munge/munged.seed" \
  2>"$work/munge/munged.log" &
munged_pid=$!
wait_until 10 "munged" munge --socket="$work/munge/munge.socket" --no-input ||
  { cat "$work/munge/munged.log" >&2; exit 1; }

sed -e "s|@WORK@|$work|g" -e "s|@CTLD_PORT@|$(free_port)|" -e "s|@SLURMD_PORT@|$(free_port)|" \
  -e "s|@CPUS@|$(nproc)|" "$here/slurm.conf.in" >"$work/slurm.conf"
export SLURM_CONF=$work/slurm.conf
slurmctld -D 2>"$work/slurmctld.err" &
daemon_pids+=($!)
slurmd -D -N engines 2>"$work/slurmd.err" &
daemon_pids+=($!)
node_idle() { [ "$(sinfo -h -n engines -o %t 2>/dev/null)" = idle ]; }
wait_until 30 "the node to register as idle" node_idle || { show_logs; exit 1; }

mkdir "$work/run"
make_batch "$examples" "$work/run"
cp -R "$work/run" "$work/single"

status=0
start=$(date +%s.%N)
(cd "$work/run" && TESSMEND_PARALLEL=$program timeout 60 \
  "$tools/slurm-batch.sh" 4 batch.txt "$work/reports") >"$work/merged.report" 2>"$work/recipe.err" ||
  status=$?
end=$(date +%s.%N)
[ "$status" -eq 0 ] || { cat "$work/recipe.err" "$work/reports/"*.err >&2; show_logs; fail "slurm-batch.sh exited with $status"; }
cmp "$work/merged.report" "$work/reports/merged.report" || fail "the printed report is not the merge job's"
compare_with_one_run "$tessmend" "$work/run" "$work/single" "$work/merged.report"
echo "4 parts on 1 node, $(nproc) CPUs: submit to merged report in $(awk "BEGIN { print $end - $start }") s"

# Part 2 fails: the merge job is cancelled, the script names the part and fails, and no report
# is printed.
cat >"$work/broken" <<SCRIPT
#!/bin/sh
case " \$* " in *" --part 2/"*) echo "broken: cannot read the batch file" >&2; exit 2 ;; esac
exec '$program' "\$@"
SCRIPT
chmod +x "$work/broken"
status=0
(cd "$work/run" && TESSMEND_PARALLEL=$work/broken timeout 60 \
  "$tools/slurm-batch.sh" 4 batch.txt "$work/reports-broken") >"$work/broken.out" 2>"$work/broken.err" ||
  status=$?
[ "$status" -eq 1 ] || { cat "$work/broken.err" >&2; fail "a failed part gave status $status, not 1"; }
grep -q 'part 2 ended FAILED' "$work/broken.err" || { cat "$work/broken.err" >&2; fail "the failed part is not named"; }
[ ! -s "$work/broken.out" ] || fail "a report was printed although part 2 failed"
echo "slurm-batch.sh gives one run's files and report; a failed part cancels the merge"
