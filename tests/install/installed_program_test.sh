#!/usr/bin/env bash
# One check of the installed program: installed_program_test.sh <check> <build folder> <bin folder>
set -euo pipefail
check=$1 build=$2 bin=$3
source=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d)
pid=
mounted=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "$mounted" ] && umount -l "$mounted"
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts a program offscreen with a home and runtime folder of its own; after 3 s it must still
# run and must not have said that its data is missing.
starts_with_data() {
    local program=$1
    mkdir -p "$scratch/home" "$scratch/run" "$scratch/tmp"
    chmod 700 "$scratch/run"
    # Its own runtime and temp folders: no other running copy receives this start.
    HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" TMPDIR="$scratch/tmp" QT_QPA_PLATFORM=offscreen \
        "$program" --minimize >"$scratch/out" 2>&1 &
    pid=$!
    sleep 3
    kill -0 "$pid" 2>/dev/null || { cat "$scratch/out"; fail "$program ended at start"; }
    ! grep -q "cannot find its data" "$scratch/out" || fail "$program did not find its data"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    echo "$program started with its data"
}

case $check in
InstalledIntoAPrefixStartsWithItsData)
    prefix=$scratch/prefix
    cmake --install "$build" --prefix "$prefix" >/dev/null
    for file in bin/tandemic share/tandemic/devices share/tandemic/layouts share/tandemic/keysets \
                share/applications/tandemic.desktop lib/udev/rules.d/70-tandemic.rules \
                share/icons/hicolor/48x48/apps/tandemic.png; do
        [ -e "$prefix/$file" ] || fail "not installed: $file"
    done
    desktop-file-validate "$prefix/share/applications/tandemic.desktop"
    starts_with_data "$prefix/bin/tandemic"
    ;;
CopiedAloneSaysWhereItLooked)
    mkdir -p "$scratch/alone"
    cp "$bin/tandemic" "$scratch/alone/"
    # It shows the message in a box and waits for the user; what it wrote is enough here.
    HOME="$scratch" XDG_RUNTIME_DIR="$scratch" timeout 5 "$scratch/alone/tandemic" \
        >"$scratch/out" 2>&1 || true
    cat "$scratch/out"
    grep -q "cannot find its data" "$scratch/out" || fail "no message about the missing data"
    grep -qF "$scratch/alone/" "$scratch/out" || fail "the program's own folder is not named"
    grep -qF "$scratch/share/tandemic/" "$scratch/out" || fail "../share/tandemic is not named"
    ;;
PackageUnpackedIntoAScratchRootStarts)
    (cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
    # Named after the version the program itself reports to the update check.
    version=$(sed -n 's/.*TandemicVersion = "\([0-9.]*\)".*/\1/p' "$source/src/update/TandemicUpdate.h")
    deb="$scratch/package/tandemic_${version}_$(dpkg --print-architecture).deb"
    [ -f "$deb" ] || { ls "$scratch/package"; fail "no package named as the update check expects"; }
    dpkg-deb --field "$deb" Depends | grep -q libqt6widgets6 || fail "no dependency on Qt"
    dpkg-deb -x "$deb" "$scratch/root"
    desktop-file-validate "$scratch/root/usr/share/applications/tandemic.desktop"
    [ -f "$scratch/root/usr/lib/udev/rules.d/70-tandemic.rules" ] || fail "no udev rules"
    starts_with_data "$scratch/root/usr/bin/tandemic"
    ;;
ReadOnlyHomeIsSaidAndTheRunEndsWithAFailure)
    # A home of its own that cannot be written: a read-only tmpfs (needs root).
    mkdir -p "$scratch/home" "$scratch/run" "$scratch/tmp"
    chmod 700 "$scratch/run"
    if ! mount -t tmpfs -o size=64k,ro tandemic-test "$scratch/home" 2>/dev/null; then
        echo "skipped: a read-only home needs a tmpfs mount, which needs root"
        exit 77
    fi
    mounted=$scratch/home
    HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" TMPDIR="$scratch/tmp" \
        QT_QPA_PLATFORM=offscreen "$bin/tandemic" --minimize >"$scratch/out" 2>&1 &
    pid=$!
    sleep 3
    kill -0 "$pid" 2>/dev/null || { cat "$scratch/out"; fail "the program ended at start"; }
    kill -TERM "$pid"
    status=0
    wait "$pid" || status=$?
    pid=
    cat "$scratch/out"
    [ "$(grep -c 'Read-only file system' "$scratch/out")" = 1 ] ||
        fail "the read-only home is not said exactly once"
    [ "$status" = 1 ] || fail "ended with status $status after its settings were lost"
    ;;
*) fail "unknown check $check" ;;
esac
