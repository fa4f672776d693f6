#!/usr/bin/env bash
# Installs the Debian packages that Tessmend's build, tests and CI need and a new Debian 12
# machine lacks; quiet when nothing is missing, so it can stand before every build command.
#
#   tools/install-deps.sh [build|test|ci]
#
# build (the default): configuring and building the programs and the library;
# test: that, and what the default test suite reads beside them (ezdxf, man);
# ci: that, and what .ci/run adds (sanitizers, the Windows build under Wine, the packages and
# lintian, the engines' sshd, GNU parallel and Slurm, the fuzzers, the new-machine root).
#
# As root it runs apt-get itself, otherwise through sudo. It prints one line naming what it
# installs, and apt's own output only when that fails.
set -euo pipefail

build=(cmake make g++ libxxhash-dev)
test=("${build[@]}" googletest libgtest-dev python3 python3-ezdxf man-db groff-base)
ci=("${test[@]}" clang-14 libclang-rt-14-dev g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev
  lintian openssh-server openssh-client parallel slurm-wlm munge iproute2 debootstrap)

case "${1:-build}" in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${test[@]}") ;;
  ci) wanted=("${ci[@]}") ;;
  *) echo "usage: tools/install-deps.sh [build|test|ci]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[ "${#missing[@]}" -eq 0 ] && exit 0

if ! command -v apt-get >/dev/null; then
  echo "tools/install-deps.sh: no apt-get here; install these first: ${missing[*]}" >&2
  exit 1
fi
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "tools/install-deps.sh: not root and no sudo; as root run: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi

echo "installing: ${missing[*]}"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! { "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >"$log" 2>&1 </dev/null; then
  cat "$log" >&2
  echo "tools/install-deps.sh: installing ${missing[*]} failed" >&2
  exit 1
fi
