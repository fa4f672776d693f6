# Shared by the engine tests (sourced by bash): skipping, waiting, free ports, the generated batch
# and the comparison with one run of tessmend.

# Skips the test with REASON (exit 77, CTest's SKIP_RETURN_CODE). Under CI, which installs every
# engine, TESSMEND_REQUIRE_ENGINES=1 makes a skip a failure, so that a missing engine cannot pass
# unnoticed.
skip() {
  if [ "${TESSMEND_REQUIRE_ENGINES:-0}" = 1 ]; then
    echo "FAIL: the test cannot run here, and TESSMEND_REQUIRE_ENGINES=1: $1" >&2
    exit 1
  fi
  echo "SKIP: $1"
  exit 77
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# need_program NAME...: skips unless every NAME is an executable (a path or on PATH).
need_program() {
  local name
  for name in "$@"; do
    command -v "$name" >/dev/null 2>&1 || skip "$name is not installed"
  done
}

# wait_until SECONDS WHAT COMMAND...: runs COMMAND every 0.1 s until it succeeds; after SECONDS
# prints that it timed out waiting for WHAT and returns 1.
wait_until() {
  local limit=$(($1 * 10)) what=$2 tries=0
  shift 2
  until "$@" >/dev/null 2>&1; do
    tries=$((tries + 1))
    if [ "$tries" -ge "$limit" ]; then
      echo "FAIL: timed out after $((limit / 10)) s waiting for $what" >&2
      return 1
    fi
    sleep 0.1
  done
}

# free_port: prints a TCP port on 127.0.0.1 that nothing listens on, below the range the kernel
# picks outgoing ports from. A daemon may still lose it to another process before it binds; the
# callers see that in the daemon's log.
free_port() {
  local port tries=0
  while [ "$tries" -lt 100 ]; do
    port=$((20000 + RANDOM % 12000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
    tries=$((tries + 1))
  done
  fail "no free port found"
}

# stop_pid PID...: ends processes this test started, SIGTERM first and SIGKILL after 10 s.
stop_pid() {
  local pid tries
  for pid in "$@"; do
    kill "$pid" 2>/dev/null || continue
    tries=0
    while kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 100 ]; do
      sleep 0.1
      tries=$((tries + 1))
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

# make_batch EXAMPLES FOLDER: writes FOLDER/batch.txt and its drawings. Every drawing has bytes of
# its own (one height of the example grid changed), and the pairs hold what keeps pairs in one
# group: chains of outputs read by later pairs, an output written twice, an input that a later
# pair writes over, and a missing input.
make_batch() {
  local examples=$1 folder=$2 i
  mkdir -p "$folder/in" "$folder/out" "$folder/chain" "$folder/again"
  : >"$folder/batch.txt"
  for i in $(seq 1 36); do
    sed "s/^0\.750000\$/$i.75/" "$examples/grid-lf.dxf" >"$folder/in/$i.dxf"
    printf 'in/%s.dxf\nout/%s.dxf\n' "$i" "$i" >>"$folder/batch.txt"
    case "$i" in
      7 | 21) printf 'out/%s.dxf\nchain/%s.dxf\nchain/%s.dxf\nagain/%s.dxf\n' "$i" "$i" "$i" "$i" \
                >>"$folder/batch.txt" ;;
      12) printf 'in/3.dxf\nout/5.dxf\n' >>"$folder/batch.txt" ;;
      16) printf 'in/30.dxf\nagain/in-16.dxf\nin/17.dxf\nin/30.dxf\n' >>"$folder/batch.txt" ;;
      25) printf 'in/missing.dxf\nout/missing.dxf\n' >>"$folder/batch.txt" ;;
    esac
  done
}

