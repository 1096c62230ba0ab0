#!/bin/sh
# The home every test runs under, in place of the person's own: it holds a
# configuration as a person's would (settings kept, work units waiting to be
# sent), and after the suite it must be exactly as it was. A test that works
# in the default configuration, or writes anywhere under the home, changes it.
#   home_check.sh prepare HOME   makes it afresh and notes what it holds
#   home_check.sh check HOME     fails, listing the differences, when it changed
set -eu
what=$1 home=$2
notes="$home.manifest"
# Every entry with its kind, mode, size and modification time (a directory's
# changes when anything in it comes or goes), and each file's contents.
manifest() {
    (cd "$1" && find . -printf '%y %m %s %T@ %p\n' | LC_ALL=C sort &&
        find . -type f -exec sha256sum {} + | LC_ALL=C sort -k 2)
}
case $what in
prepare)
    rm -rf "$home" "$notes"
    cfg="$home/.config/quorvgui"
    mkdir -p "$cfg/envarc" "$cfg/work/68k" "$cfg/work/ppc"
    printf 'a setting kept by Save\n' >"$cfg/envarc/quorvgui.prefs"
    printf 'results waiting to be sent\n' >"$cfg/work/68k/out.buffer"
    printf 'results waiting to be sent\n' >"$cfg/work/ppc/out.buffer"
    printf '# a shell profile\n' >"$home/.profile"
    # Times in the past, so that anything done to them later shows.
    find "$home" -exec touch -d '2000-01-01 00:00:00' {} +
    manifest "$home" >"$notes"
    ;;
check)
    [ -f "$notes" ] || { echo "no notes of $home: the home was not prepared"; exit 1; }
    if ! manifest "$home" | diff -u "$notes" - >"$home.diff"; then
        echo "the tests' home $home changed while the suite ran (the user's home would have):"
        cat "$home.diff"
        exit 1
    fi
    echo "the tests' home is as it was"
    ;;
*)
    echo "usage: home_check.sh prepare|check HOME" >&2
    exit 2
    ;;
esac
