#!/bin/sh
# Fails when the module needs a symbol that is not the C or C++ runtime's.
set -eu
module="$1"
bad=$(nm -D --undefined-only "$module" | awk '
  $1 == "w" || $1 == "v" { next }                           # weak: optional
  $2 ~ /@(GLIBC|GLIBCXX|CXXABI|GCC)_/ { next }             # versioned runtime symbols
  $2 ~ /^__(asan|ubsan|tsan|sanitizer|lsan)_/ { next }     # sanitizer runtimes
  { print $2 }')
if [ -n "$bad" ]; then
  echo "$module needs symbols from outside the runtime:"
  echo "$bad"
  exit 1
fi
echo "$module: only runtime symbols undefined"