# make_ring_batch EXAMPLES FOLDER: writes FOLDER/batch.txt with six pairs of their own and a ring,
# ring/a.dxf to ring/b.dxf then ring/b.dxf to ring/a.dxf: a group whose later pair writes over
# what its earlier pair read, so that a try of its part after one that converted reads what that
# one wrote, and nothing in the reports tells.
make_ring_batch() {
  local examples=$1 folder=$2 i
  mkdir -p "$folder/in" "$folder/out" "$folder/ring"
  : >"$folder/batch.txt"
  for i in 1 2 3 4 5 6; do
    sed "s/^0\.750000\$/$i.75/" "$examples/grid-lf.dxf" >"$folder/in/$i.dxf"
    printf 'in/%s.dxf\nout/%s.dxf\n' "$i" "$i" >>"$folder/batch.txt"
  done
  sed 's/^0\.750000$/0.5/' "$examples/grid-lf.dxf" >"$folder/ring/a.dxf"
  sed 's/^0\.750000$/0.25/' "$examples/grid-lf.dxf" >"$folder/ring/b.dxf"
  printf 'ring/a.dxf\nring/b.dxf\nring/b.dxf\nring/a.dxf\n' >>"$folder/batch.txt"
}

# fresh NAME: a new folder $work/NAME with make_batch's batch of $examples' drawings, and
# $work/NAME-single, its copy for one tessmend run. The test sets work and examples.
fresh() {
  mkdir "$work/$1"
  make_batch "$examples" "$work/$1"
  cp -R "$work/$1" "$work/$1-single"
}

# compare_with_one_run TESSMEND RUN SINGLE MERGED [OPTION]: runs tessmend once in SINGLE, a copy
# of RUN made before the recipe ran, and fails unless the merged report MERGED and every file of
# the two folders are the same bytes.
compare_with_one_run() {
  local tessmend=$1 run=$2 single=$3 merged=$4 option=${5:-}
  (cd "$single" && "$tessmend" ${option:+"$option"} batch.txt >../single.report) || fail "tessmend failed"
  cmp "$merged" "$single/../single.report" || fail "the merged report differs from one run's"
  diff -r "$single" "$run" >/dev/null || { diff -rq "$single" "$run" >&2; fail "the files differ from one run's"; }
  grep -q 'quads saved to chain/21.dxf' "$merged" || fail "the merged report lacks a chained pair"
}

# one_run_or_refusal TESSMEND STATUS RUN OUT ERR WHAT: a recipe that ended with STATUS in folder
# RUN (RUN-single its copy from before), its output in OUT and errors in ERR, gave either one
# run's result (status 0) or a refusal naming a part and no report; fails otherwise. WHAT names
# the case in the lines printed.
one_run_or_refusal() {
  local tessmend=$1 status=$2 run=$3 out=$4 err=$5 what=$6
  if [ "$status" -eq 0 ]; then
    (compare_with_one_run "$tessmend" "$run" "$run-single" "$out") ||
      fail "$what gave exit 0 and what one run does not give"
    echo "$what: one run's result"
  else
    grep -E -q 'part [0-9]+' "$err" ||
      { cat "$err" >&2; fail "$what ended with $status and no line naming a part"; }
    [ ! -s "$out" ] || fail "a report was printed although $what ended with $status"
    echo "$what: refused, $(grep -E -m 1 'part [0-9]+' "$err")"
  fi
}

# Machines of their own for the engine tests: each "host" is a holder process in network and UTS
# namespaces of its own (its own hostname and interfaces; files, users and processes are this
# machine's), joined to the others by a veth pair on a bridge of this test, so that cutting the
# link of one host is `ip link set DOWN`. No address of this machine's own network is added or
# changed: the hosts talk only among themselves on the bridge. Every name carries the test's
# process id, so that tests running at once do not meet.
net_prefix=10.213.0
net_tag=te$(printf %x "$$")
net_bridge=
net_holders=()

# net_available: whether this machine lets the test make namespaces and links (root, the
# commands present, a bridge allowed); the callers skip otherwise.
net_available() {
  [ "$(id -u)" -eq 0 ] || return 1
  command -v unshare >/dev/null && command -v nsenter >/dev/null && command -v ip >/dev/null ||
    return 1
  ip link add "${net_tag}x" type bridge 2>/dev/null || return 1
  ip link del "${net_tag}x"
}

