# The cases of slurm_test.sh with "tries", sourced by it once its cluster runs (bash): a node cut
# off from its controller whose first try writes only after the run ended must write nothing;
# tessmend-parallel's own options must reach every part, a throttle hold the array to it and the
# merge get none of the array's size; a user's dependency must be added to the merge's; a stuck
# part must be ended at its time limit, or at Slurm's warning before the task's, and tried again; a run whose script was killed must be
# followed to its end, and cancelled with nothing left running or writing; a ring group must be
# refused before it writes.

# recipe NAME STAND_IN PARTS [OPTION...] [-- SBATCH_OPTION...]: runs the recipe as run does, with
# the script's OPTIONs before PARTS and the SBATCH_OPTIONs after the reports folder.
recipe() {
  local name=$1 stand_in=$2 parts=$3 own=() sbatch_options=()
  shift 3
  while [ "$#" -gt 0 ] && [ "$1" != -- ]; do own+=("$1"); shift; done
  [ "$#" -eq 0 ] || shift
  sbatch_options=("$@")
  status=0
  (cd "$work/$name" && on_host head env TESSMEND_PARALLEL="$work/$stand_in" timeout 150 \
    "$tools/slurm-batch.sh" "${own[@]}" "$parts" batch.txt "$work/$name-reports" \
    "${sbatch_options[@]}") >"$work/$name.out" 2>"$work/$name.err" || status=$?
}

# job_field JOB FIELD: FIELD of JOB as scontrol shows it.
job_field() {
  on_host head scontrol show job -o "$1" | sed -n "s|.* $2=\([^ ]*\).*|\1|p" | head -n 1
}

# fenced_everywhere NAME: fails unless the recipe said that every try ended or is fenced, and
# every fence of the run is closed.
fenced_everywhere() {
  local fence
  grep -qx 'slurm-batch.sh: every try of the run has ended or is fenced: none writes any more' \
    "$work/$1.err" || { cat "$work/$1.err" >&2; fail "$1: the recipe did not say that every try has ended or is fenced"; }
  for fence in "$work/$1-reports/run/"part-*.fence; do
    [ "$(cat "$fence")" = closed ] || fail "$1: $fence is not closed: $(cat "$fence")"
  done
}

# fingerprint FOLDER...: the checksum of every file under the FOLDERs, one a line.
fingerprint() {
  find "$@" -type f -print0 | sort -z | xargs -0 sha256sum
}

# 1. The node of part 2's first try is cut off from the controller before the try writes: Slurm
# gives the node up and runs part 2 again elsewhere, and the run ends with one run's result. Only
# then does the first try, still running on the cut-off node, convert: it must write nothing,
# neither an output nor a report, and say why on its error stream.
fresh late
wrapper writes-late 'if [ "$part" = 2 ] && mkdir "'"$work"'/late-2" 2>/dev/null; then
  hostname >"'"$work"'/late-2/node"
  i=0; while [ ! -e "'"$work"'/late-go" ] && [ $i -lt 3000 ]; do sleep 0.1; i=$((i + 1)); done
  "'"$program"'" "$@"; echo "$?" >"'"$work"'/late-2/status"; exit 1
fi'
(recipe late writes-late 4 -- --cpus-per-task=2; echo "$status" >"$work/late.status") &
runner=$!
wait_until 60 "part 2 to start" test -s "$work/late-2/node" || fail "part 2 never started"
node=$(cat "$work/late-2/node")
cut_link "1${node#node}"
wait "$runner" || true
status=$(cat "$work/late.status")
[ "$status" -eq 0 ] || { cat "$work/late.err" "$work/late-reports/"*.err >&2; show_logs; fail "with $node cut off, slurm-batch.sh exited with $status"; }
compare_with_one_run "$tessmend" "$work/late" "$work/late-single" "$work/late.out"
fenced_everywhere late
[ "$(awk '$2 == 2' "$work/writes-late.started" | wc -l)" -ge 2 ] || fail "part 2 was not tried again"
# Its error stream, part-2.err, is the one file it may still write: to say why it wrote nothing.
before=$(fingerprint "$work/late" "$work/late-reports/"*.report)
touch "$work/late-go"
wait_until 30 "the first try of part 2 to end" test -s "$work/late-2/status" ||
  fail "the first try of part 2 did not end"
