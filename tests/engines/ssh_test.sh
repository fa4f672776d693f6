#!/usr/bin/env bash
# Runs tools/parallel-ssh.sh through GNU parallel on hosts of their own: a head host that runs
# the recipe and host1 to host4, each with its own hostname, address and sshd (network and UTS
# namespaces joined by a bridge; files are shared, as on a shared file system). host4 is down
# from the start. The files and the merged report must be those of one tessmend run on a copy of
# the same folder; a part that fails once, a link cut in the middle of a part and a part that
# hangs must be tried again elsewhere in bounded time; a part that converts and then fails must
# end in one run's result or a refusal naming a part, and so must a rerun of a failed run; a
# part that fails on every try must be named, and no part started after it.
#
#   ssh_test.sh TESSMEND TESSMEND_PARALLEL EXAMPLES_DIR TOOLS_DIR [tries]
#
# With "tries", the cases of ssh_tries.sh run on the same hosts instead: tries that cannot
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
need_program /usr/sbin/sshd ssh ssh-keygen parallel perl
[ -x "$program" ] || skip "$program is not built"
net_available || skip "hosts of their own need root, unshare, nsenter and ip with bridges"

work=$(mktemp -d)
cleanup() {
  net_teardown
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# sshd started by root needs its privilege separation folder, which Debian creates only when it
# starts its own sshd service.
[ -d /run/sshd ] || mkdir -m 0755 /run/sshd
mkdir -m 700 "$work/ssh" "$work/home"
ssh-keygen -q -t ed25519 -N '' -C tessmend-test-host -f "$work/ssh/host_key"
ssh-keygen -q -t ed25519 -N '' -C tessmend-test-client -f "$work/ssh/client_key"
cp "$work/ssh/client_key.pub" "$work/ssh/authorized_keys"
sed "s|@WORK@|$work|g" "$here/sshd_config.in" >"$work/ssh/sshd_config"
sed -e "s|@WORK@|$work|g" -e "s|@NET@|$net_prefix|g" "$here/ssh_config.in" >"$work/ssh/config"

net_host head 10
for i in 1 2 3 4; do
  net_host "host$i" "1$i"
done
for i in 1 2 3 4; do
  on_host "host$i" /usr/sbin/sshd -D -e -f "$work/ssh/sshd_config" -o "PidFile=$work/ssh/host$i.pid" \
    2>"$work/ssh/host$i.log" &
done
for i in 1 2 3 4; do
  wait_until 10 "sshd on host$i" test -s "$work/ssh/host$i.pid" ||
    { cat "$work/ssh/host$i.log" >&2; fail "sshd does not start on host$i"; }
  [ "$(on_host head timeout 20 ssh -F "$work/ssh/config" "host$i" hostname)" = "host$i" ] ||
    { cat "$work/ssh/"*.log >&2; fail "cannot log in to host$i"; }
done
# host4 is down from the start: its packets are lost.
cut_link 14

# Every ssh command of GNU parallel goes through this one, which notes the host and command.
cat >"$work/ssh-noted" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>'$work/ssh.log'
exec ssh -F '$work/ssh/config' "\$@"
EOF
chmod +x "$work/ssh-noted"

# wrapper NAME BODY: writes the program stand-in NAME, which runs the shell code BODY with $part
# set to its part's number, then the program unless BODY ended it. The merge runs the program
# as it is.
wrapper() {
  cat >"$work/$1" <<EOF
#!/bin/sh
part=\$(printf '%s\n' "\$*" | sed -n 's|.*--part \([0-9]*\)/.*|\1|p')
[ -n "\$part" ] || exec '$program' "\$@"
$2
exec '$program' "\$@"
EOF
  chmod +x "$work/$1"
}

# run NAME PROGRAM [OPTION...] HOSTS PARTS: runs the recipe on the head host in folder NAME,
# bounded to 90 s, with the reports in NAME-reports, its output in NAME.out and NAME.err; sets
# status to its exit status.
run() {
  local name=$1 stand_in=$2
  shift 2
  status=0
  (cd "$work/$name" && on_host head env TESSMEND_PARALLEL="$work/$stand_in" \
    PARALLEL_SSH="$work/ssh-noted" timeout 90 "$tools/parallel-ssh.sh" "$@" batch.txt \
    "$work/$name-reports") >"$work/$name.out" 2>"$work/$name.err" || status=$?
}

if [ "$cases" = tries ]; then
  . "$here/ssh_tries.sh"
  exit 0
fi

# 1. The first try of part 2 fails after a line of output, as on a host where the program cannot
# read the batch file: GNU parallel must try it again on another host, and its report must then
# hold that try's lines alone. host4 is down, and must be left out before any part goes to it.
fresh plain
wrapper flaky 'if [ "$part" = 2 ] && mkdir "'"$work"'/flaky-2" 2>/dev/null; then
  echo "half a report"; echo "flaky: cannot read the batch file" >&2; exit 2
fi'
start=$(date +%s.%N)
run plain flaky -a -k 1 host1,host2,host3,host4 5
end=$(date +%s.%N)
[ "$status" -eq 0 ] || { cat "$work/plain.err" >&2; fail "parallel-ssh.sh exited with $status"; }
[ -d "$work/flaky-2" ] || fail "part 2 never failed, so its second try is untested"
compare_with_one_run "$tessmend" "$work/plain" "$work/plain-single" "$work/plain.out" -a
# GNU parallel sends each command as hexadecimal arguments of perl, after "@ARGV".
sent_parts=$(perl -ne 'my @f = split; my ($i) = grep { $f[$_] =~ /\@ARGV$/ } 0 .. $#f;
  next unless defined $i; my ($host) = grep { /^host[0-9]$/ } @f;
  print "$host\n" if pack("H*", join("", @f[$i + 1 .. $#f])) =~ /--part/' "$work/ssh.log")
[ -n "$sent_parts" ] || fail "no part found in the commands sent by ssh"
if grep -qx host4 <<<"$sent_parts"; then
  fail "a part was sent to host4, which was down from the start"
fi
took=$(awk "BEGIN { print $end - $start }")
echo "5 parts on 3 hosts (1 down): $took s"
# Here it takes about 12 s, two connect timeouts of 3 s among them; a login to the down host
# that waits for GNU parallel's own limit instead takes 20 to 30 s more.
awk "BEGIN { exit !($took < 25) }" || fail "with host4 down, the recipe took $took s"

# merge_refuses WHAT REPORT...: the merge must exit 1 with a line on the error stream and print
# no report.
merge_refuses() {
  local what=$1 code=0
  shift
  (cd "$work/plain" && "$program" --merge batch.txt "$@") >"$work/refused.out" 2>"$work/refused.err" ||
    code=$?
  [ "$code" -eq 1 ] || fail "the merge of $what exited with $code, not 1"
  [ -s "$work/refused.err" ] || fail "the merge of $what printed no reason"
  [ ! -s "$work/refused.out" ] || fail "the merge of $what printed a report"
}
r=$work/plain-reports
merge_refuses "four of five parts" "$r/part-1.report" "$r/part-2.report" "$r/part-4.report" "$r/part-5.report"
mv "$r/part-3.report" "$work/part-3.report"
merge_refuses "a deleted part" "$r"/part-{1,2,3,4,5}.report
mv "$work/part-3.report" "$r/part-3.report"
head -c "$(($(wc -c <"$r/part-4.report") / 2))" "$r/part-4.report" >"$work/cut.report"
merge_refuses "a part cut short" "$r"/part-{1,2,3}.report "$work/cut.report" "$r/part-5.report"

# A rerun into the same folder would merge old reports: it is refused before anything runs.
status=0
(cd "$work/plain" && TESSMEND_PARALLEL=$program "$tools/parallel-ssh.sh" host1 5 batch.txt "$r") \
  >/dev/null 2>"$work/rerun.err" || status=$?
if [ "$status" -ne 2 ] || ! grep -q 'not empty' "$work/rerun.err"; then
  fail "a rerun into a folder of old reports was not refused (status $status)"
fi

# 2. The link of the host running part 3 is cut before the part converts anything: ssh must give
# the connection up (keep-alive) and part 3 must be converted again on another host.
fresh cut
wrapper stalls 'if [ "$part" = 3 ] && mkdir "'"$work"'/stalls-3" 2>/dev/null; then
  hostname >"'"$work"'/stalls-3/host"; sleep 300; exit 1
fi'
(run cut stalls -k 1 host1,host2,host3 4; echo "$status" >"$work/cut.status") &
recipe=$!
wait_until 60 "part 3 to start" test -s "$work/stalls-3/host" || fail "part 3 never started"
host=$(cat "$work/stalls-3/host")
cut_link "1${host#host}"
cut_at=$(date +%s.%N)
wait "$recipe" || true
end=$(date +%s.%N)
mend_link "1${host#host}"
status=$(cat "$work/cut.status")
[ "$status" -eq 0 ] || { cat "$work/cut.err" >&2; fail "with the link of $host cut, parallel-ssh.sh exited with $status"; }
compare_with_one_run "$tessmend" "$work/cut" "$work/cut-single" "$work/cut.out"
took=$(awk "BEGIN { print $end - $cut_at }")
echo "the link of $host cut in part 3: the recipe ended $took s later"
awk "BEGIN { exit !($took < 20) }" || fail "the recipe ended $took s after the link of $host was cut"

# 3. The first try of part 4 hangs with its link up: -t ends it and part 4 runs again elsewhere.
fresh hang
wrapper hangs 'if [ "$part" = 4 ] && mkdir "'"$work"'/hangs-4" 2>/dev/null; then sleep 300; exit 1; fi'
run hang hangs -k 1 -t 4 host1,host2,host3 4
[ "$status" -eq 0 ] || { cat "$work/hang.err" >&2; fail "with part 4 hanging, parallel-ssh.sh exited with $status"; }
[ -d "$work/hangs-4" ] || fail "part 4 never hung, so the time limit is untested"
compare_with_one_run "$tessmend" "$work/hang" "$work/hang-single" "$work/hang.out"

# 4. Every part converts its pairs and then fails once, as when a host dies after its part's
# last pair: the retries read again what the first tries wrote. The recipe must then give one
# run's result, or fail naming a part, never a different result.
fresh again
wrapper converts-then-fails 'if mkdir "'"$work"'/again-$part" 2>/dev/null; then
  "'"$program"'" "$@"; exit 255
fi'
run again converts-then-fails -k 1 host1,host2,host3 5
one_run_or_refusal "$tessmend" "$status" "$work/again" "$work/again.out" "$work/again.err" \
  "parts converted again after a failed try"

# 5. While the other parts take a while, part 2 fails on every try: the script names part 2, prints
# no report, and no part starts once part 2 has failed for good.
fresh broken
wrapper fails-always 'echo "$part" >>"'"$work"'/broken-started"
if [ "$part" = 2 ]; then echo "broken: cannot read the batch file" >&2; exit 2; fi
sleep 2'
run broken fails-always -k 1 host1,host2 5
[ "$status" -eq 1 ] || { cat "$work/broken.err" >&2; fail "a failed part gave status $status, not 1"; }
[ ! -s "$work/broken.out" ] || fail "a report was printed although part 2 failed"
grep -q '^parallel-ssh.sh: part 2 failed on every try, the last on host[12] (exit 2): see ' \
  "$work/broken.err" || { cat "$work/broken.err" >&2; fail "the part that failed on every try is not named"; }
if grep -qx 5 "$work/broken-started"; then
  fail "part 5 started after part 2 had failed on every try"
fi
grep -qx 'parallel-ssh.sh: part 5 did not run' "$work/broken.err" ||
  { cat "$work/broken.err" >&2; fail "the part that never started is not named"; }
# 6. The failed runs of 4 and 5 are run again, each into a new reports folder, over what their
# parts wrote: one run's result, or a refusal naming a part.
for name in again broken; do
  status=0
  (cd "$work/$name" && on_host head env TESSMEND_PARALLEL="$program" PARALLEL_SSH="$work/ssh-noted" \
    timeout 90 "$tools/parallel-ssh.sh" -k 1 host1,host2 5 batch.txt "$work/$name-reports-2") \
    >"$work/$name-rerun.out" 2>"$work/$name-rerun.err" || status=$?
  one_run_or_refusal "$tessmend" "$status" "$work/$name" "$work/$name-rerun.out" \
    "$work/$name-rerun.err" "the rerun of the failed run $name"
done
echo "parallel-ssh.sh gives one run's files and report; down hosts, cut links, hangs and failed parts end in bounded time"
