#!/bin/sh
# Installs the build into temporary prefixes, checks what lands there, and runs the installed
# program on an example.
#   install_test.sh BUILD_DIR EXAMPLES_DIR LIBDIR
set -eu
build=$1
examples=$(cd "$2" && pwd)
libdir=$3
source=$(dirname "$examples")
prefix=$(mktemp -d)
tool_prefix=$(mktemp -d)
trap 'rm -rf "$prefix" "$tool_prefix"' EXIT

files() { (cd "$1" && find . -type f | sed 's,^\./,,' | LC_ALL=C sort | tr '\n' ' '); }

cmake --install "$build" --prefix "$prefix" >/dev/null
cmake --install "$build" --prefix "$tool_prefix" --component tool >/dev/null

# The programs and their compressed manual pages, and the library's development files: one
# public header, the static library and the CMake package; each package's copyright and
# changelog. Nothing of src/ is installed.
docs="share/doc/libtessmend-dev/changelog.gz share/doc/libtessmend-dev/copyright \
share/doc/tessmend/changelog.gz share/doc/tessmend/copyright"
expected="bin/tessmend bin/tessmend-check bin/tessmend-parallel bin/tessmend-parallel-ssh bin/tessmend-slurm-batch include/tessmend/convert.h $libdir/cmake/tessmend/tessmend-config-version.cmake \
$libdir/cmake/tessmend/tessmend-config.cmake $libdir/cmake/tessmend/tessmend-targets-CONFIG.cmake \
$libdir/cmake/tessmend/tessmend-targets.cmake $libdir/libtessmend_core.a $docs \
share/man/man1/tessmend-check.1.gz share/man/man1/tessmend-parallel-ssh.1.gz \
share/man/man1/tessmend-parallel.1.gz share/man/man1/tessmend-slurm-batch.1.gz share/man/man1/tessmend.1.gz "
found=$(files "$prefix" | sed 's/tessmend-targets-[a-z]*\.cmake/tessmend-targets-CONFIG.cmake/')
if [ "$found" != "$expected" ]; then
  printf 'installed:\n  %s\nexpected:\n  %s\n' "$found" "$expected"
  exit 1
fi
test "$(files "$tool_prefix")" = "bin/tessmend bin/tessmend-check bin/tessmend-parallel \
bin/tessmend-parallel-ssh bin/tessmend-slurm-batch \
share/doc/tessmend/changelog.gz share/doc/tessmend/copyright share/man/man1/tessmend-check.1.gz \
share/man/man1/tessmend-parallel-ssh.1.gz share/man/man1/tessmend-parallel.1.gz \
share/man/man1/tessmend-slurm-batch.1.gz share/man/man1/tessmend.1.gz "

# The exported target carries the installed include folder alone, and nothing of this build:
# no source or build paths, no warnings target, no libraries to link (the core needs none).
package="$prefix/$libdir/cmake/tessmend"
grep -q 'INTERFACE_INCLUDE_DIRECTORIES "${_IMPORT_PREFIX}/include"' "$package/tessmend-targets.cmake"
if grep -F -e "$source" -e "$(cd "$build" && pwd)" -e tessmend_warnings -e LINK_ONLY \
  -e INTERFACE_LINK_LIBRARIES "$package"/*.cmake; then
  exit 1
fi

# The recipes are installed under names of the tool's own, and tell them.
for recipe in tessmend-parallel-ssh tessmend-slurm-batch; do
  status=0
  "$prefix/bin/$recipe" 2>"$prefix/usage.txt" || status=$?
  test "$status" -eq 2
  grep -q "^usage: $recipe " "$prefix/usage.txt"
done
rm "$prefix/usage.txt"

cd "$prefix"
printf '%s\n%s\n' "$examples/grid-crlf.dxf" out.dxf >batch.txt
"$prefix/bin/tessmend" batch.txt >report.txt
grep -qx '12 quads saved to out.dxf...' report.txt
cmp out.dxf "$examples/grid-quads.dxf"
# The installed check finds the run's output in place and nothing to warn of.
test "$("$prefix/bin/tessmend-check" batch.txt)" = "0 warnings in 1 pair."
