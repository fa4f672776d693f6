#!/usr/bin/env bash
# Runs the README's two Quick start commands, as written there, in a fresh clone inside a Debian
# 12 root that holds only what a new machine comes with (g++, CMake, GoogleTest, Google
# Benchmark, clang, valgrind, git, python3), so that a build dependency which the project's own
# files do not install fails here and not on a newcomer's machine.
#
#   .ci/new-machine.sh [CLONE]    CLONE: a git checkout, by default the one this script is in
#
# The root is made once with debootstrap and kept in TESSMEND_ROOT_CACHE (by default
# /var/cache/tessmend), named by the hash of what it holds; every run works on an overlay of it
# (a copy where overlays cannot be mounted), so the kept root stays new. Needs root.
set -euo pipefail

clone=$(cd "${1:-$(dirname "$0")/..}" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "new-machine: needs root (debootstrap, chroot, mount)"; exit 1; }
command -v debootstrap >/dev/null || { echo "new-machine: needs debootstrap"; exit 1; }

suite=bookworm
new_machine=(g++ make cmake googletest libgtest-dev libgmock-dev libbenchmark-dev clang valgrind
  git python3)
# debootstrap takes the mirror the machine's own apt uses, so that the root reaches what it does.
mirror=$(sed -n -e 's/^URIs: *\([^ ]*\).*/\1/p' -e 's/^deb  *\(\[[^]]*\]  *\)\{0,1\}\([^ ]*\).*/\2/p' \
  /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null | grep -v security | head -n 1) ||
  true
mirror=${mirror:-http://deb.debian.org/debian}

cache=${TESSMEND_ROOT_CACHE:-/var/cache/tessmend}
key=$(printf '%s\n' "$suite" "$mirror" "${new_machine[@]}" | sha256sum | cut -c1-16)
root=$cache/new-machine-$key
mkdir -p "$cache"
if [ ! -d "$root" ]; then
  echo "new-machine: making a Debian root (once; kept in $root)"
  rm -rf "$root.partial"
  log=$(mktemp)
  if ! debootstrap --variant=minbase --include="$(IFS=,; echo "${new_machine[*]}")" \
    "$suite" "$root.partial" "$mirror" >"$log" 2>&1 </dev/null; then
    tail -n 30 "$log"; rm -f "$log"; exit 1
  fi
  rm -f "$log"
  # The root asks the same package sources, with the same settings, as the machine itself.
  rm -f "$root.partial/etc/apt/sources.list"
  cp -a /etc/apt/. "$root.partial/etc/apt/"
  chroot "$root.partial" apt-get clean
  mv "$root.partial" "$root"
fi

work=$(mktemp -d "$cache/run.XXXXXX")
mounts=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
top=$work/merged
mkdir -p "$work/upper" "$work/work" "$top"
if mount -t overlay overlay -o "lowerdir=$root,upperdir=$work/upper,workdir=$work/work" "$top" 2>/dev/null; then
  mounts+=("$top")
else
  rmdir "$top" && cp -a "$root" "$top"
fi
for fs in proc sys dev; do
  case $fs in
    proc) mount -t proc proc "$top/proc" ;;
    sys) mount -t sysfs sys "$top/sys" ;;
    dev) mount --rbind /dev "$top/dev" ;;
  esac
  mounts+=("$top/$fs")
done
cp -L /etc/resolv.conf "$top/etc/resolv.conf" 2>/dev/null || true

git clone --quiet --no-hardlinks "$clone" "$top/src/tessmend"
# The commands exactly as the README gives them: the first fenced block of its Quick start.
mapfile -t commands < <(awk '/^## Quick start/ { q = 1 } q && /^```/ { if (f) exit; f = 1; next } f' \
  "$top/src/tessmend/README.md")
[ "${#commands[@]}" -eq 2 ] || { echo "new-machine: the Quick start holds ${#commands[@]} commands, not 2"; exit 1; }
for command in "${commands[@]}"; do
  echo "new-machine: $command"
  log=$work/command.log
  if ! chroot "$top" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 /bin/bash -c "cd /src/tessmend && $command" >"$log" 2>&1 </dev/null; then
    tail -n 40 "$log"
    echo "new-machine: failed: $command"
    exit 1
  fi
  grep -E "tests passed|Files Complete" "$log" | tail -n 1
done