[ "$(cat "$work/late-2/status")" -eq 3 ] || fail "the late try ended with $(cat "$work/late-2/status"), not 3 (its turn lost)"
[ "$(fingerprint "$work/late" "$work/late-reports/"*.report)" = "$before" ] ||
  fail "the first try of part 2 wrote after the run had ended"
grep -q '^tessmend-parallel: part 2/4: try 1 lost its turn: .*part-2.fence no longer holds it' \
  "$work/late-reports/part-2.err" || { cat "$work/late-reports/part-2.err" >&2; fail "the late try did not say it lost its turn"; }
mend_link "1${node#node}"
echo "$node cut off in part 2: tried again elsewhere, one run's result; its first try, converting after the run, wrote nothing"
wait_until 60 "the nodes to register as idle" nodes_idle || { show_logs; exit 1; }

# 2. tessmend-parallel's options reach every part, from TESSMEND_PARALLEL's words and from -o; -m 1
# runs one part at a time; the merge gets neither the array's CPUs nor its time limit.
fresh options
cat >"$work/codes-run" <<EOF
#!/bin/sh
exec '$program' --read=codes --placed-faces=5000 "\$@"
EOF
chmod +x "$work/codes-run"
wrapper one-at-a-time 'if ! mkdir "'"$work"'/options-running" 2>/dev/null; then touch "'"$work"'/options-overlap"; fi
"'"$program"'" "$@"; code=$?; rmdir "'"$work"'/options-running"; exit $code'
recipe options "one-at-a-time --read=codes" 3 -o --placed-faces=5000 -m 1 -- --cpus-per-task=2 --time=30
[ "$status" -eq 0 ] || { cat "$work/options.err" "$work/options-reports/"*.err >&2; show_logs; fail "with options for the parts, slurm-batch.sh exited with $status"; }
compare_with_one_run "$work/codes-run" "$work/options" "$work/options-single" "$work/options.out"
[ "$(grep -c -- ' --read=codes --placed-faces=5000 ' "$work/one-at-a-time.started")" -eq 3 ] ||
  { cat "$work/one-at-a-time.started" >&2; fail "the options did not reach every part"; }
[ ! -e "$work/options-overlap" ] || fail "two parts ran at once under -m 1"
array=$(cat "$work/options-reports/run/array")
merge=$(cat "$work/options-reports/run/merge")
[ "$(job_field "$array" ArrayTaskThrottle)" = 1 ] || fail "the array has no throttle of 1"
[ "$(job_field "${array}_1" TimeLimit)" = 00:30:00 ] || fail "the array's tasks lack their time limit"
[ "$(job_field "${array}_1" CPUs/Task)" = 2 ] || fail "the array's tasks lack their CPUs"
[ "$(job_field "$merge" TimeLimit)" != 00:30:00 ] || fail "the merge got the array's time limit"
[ "$(job_field "$merge" CPUs/Task)" = 1 ] || fail "the merge got the array's CPUs: $(job_field "$merge" CPUs/Task)"
echo "options reached every part, one part at a time; the merge kept its own size"

# 3. A user's dependencies are added to the merge's own: one for both submissions after the reports
# folder, one for the merge alone (-M), each on a job held until the test releases it. The array
# must wait for the first alone, the merge for both and for the array.
first=$(on_host head sbatch --parsable --hold --job-name=tessmend-first --chdir="$work" \
  --output=/dev/null --wrap='true')
held=$(on_host head sbatch --parsable --hold --job-name=tessmend-held --chdir="$work" \
  --output=/dev/null --wrap='true')
fresh depends
wrapper noted-depends ''
(recipe depends noted-depends 3 -M --dependency=afterany:"$held" -- --dependency=afterok:"$first"
  echo "$status" >"$work/depends.status") &
runner=$!
wait_until 30 "the submission" test -s "$work/depends-reports/run/merge" || fail "nothing was submitted"
array=$(cat "$work/depends-reports/run/array")
merge=$(cat "$work/depends-reports/run/merge")
dependency=$(job_field "$merge" Dependency)
for wanted in "afterok:${array}_\*" "afterok:$first" "afterany:$held"; do
  grep -q "$wanted" <<<"$dependency" || fail "the merge's dependency $dependency lacks $wanted"
