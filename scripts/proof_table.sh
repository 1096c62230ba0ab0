#!/bin/sh
# Puts the table of targets that qvbenchgui printed (its output in $1) into
# docs/PROOF.md, between the two marker lines there, as a fenced block with
# the date and machine of the run: the figures in the document are those of
# the last `make bench`, never typed in.
set -eu
out=$1
doc=${2:-docs/PROOF.md}
begin='<!-- make bench: table of targets -->'
end='<!-- end of the table of targets -->'
grep -q "^$begin\$" "$doc" || { echo "$doc has no line $begin" >&2; exit 1; }
table=$(mktemp)
trap 'rm -f "$table"' EXIT
{
    echo "$begin"
    echo "Written by \`make bench\` on $(date -u +%Y-%m-%d), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg):"
    echo
    echo '```'
    # From the table's header to the end of the output, colours stripped.
    sed 's/\x1b\[[0-9;]*m//g' "$out" | sed -n '/^target  /,$p'
    echo '```'
    echo "$end"
} >"$table"
awk -v begin="$begin" -v end="$end" -v table="$table" '
    $0 == begin { while ((getline line < table) > 0) print line; skip = 1; next }
    $0 == end { skip = 0; next }
    !skip { print }
' "$doc" >"$doc.new"
mv "$doc.new" "$doc"
