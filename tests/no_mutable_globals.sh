#!/bin/sh
# Fails when the library holds a writable object at namespace or static scope: every
# conversion's state must live in the objects it creates, so that threads share nothing.
# Usage: no_mutable_globals.sh OBJDUMP LIBRARY
set -eu
objdump="$1"
library="$2"
# Object symbols in writable sections (.bss, .data, thread-local ones), leaving out the
# relocated read-only data of constant tables, the exception personality reference that
# the compiler places in every object, and the references to the type of an exception caught.
found=$("$objdump" -t "$library" |
  awk '$0 ~ / O / {
         for (i = 1; i <= NF; ++i) if ($i ~ /^\./) { section = $i; break }
         if (section ~ /^\.(bss|data|tbss|tdata)(\.|$)/ && section !~ /^\.data\.rel\.ro/ &&
             $NF !~ /__gxx_personality/ && $NF !~ /^DW\.ref\._ZTI/) print
       }')
if [ -n "$found" ]; then
  echo "writable objects at namespace or static scope in $library:"
  echo "$found"
  exit 1
fi
