#!/usr/bin/env bash
# run-under-wine.sh WINE PROGRAM [ARGUMENT...]: the emulator the Windows build's tests run under
# (CMAKE_CROSSCOMPILING_EMULATOR of cmake/toolchain-mingw-w64.cmake). It runs PROGRAM under
# WINE; what the program prints passes through as it comes, and the status is Wine's.
#
# A program that ends with a failure before printing anything did not start, or died before its
# first line; why is what Wine's own error messages say, and WINEDEBUG=-all (as CI runs Wine)
# hides them. Then this names the status on the error stream and starts the program once more
# with Wine's errors shown, for the record only: the status returned stays the first start's,
# so a failure is never hidden by a second start that works.
set -u
wine="$1"
shift

printed="$(mktemp)" || exit 1
trap 'rm -f "$printed"' EXIT
# Both streams keep their own way out and are also copied into one file, which then tells
# whether anything came out at all.
{
  "$wine" "$@" 2>&1 1>&3 3>&- | tee -a "$printed" >&2 3>&-
  exit "${PIPESTATUS[0]}"
} 3>&1 | tee -a "$printed"
status="${PIPESTATUS[0]}"

if [ "$status" -ne 0 ] && [ ! -s "$printed" ]; then
  {
    echo "run-under-wine: $* printed nothing and ended with status $status under $wine" \
      "(WINEDEBUG=${WINEDEBUG-})"
    echo "run-under-wine: a second start, with Wine's errors shown, for the record:"
    WINEDEBUG="-all,err+all" timeout 60 "$wine" "$@" 2>&1 >/dev/null | head -n 40 | sed 's/^/  /'
    echo "run-under-wine: the second start ended with status ${PIPESTATUS[0]}; the first start's" \
      "status $status stands"
  } >&2
fi
exit "$status"
