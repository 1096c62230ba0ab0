#!/bin/sh
# One-line changes to the library's own code, each tried against the suite:
# a change that every test still passes (a survivor) is a behaviour no test
# pins, or a line that is not a behaviour.
#
#   scripts/mutants.sh [COUNT] [SEED]      (make mutants COUNT=20 SEED=1)
#
# Works in a scratch copy of the tree (build/mutants/src, built there with
# the plain preset), never in this one. Lines come from library/, clients/,
# console/, window/ and prefs/, comments and preprocessor lines left out; the
# changes are comparison and logical operators turned round, a constant moved
# by one, and a statement deleted. A mutant that does not build is not
# counted; each that builds runs the plain suite with MUTANT_SECONDS (default
# 300) for the whole run and the suite's own limit per test. The survivors are
# listed at the end, and in build/mutants/survivors.txt.
set -eu

COUNT=${1:-10}
SEED=${2:-1}
LIMIT=${MUTANT_SECONDS:-300}
JOBS=${JOBS:-4}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$ROOT/build/mutants
SRC=$WORK/src

mkdir -p "$WORK"
rm -rf "$SRC"
mkdir -p "$SRC"
# The tree as it is now, without the builds.
(cd "$ROOT" && tar --exclude=./build --exclude=./.git -cf - .) | (cd "$SRC" && tar -xf -)
# The tests' own home lies in the copy's build, as in any build.
(cd "$SRC" && cmake --preset default >/dev/null && cmake --build --preset default -j "$JOBS" >/dev/null)

# COUNT mutants, chosen by SEED: "file<TAB>line<TAB>what<TAB>new text".
python3 - "$SRC" "$COUNT" "$SEED" >"$WORK/mutants.tsv" <<'EOF'
import os, random, re, sys
src, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(seed)
# Operators between spaces only, so that a template's brackets and a sign stay.
swaps = [(r'(?<= )==(?= )', '!='), (r'(?<= )!=(?= )', '=='), (r'(?<= )<=(?= )', '<'), (r'(?<= )>=(?= )', '>'),
         (r'(?<= )<(?= )', '<='), (r'(?<= )>(?= )', '>='), (r'(?<= )&&(?= )', '||'), (r'(?<= )\|\|(?= )', '&&'),
         (r'(?<= )\+(?= )', '-'), (r'(?<= )-(?= )', '+')]
lines = []
for d in ('library', 'clients', 'console', 'window', 'prefs'):
    for name in sorted(os.listdir(os.path.join(src, d))):
        if not name.endswith('.cpp'):
            continue
        path = os.path.join(d, name)
        in_comment = False
        for n, text in enumerate(open(os.path.join(src, path), encoding='latin-1'), 1):
            s = text.strip()
            if in_comment:
                in_comment = '*/' not in s
                continue
            if s.startswith('/*'):
                in_comment = '*/' not in s
                continue
            if not s or s.startswith(('//', '#', '*')) or '"' in s:
                continue
            lines.append((path, n, text.rstrip('\n')))
chosen, tries = [], 0
while len(chosen) < count and tries < count * 100:
    tries += 1
    path, n, text = rng.choice(lines)
    code = text.split('//')[0]
    kinds = []
    for pat, rep in swaps:
        for m in re.finditer(pat, code):
            kinds.append(('%s -> %s' % (m.group(0), rep), code[:m.start()] + rep + code[m.end():]))
    for m in re.finditer(r'(?<![\w.])(\d+)(?![\w.])', code):
        v = int(m.group(1))
        kinds.append(('%d -> %d' % (v, v + 1), code[:m.start()] + str(v + 1) + code[m.end():]))
        if v > 0:
            kinds.append(('%d -> %d' % (v, v - 1), code[:m.start()] + str(v - 1) + code[m.end():]))
    # A whole statement on its line: a call or an assignment, not the tail of one.
    if code.strip().endswith(';') and code.count('(') == code.count(')') and ('(' in code or '=' in code) and not code.strip().startswith(('return', 'struct', 'static', 'const', 'uint', 'int', 'char', 'BOOL', 'APTR')):
        indent = code[:len(code) - len(code.lstrip())]
        kinds.append(('statement deleted', indent + ';'))
    if not kinds:
        continue
    what, new = rng.choice(kinds)
    key = (path, n, new)
    if key in [(c[0], c[1], c[3]) for c in chosen]:
        continue
    chosen.append((path, n, what, new))
for path, n, what, new in chosen:
    print('%s\t%d\t%s\t%s' % (path, n, what, new))
EOF

: >"$WORK/survivors.txt"
built=0 killed=0 survived=0 unbuilt=0
TAB=$(printf '\t')
while IFS="$TAB" read -r file line what new; do
    cp "$SRC/$file" "$WORK/original"
    python3 - "$SRC/$file" "$line" "$new" <<'EOF'
import sys
path, n, new = sys.argv[1], int(sys.argv[2]), sys.argv[3]
lines = open(path, encoding='latin-1').read().split('\n')
lines[n - 1] = new
open(path, 'w', encoding='latin-1').write('\n'.join(lines))
EOF
    label="$file:$line ($what)"
    if ! (cd "$SRC" && cmake --build --preset default -j "$JOBS" >"$WORK/build.log" 2>&1); then
        unbuilt=$((unbuilt + 1))
        echo "does not build: $label"
    else
        built=$((built + 1))
        if (cd "$SRC" && timeout "$LIMIT" ctest --preset default -j "$JOBS" --stop-on-failure >"$WORK/test.log" 2>&1); then
            survived=$((survived + 1))
            echo "SURVIVES:       $label"
            printf '%s\n    %s\n' "$label" "$new" >>"$WORK/survivors.txt"
        else
            killed=$((killed + 1))
            echo "killed:         $label"
        fi
    fi
    cp "$WORK/original" "$SRC/$file"
done <"$WORK/mutants.tsv"
(cd "$SRC" && cmake --build --preset default -j "$JOBS" >/dev/null 2>&1) || true

echo "mutants: $built built ($unbuilt did not), $killed killed, $survived survived (seed $SEED)"
if [ "$survived" -gt 0 ]; then
    echo "survivors:"
    cat "$WORK/survivors.txt"
fi
