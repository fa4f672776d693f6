#!/usr/bin/env bash
# Builds the fuzz preset and runs each libFuzzer target for a bounded time, each from a fresh
# corpus seeded from the build tree's seed folders. Installs nothing. Exits non-zero when a
# target crashes, breaks one of its checks, leaks, hangs on an input or runs out of memory; the
# input that did it is kept in build-fuzz/fuzz/artifacts.
#
# FUZZ_SECONDS sets the time per target (default 60).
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
trap 'rm -rf "$work"' EXIT

status=0
summary=""

# run NAME MAX_LEN [SECONDS]: conversion inputs have room for number texts longer than the 800 digits a
# long number keeps, split across many of the small blocks the target tries; coordinate texts
# of 4096 characters reach past that limit too.
run() {
  local name="$1" max_len="$2" time="${3:-$seconds}"
  local corpus="$work/$name" log="$work/$name.log"
  mkdir -p "$corpus"
  cp "$build/seeds/$name"/* "$corpus"/
  echo "== fuzz_$name for ${time}s"
  local result=ok
  if ! "$build/fuzz_$name" -max_total_time="$time" -max_len="$max_len" -rss_limit_mb=2048 \
      -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts/$name-" "$corpus" \
      >"$log" 2>&1; then
    result=FAILED
    status=1
    tail -n 80 "$log"
  fi
  local done_line runs_line
  done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)"
  runs_line="$(grep -E '^Done [0-9]+ runs' "$log" | tail -n 1 || true)"
  summary+="fuzz_$name: $result; ${runs_line:-no final stats}; ${done_line:-}"$'\n'
}

run conversion 16384
run coordinate 4096
# The batch decoder is small: a third of the time reaches its every branch many times over.
run batch_text 4096 "$(( (seconds + 2) / 3 ))"

printf '%s' "$summary"
exit "$status"
