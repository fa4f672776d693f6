#!/usr/bin/env bash
# Runs tools/parallel-ssh.sh through GNU parallel against two real sshd on 127.0.0.1 ("hosta" and
# "hostb", one port each, with a throw-away host key and client key) and a third host that is
# down, and checks that the files and the merged report are those of one tessmend run on a copy
# of the same folder; then that a lost, cut or failed part is never merged in silence.
#
#   ssh_test.sh TESSMEND TESSMEND_PARALLEL EXAMPLES_DIR TOOLS_DIR
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
tessmend=$1
program=$2
examples=$3
tools=$4

[ "$(uname -s)" = Linux ] || skip "the engine tests run on Linux"
need_program /usr/sbin/sshd ssh ssh-keygen parallel perl
[ -x "$program" ] || skip "$program is not built"

work=$(mktemp -d)
pids=()
cleanup() {
  stop_pid "${pids[@]}"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# sshd started by root needs its privilege separation folder, which Debian creates only when it
# starts its own sshd service. As another user sshd runs without it, for that user alone.
if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
  mkdir -m 0755 /run/sshd
fi
mkdir -m 700 "$work/ssh" "$work/home"
ssh-keygen -q -t ed25519 -N '' -C tessmend-test-host -f "$work/ssh/host_key"
ssh-keygen -q -t ed25519 -N '' -C tessmend-test-client -f "$work/ssh/client_key"
cp "$work/ssh/client_key.pub" "$work/ssh/authorized_keys"
sed "s|@WORK@|$work|g" "$here/sshd_config.in" >"$work/ssh/sshd_config"

# start_sshd NAME: starts one sshd on a free port and sets port_NAME; a port lost to another
# process before sshd bound it is replaced by another.
start_sshd() {
  local name=$1 port pid _
  for _ in 1 2 3 4 5; do
    port=$(free_port)
    /usr/sbin/sshd -D -e -f "$work/ssh/sshd_config" -o "Port=$port" \
      -o "PidFile=$work/ssh/$name.pid" 2>"$work/ssh/$name.log" &
    pid=$!
    pids+=("$pid")
    # sshd writes its pid file once it listens.
    wait_until 10 "sshd $name to listen" eval "[ -s '$work/ssh/$name.pid' ] || ! kill -0 $pid"
    if [ -s "$work/ssh/$name.pid" ]; then
      printf -v "port_$name" '%s' "$port"
      return 0
    fi
    wait "$pid" 2>/dev/null || true
  done
  cat "$work/ssh/$name.log" >&2
  fail "sshd $name does not start"
}
port_a=
port_b=
start_sshd a
start_sshd b
port_c=$(free_port)
sed -e "s|@WORK@|$work|g" -e "s|@PORT_A@|$port_a|" -e "s|@PORT_B@|$port_b|" \
  -e "s|@PORT_C@|$port_c|" "$here/ssh_config.in" >"$work/ssh/config"
export PARALLEL_SSH="ssh -F $work/ssh/config"
for host in hosta hostb; do
  timeout 20 ssh -F "$work/ssh/config" "$host" true || { cat "$work/ssh/"*.log >&2; fail "cannot log in to $host"; }
done

mkdir "$work/run"
make_batch "$examples" "$work/run"
cp -R "$work/run" "$work/single"

# The first try of part 2 fails after a line of output, as on a host where the program cannot
# read the batch file; GNU parallel must try it again on the other host, and its report must
# then hold that try's lines alone.
cat >"$work/flaky" <<EOF
#!/bin/sh
case " \$* " in
  *" --part 2/"*)
    if mkdir '$work/tried-2' 2>/dev/null; then
      echo "half a report"
      echo "flaky: cannot read the batch file" >&2
      exit 2
    fi ;;
esac
exec '$program' "\$@"
EOF
chmod +x "$work/flaky"

status=0
(cd "$work/run" && TESSMEND_PARALLEL=$work/flaky timeout 60 \
  "$tools/parallel-ssh.sh" -a hosta,hostb,hostc 5 batch.txt "$work/reports") \
  >"$work/merged.report" 2>"$work/recipe.err" || status=$?
[ "$status" -eq 0 ] || { cat "$work/recipe.err" >&2; fail "parallel-ssh.sh exited with $status"; }
[ -d "$work/tried-2" ] || fail "part 2 never failed, so its second try is untested"
compare_with_one_run "$tessmend" "$work/run" "$work/single" "$work/merged.report" -a

# merge_refuses WHAT REPORT...: the merge must exit 1 with a line on the error stream and print
# no report.
merge_refuses() {
  local what=$1 code=0
  shift
  (cd "$work/run" && "$program" --merge batch.txt "$@") >"$work/refused.out" 2>"$work/refused.err" ||
    code=$?
  [ "$code" -eq 1 ] || fail "the merge of $what exited with $code, not 1"
  [ -s "$work/refused.err" ] || fail "the merge of $what printed no reason"
  [ ! -s "$work/refused.out" ] || fail "the merge of $what printed a report"
}
r=$work/reports
merge_refuses "four of five parts" "$r/part-1.report" "$r/part-2.report" "$r/part-4.report" "$r/part-5.report"
mv "$r/part-3.report" "$work/part-3.report"
merge_refuses "a deleted part" "$r"/part-{1,2,3,4,5}.report
mv "$work/part-3.report" "$r/part-3.report"
head -c "$(($(wc -c <"$r/part-4.report") / 2))" "$r/part-4.report" >"$work/cut.report"
merge_refuses "a part cut short" "$r"/part-{1,2,3}.report "$work/cut.report" "$r/part-5.report"

# A rerun into the same folder would merge old reports: it is refused before anything runs.
status=0
(cd "$work/run" && TESSMEND_PARALLEL=$program "$tools/parallel-ssh.sh" hosta 5 batch.txt "$r") \
  >/dev/null 2>"$work/rerun.err" || status=$?
if [ "$status" -ne 2 ] || ! grep -q 'not empty' "$work/rerun.err"; then
  fail "a rerun into a folder of old reports was not refused (status $status)"
fi

# A part that fails on every try: no report is printed and the script fails.
sed "s|mkdir '$work/tried-2' 2>/dev/null|true|" "$work/flaky" >"$work/broken"
chmod +x "$work/broken"
status=0
(cd "$work/run" && TESSMEND_PARALLEL=$work/broken timeout 60 \
  "$tools/parallel-ssh.sh" hosta,hostb 5 batch.txt "$work/reports-broken") \
  >"$work/broken.out" 2>"$work/broken.err" || status=$?
[ "$status" -eq 1 ] || { cat "$work/broken.err" >&2; fail "a failed part gave status $status, not 1"; }
[ ! -s "$work/broken.out" ] || fail "a report was printed although part 2 failed"
echo "parallel-ssh.sh gives one run's files and report; lost, cut and failed parts are refused"
