#!/bin/sh
# One-line changes to the code tried against the suite, in scratch copies of
# the tree; the survivors are the changes no test notices. See mutants.py.
#
#   scripts/mutants.sh [COUNT] [SEED]    (make mutants COUNT=200 [SEED=7] [SCOPE=platform])
exec python3 "$(dirname "$0")/mutants.py" "$@"
