#!/usr/bin/env bash
# Builds the fuzz preset and runs the libFuzzer targets at once, each for a bounded time of its
# own and from a fresh corpus seeded from the build tree's seed folders. Installs nothing. Exits
# non-zero when any target crashes, breaks one of its checks, leaks, hangs on an input or runs
# out of memory; the input that did it is kept in build-fuzz/fuzz/artifacts.
#
# FUZZ_SECONDS sets the time of the longest targets (default 60), and so of the whole run.
set -euo pipefail

cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"
jobs="$(nproc 2>/dev/null || echo 2)"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

build="build-fuzz/fuzz"
artifacts="$build/artifacts"
mkdir -p "$artifacts"
work="$(mktemp -d)"
pids=()
# A run cut short (an interruption, a failed step) stops the targets still running.
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT

# start NAME MAX_LEN [SECONDS]: starts the target in the background, its output in its own log.
# Conversion inputs have room for number texts longer than the 800 digits a long number keeps,
# split across many of the small blocks the target tries; coordinate texts of 4096 characters
# reach past that limit too.
names=()
start() {
  local name="$1" max_len="$2" time="${3:-$seconds}"
  local corpus="$work/$name"
  mkdir -p "$corpus"
  cp "$build/seeds/$name"/* "$corpus"/
  echo "== fuzz_$name for ${time}s"
  "$build/fuzz_$name" -max_total_time="$time" -max_len="$max_len" -rss_limit_mb=2048 \
    -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$corpus" \
    >"$work/$name.log" 2>&1 &
  names+=("$name")
  pids+=("$!")
}

# The targets run side by side, each for its own time, so the run takes as long as the longest.
start conversion 16384
start coordinate 4096
# The batch decoder is small: a third of the time reaches its every branch many times over.
start batch_text 4096 "$(( (seconds + 2) / 3 ))"
# The group readers, text and binary, beside them: each reading runs at nine block sizes, so
# the inputs stay shorter than the conversion's.
start codes_text 8192
start codes_binary 8192
# Edits of five bytes each to the part reports of a small batch: a few hundred edits at most.
start merge 1024

# Each target's result once all have ended, in the order started: a failed one's log tail with
# its name before every line, then one summary line a target.
status=0
summary=""
for i in "${!names[@]}"; do
  name="${names[$i]}"
  log="$work/$name.log"
  result=ok
  if ! wait "${pids[$i]}"; then
    result=FAILED
    status=1
    tail -n 80 "$log" | sed "s/^/fuzz_$name: /"
  fi
  done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)"
  runs_line="$(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1 || true)"
  summary+="fuzz_$name: $result; ${runs_line:-no final stats}; ${done_line:-}"$'\n'
done
pids=()

printf '%s' "$summary"
exit "$status"