# net_host NAME INDEX: starts host NAME at address $net_prefix.INDEX on the test's bridge, its
# link up, and sets holder_NAME to the holder's pid. Commands enter it with `on_host NAME`.
net_host() {
  local name=$1 index=$2 pid
  if [ -z "$net_bridge" ]; then
    net_bridge=${net_tag}b
    ip link add "$net_bridge" type bridge || fail "cannot make the bridge $net_bridge"
    ip link set "$net_bridge" up
  fi
  unshare --net --uts sh -c "hostname '$name' && exec sleep 1000000" </dev/null >/dev/null 2>&1 &
  pid=$!
  net_holders+=("$pid")
  printf -v "holder_$name" '%s' "$pid"
  wait_until 10 "host $name" eval "[ \"\$(nsenter --uts -t $pid hostname)\" = '$name' ]" ||
    fail "host $name does not start"
  ip link add "$net_tag$index" type veth peer name "${net_tag}p$index" ||
    fail "cannot make the link of $name"
  ip link set "${net_tag}p$index" netns "$pid"
  nsenter --net -t "$pid" sh -c "ip link set lo up && ip link set '${net_tag}p$index' name eth0 &&
    ip addr add '$net_prefix.$index/24' dev eth0 && ip link set eth0 up" ||
    fail "cannot give $name its address"
  ip link set "$net_tag$index" master "$net_bridge"
  ip link set "$net_tag$index" up
}

# on_host NAME COMMAND...: runs COMMAND on host NAME (in its namespaces).
on_host() {
  local holder_var=holder_$1
  shift
  nsenter --net --uts -t "${!holder_var}" "$@"
}

# cut_link INDEX / mend_link INDEX: takes the link of the host at INDEX down or up again; its
# packets are then lost, as when a cable or a switch fails.
cut_link() { ip link set "$net_tag$1" down; }
mend_link() { ip link set "$net_tag$1" up; }

# every_pid: the id of every process of this machine, one a line.
every_pid() {
  local entry
  for entry in /proc/[0-9]*; do
    echo "${entry#/proc/}"
  done
}

# part_pids: the processes of parts of this test, anywhere: the test's stand-ins of the program
# put TESSMEND_TEST_PART_OF=$work in their environment, which what they start inherits.
part_pids() {
  local pid
  for pid in $(every_pid); do
    if tr '\0' '\n' 2>/dev/null <"/proc/$pid/environ" | grep -qx "TESSMEND_TEST_PART_OF=$work"; then
      echo "$pid"
    fi
  done
  return 0
}

# kill_recipe SCRIPT NAME: kills at once the recipe SCRIPT that runs into the reports folder
# $work/NAME-reports, as a lost session would.
kill_recipe() {
  local pid
  for pid in $(every_pid); do
    case "$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")" in
      *"$1 "*"batch.txt $work/$2-reports"*) kill -KILL "$pid" 2>/dev/null || true ;;
    esac
  done
}

# host_pids NAME: the processes running on host NAME (in its network namespace), holder aside.
host_pids() {
  local holder_var=holder_$1 ns pid
  ns=$(readlink "/proc/${!holder_var}/ns/net") || return 0
  for pid in $(every_pid); do
    [ "$pid" != "${!holder_var}" ] || continue
    [ "$(readlink "/proc/$pid/ns/net" 2>/dev/null)" = "$ns" ] && echo "$pid"
  done
  return 0
}

# kill_host NAME: kills every process on host NAME at once, as a machine that loses its power.
kill_host() {
  local pids
  pids=$(host_pids "$1")
  [ -z "$pids" ] || kill -KILL $pids 2>/dev/null || true
}

# net_teardown: ends every process on the test's hosts, then the holders, the links and the
# bridge. Called from the tests' EXIT traps, so it runs whatever way a test ends.
net_teardown() {
  local pid ns other
  for pid in "${net_holders[@]}"; do
    ns=$(readlink "/proc/$pid/ns/net" 2>/dev/null) || continue
    for other in $(every_pid); do
      [ "$other" != "$pid" ] || continue
      [ "$(readlink "/proc/$other/ns/net" 2>/dev/null)" = "$ns" ] && kill -KILL "$other" 2>/dev/null
    done
  done
  [ "${#net_holders[@]}" -eq 0 ] || stop_pid "${net_holders[@]}"
  net_holders=()
  # The veth pairs go with their namespaces; the bridge is the test's to delete.
  [ -z "$net_bridge" ] || ip link del "$net_bridge" 2>/dev/null || true
  net_bridge=
}