done
[ "$(job_field "$array" Dependency)" = "afterok:$first(unfulfilled)" ] ||
  fail "the array's dependency is $(job_field "$array" Dependency), not afterok:$first alone"
on_host head scontrol release "$first"
parts_done() { [ "$(on_host head squeue -h -j "$array" -o %i | wc -l)" -eq 0 ]; }
wait_until 60 "the parts to end" parts_done ||
  fail "the parts did not end: $(on_host head squeue -h -o '%i %T %r %E')"
sleep 3
[ "$(job_field "$merge" JobState)" = PENDING ] ||
  fail "the merge did not wait for the job it depends on: $(job_field "$merge" JobState)"
on_host head scontrol release "$held"
wait "$runner" || true
status=$(cat "$work/depends.status")
[ "$status" -eq 0 ] || { cat "$work/depends.err" >&2; fail "with a user's dependencies, slurm-batch.sh exited with $status"; }
compare_with_one_run "$tessmend" "$work/depends" "$work/depends-single" "$work/depends.out"
echo "the user's dependencies joined the merge's own: $dependency"

# 4. The first try of part 3 is stuck: at its time limit (-t 5) it is ended and part 3 is tried
# again, and the run gives one run's result; a part stuck on every try fails once its tries are
# spent, named, with nothing left running.
fresh stuck
wrapper stuck-once 'if [ "$part" = 3 ] && mkdir "'"$work"'/stuck-once-3" 2>/dev/null; then sleep 300; exit 1; fi'
recipe stuck stuck-once 4 -t 5 -r 2 -- --cpus-per-task=2
[ "$status" -eq 0 ] || { cat "$work/stuck.err" "$work/stuck-reports/"*.err >&2; show_logs; fail "with part 3 stuck once, slurm-batch.sh exited with $status"; }
[ -d "$work/stuck-once-3" ] || fail "part 3 was never stuck, so the time limit is untested"
compare_with_one_run "$tessmend" "$work/stuck" "$work/stuck-single" "$work/stuck.out"
grep -q -- "--fence=[^ ]*part-3.fence:2 " "$work/stuck-once.started" || fail "part 3 was not tried a second time"
no_job_left "a part stuck once"
# Slurm's warning before a task's --time ends (--signal=B:USR1@60; sent here to the task's shell
# alone, as Slurm sends it) ends a stuck try as its own limit does: part 3 is tried again, and
# the run gives one run's result instead of ending in a TIMEOUT.
fresh warned
wrapper stuck-till-warned 'if [ "$part" = 3 ] && mkdir "'"$work"'/warned-3" 2>/dev/null; then
  hostname >"'"$work"'/warned-3/node"; sleep 300; exit 1
fi'
(recipe warned stuck-till-warned 4 -- --cpus-per-task=2; echo "$status" >"$work/warned.status") &
runner=$!
wait_until 60 "part 3 to start" test -s "$work/warned-3/node" || fail "part 3 never started"
on_host head scancel --batch --signal=USR1 "$(cat "$work/warned-reports/run/array")_3"
wait "$runner" || true
status=$(cat "$work/warned.status")
[ "$status" -eq 0 ] || { cat "$work/warned.err" "$work/warned-reports/"*.err >&2; show_logs; fail "with part 3 warned of its time limit, slurm-batch.sh exited with $status"; }
compare_with_one_run "$tessmend" "$work/warned" "$work/warned-single" "$work/warned.out"
grep -q -- "--fence=[^ ]*part-3.fence:2 " "$work/stuck-till-warned.started" ||
  fail "part 3 was not tried again after Slurm's warning"
no_job_left "a part warned of its time limit"
fresh stuck-always
wrapper stuck-every-try 'if [ "$part" = 3 ]; then sleep 300; exit 1; fi'
recipe stuck-always stuck-every-try 4 -t 3 -r 2 -- --cpus-per-task=2
[ "$status" -eq 1 ] || { cat "$work/stuck-always.err" >&2; fail "a part stuck on every try gave status $status, not 1"; }
grep -q '^slurm-batch.sh: part 3 ended FAILED (exit 124:0): see ' "$work/stuck-always.err" ||
  { cat "$work/stuck-always.err" >&2; fail "the part stuck on every try is not named"; }
