#!/bin/sh
# Fails when the module needs a symbol that none of the runtime libraries it is
# linked against provides: everything of the system must come through the
# interfaces it is handed, never by linking.
set -eu
module="$1"
provided=$(mktemp)
trap 'rm -f "$provided"' EXIT
needed=$(ldd "$module" | awk '$3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }' | sort -u)
for lib in $needed; do nm -D --defined-only "$lib" 2>/dev/null | awk '{ print $3 }'; done | sed 's/@.*//' | sort -u > "$provided"
bad=$(nm -D --undefined-only "$module" | awk '$1 != "w" && $1 != "v" { print $2 }' | sed 's/@.*//' | sort -u | comm -23 - "$provided")
if [ -n "$bad" ]; then
  echo "$module needs symbols that no runtime library provides:"
  echo "$bad"
  exit 1
fi
echo "$module: every undefined symbol comes from its runtime libraries: $needed"
