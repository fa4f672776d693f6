# The cases of ssh_test.sh with "tries", sourced by it once its hosts run (bash): tessmend-parallel's
# own options must reach every part; a ring group whose part is tried again must not give exit 0
# and another result than one run's; a run whose script was killed must be followed to its end,
# and cancelled with nothing left running or writing, a try that outlives its GNU parallel
# fenced.

# fenced_everywhere NAME ERR: fails unless ERR says that every try ended or is fenced, and every
# fence of the run in NAME-reports is closed.
fenced_everywhere() {
  local fence
  grep -qx 'parallel-ssh.sh: every try of the run has ended or is fenced: none writes any more' "$2" ||
    { cat "$2" >&2; fail "$1: the recipe did not say that every try has ended or is fenced"; }
  for fence in "$work/$1-reports/run/"part-*.fence; do
    [ "$(cat "$fence")" = closed ] || fail "$1: $fence is not closed: $(cat "$fence")"
  done
}

no_part_running() { [ -z "$(part_pids)" ]; }

# 1. tessmend-parallel's options reach every part, from TESSMEND_PARALLEL's words and from -o, and
# the run gives what one run with them gives.
fresh options
cat >"$work/codes-run" <<EOF
#!/bin/sh
exec '$program' --read=codes --placed-faces=5000 "\$@"
EOF
chmod +x "$work/codes-run"
wrapper noted-options 'echo "$part $*" >>"'"$work"'/options.started"'
run options "noted-options --read=codes" -o --placed-faces=5000 -k 1 host1,host2,host3 4
[ "$status" -eq 0 ] || { cat "$work/options.err" >&2; fail "with options for the parts, parallel-ssh.sh exited with $status"; }
compare_with_one_run "$work/codes-run" "$work/options" "$work/options-single" "$work/options.out"
[ "$(grep -c -- ' --read=codes --placed-faces=5000 ' "$work/options.started")" -eq 4 ] ||
  { cat "$work/options.started" >&2; fail "the options did not reach every part"; }
fenced_everywhere options "$work/options.err"
echo "options reached every part"

# 2. A ring group (ring/a.dxf to ring/b.dxf, then ring/b.dxf to ring/a.dxf) in a part whose first
# try converts and then fails: the second try would read what the first wrote, and nothing in
# the reports tells. The part must be refused before it writes, on every try, so that the run
# fails naming it and the ring's files stay as they were.
make_ring_batch "$examples" "$work/ring"
ring_before=$(cat "$work/ring/ring/a.dxf" "$work/ring/ring/b.dxf" | sha256sum)
wrapper ring-converts-then-fails 'if mkdir "'"$work"'/ring-$part" 2>/dev/null; then
"'"$program"'" "$@"; exit 255
fi'
run ring ring-converts-then-fails -k 1 host1,host2,host3 3
[ "$status" -eq 1 ] || { cat "$work/ring.err" >&2; fail "a ring group tried again gave status $status, not 1"; }
[ ! -s "$work/ring.out" ] || fail "a report was printed although the ring group was tried again"
grep -E -q '^parallel-ssh.sh: part [0-9]+ failed on every try' "$work/ring.err" ||
  { cat "$work/ring.err" >&2; fail "the part of the ring group is not named"; }
[ "$(cat "$work/ring/ring/a.dxf" "$work/ring/ring/b.dxf" | sha256sum)" = "$ring_before" ] ||
  fail "the ring group's files were written"
echo "a ring group's part was refused on every try, its files unchanged"

# 3. The script is killed while the parts run; its GNU parallel runs on. --follow waits for it,
# merges the reports and prints one run's report.
fresh followed
wrapper slowish 'echo "$part" >>"'"$work"'/followed.started"; sleep 2'
(run followed slowish -k 1 host1,host2,host3 5) &
runner=$!
wait_until 60 "a part to start" test -s "$work/followed.started" || fail "no part started"
kill_recipe parallel-ssh.sh followed
wait "$runner" || true
[ ! -s "$work/followed.out" ] || fail "the script ended by itself, not killed"
status=0
(cd "$work/followed" && on_host head env PARALLEL_SSH="$work/ssh-noted" timeout 90 \
  "$tools/parallel-ssh.sh" --follow "$work/followed-reports") >"$work/followed.out" \
  2>"$work/followed-follow.err" || status=$?
[ "$status" -eq 0 ] || { cat "$work/followed-follow.err" >&2; fail "--follow exited with $status"; }
compare_with_one_run "$tessmend" "$work/followed" "$work/followed-single" "$work/followed.out"
grep -q 'has ended before the run: following its GNU parallel' "$work/followed-follow.err" ||
  { cat "$work/followed-follow.err" >&2; fail "--follow did not tell that the script had ended"; }
fenced_everywhere followed "$work/followed-follow.err"
# A second --follow of the ended run prints its report again.
(cd "$work/followed" && on_host head "$tools/parallel-ssh.sh" --follow "$work/followed-reports") \
  >"$work/followed-again.out" 2>/dev/null || fail "a --follow of an ended run failed"
cmp "$work/followed.out" "$work/followed-again.out" || fail "a --follow of an ended run printed another report"
echo "a killed script's run was followed to one run's result"

# 4. The script is killed while the parts run, then the run is cancelled: GNU parallel and every
# try end, and a try that would write after the cancel writes nothing.
fresh cancelled
wrapper sleeps-then-converts 'export TESSMEND_TEST_PART_OF="'"$work"'"
echo "$part" >>"'"$work"'/cancelled.started"; sleep 4'
(run cancelled sleeps-then-converts -k 1 host1,host2,host3 5) &
runner=$!
wait_until 60 "a part to start" test -s "$work/cancelled.started" || fail "no part started"
kill_recipe parallel-ssh.sh cancelled
wait "$runner" || true
before=$(find "$work/cancelled" -type f -print0 | sort -z | xargs -0 sha256sum)
status=0
on_host head timeout 60 "$tools/parallel-ssh.sh" --cancel "$work/cancelled-reports" \
  >"$work/cancelled.out" 2>"$work/cancelled.err" || status=$?
[ "$status" -eq 0 ] || { cat "$work/cancelled.err" >&2; fail "--cancel exited with $status"; }
fenced_everywhere cancelled "$work/cancelled.err"
if pgrep -f -- "--joblog $work/cancelled-reports/joblog" >/dev/null; then
  fail "GNU parallel still runs after --cancel"
fi
wait_until 20 "every try to end" no_part_running || fail "tries still run after --cancel: $(part_pids)"
sleep 1
[ "$(find "$work/cancelled" -type f -print0 | sort -z | xargs -0 sha256sum)" = "$before" ] ||
  fail "a try wrote after --cancel"
echo "a killed script's run was cancelled: GNU parallel and every try ended, nothing written after"
echo "parallel-ssh.sh: options reach the parts, runs are followed and cancelled after the script was killed"