grep -qx 'slurm-batch.sh: part 3, try 2 ran out of its time, the last of its 2 tries' \
  "$work/stuck-always-reports/part-3.err" || { cat "$work/stuck-always-reports/part-3.err" >&2; fail "the last try's end is not told"; }
[ "$(awk '$2 == 3' "$work/stuck-every-try.started" | wc -l)" -eq 2 ] || fail "part 3 did not get exactly 2 tries"
no_job_left "a part stuck on every try"
echo "a stuck part was ended at its time limit, or at Slurm's warning, and tried again; one stuck on every try failed after its 2 tries"

# 5. The script is killed once the parts run: --follow waits for the run and prints one run's
# report; --cancel of another run cancels every job and closes the fences, and nothing runs on.
fresh followed
wrapper slowish 'sleep 3'
(recipe followed slowish 4 -- --cpus-per-task=2) &
runner=$!
wait_until 30 "a part to start" test -s "$work/slowish.started" || fail "no part started"
kill_recipe slurm-batch.sh followed
wait "$runner" || true
[ ! -s "$work/followed.out" ] || fail "the script ended by itself, not killed"
status=0
(cd "$work/followed" && on_host head timeout 120 "$tools/slurm-batch.sh" --follow "$work/followed-reports") \
  >"$work/followed.out" 2>"$work/followed.err" || status=$?
[ "$status" -eq 0 ] || { cat "$work/followed.err" >&2; fail "--follow exited with $status"; }
compare_with_one_run "$tessmend" "$work/followed" "$work/followed-single" "$work/followed.out"
fenced_everywhere followed

fresh cancelled
wrapper sleeps 'sleep 300; exit 1'
(recipe cancelled sleeps 4 -- --cpus-per-task=2) &
runner=$!
wait_until 30 "a part to start" test -s "$work/sleeps.started" || fail "no part started"
kill_recipe slurm-batch.sh cancelled
wait "$runner" || true
status=0
on_host head timeout 120 "$tools/slurm-batch.sh" --cancel "$work/cancelled-reports" \
  >"$work/cancelled.out" 2>"$work/cancelled.err" || status=$?
[ "$status" -eq 0 ] || { cat "$work/cancelled.err" >&2; fail "--cancel exited with $status"; }
fenced_everywhere cancelled
no_job_left "--cancel"
for part in 1 2 3 4; do
  grep -qx "slurm-batch.sh: part $part did not finish: it was cancelled" "$work/cancelled.err" ||
    { cat "$work/cancelled.err" >&2; fail "part $part, cancelled, is not named"; }
done
echo "a killed script's run was followed to one run's result, and another cancelled with nothing left running"
# 6. A ring group (ring/a.dxf to ring/b.dxf, then ring/b.dxf to ring/a.dxf), whose part Slurm
# may start again after it converted, is refused before it writes: the run fails naming its part,
# and the ring's files stay as they were.
mkdir "$work/ring"
make_ring_batch "$examples" "$work/ring"
ring_before=$(cat "$work/ring/ring/a.dxf" "$work/ring/ring/b.dxf" | sha256sum)
wrapper noted-ring ''
recipe ring noted-ring 3
[ "$status" -eq 1 ] || { cat "$work/ring.err" >&2; fail "a ring group gave status $status, not 1"; }
[ ! -s "$work/ring.out" ] || fail "a report was printed for a ring group"
grep -E -q '^slurm-batch.sh: part [0-9]+ ended FAILED' "$work/ring.err" ||
  { cat "$work/ring.err" >&2; fail "the part of the ring group is not named"; }
[ "$(cat "$work/ring/ring/a.dxf" "$work/ring/ring/b.dxf" | sha256sum)" = "$ring_before" ] ||
  fail "the ring group's files were written"
no_job_left "a ring group"
echo "a ring group's part was refused, its files unchanged"
echo "slurm-batch.sh: tries cannot overlap, options reach the parts, dependencies join, stuck parts are tried again, runs are followed and cancelled"
