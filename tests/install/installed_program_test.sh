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
PackageInstallsCleanAndFinishesItsSetup)
    (cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
    deb=$(ls "$scratch"/package/tandemic_*.deb)
    # Lintian's errors (warnings are advice); it refuses to look as root without this.
    lintian --fail-on error --allow-root "$deb" || fail "lintian finds errors in the package"
    dpkg-deb --field "$deb" Recommends | grep -qw qt6-wayland || fail "qt6-wayland not recommended"
    dpkg-deb -c "$deb" >"$scratch/contents"
    for doc in copyright changelog.gz; do
        grep -q "usr/share/doc/tandemic/$doc\$" "$scratch/contents" || fail "no $doc"
    done

    # Installed by dpkg into a scratch root; the scripts run there without a chroot, with
    # DPKG_ROOT set, and must leave the running system's udev alone.
    root=$scratch/root
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    touch "$root/var/lib/dpkg/status"
    calls=$scratch/udevadm-calls
    mkdir -p "$scratch/fake"
    printf '#!/bin/sh\necho "$*" >>"%s"\n' "$calls" >"$scratch/fake/udevadm"
    chmod +x "$scratch/fake/udevadm"
    PATH="$scratch/fake:$PATH" dpkg --root="$root" --force-script-chrootless --force-depends \
        --force-not-root -i "$deb" >/dev/null || fail "dpkg could not install the package"
    [ -x "$root/usr/bin/tandemic" ] || fail "not installed: usr/bin/tandemic"
    dpkg --root="$root" -s tandemic | grep -q "^Status: install ok installed" ||
        fail "dpkg does not list the package as installed"
    [ ! -e "$calls" ] || fail "udev of the running system was touched for another root"
    PATH="$scratch/fake:$PATH" dpkg --root="$root" --force-script-chrootless --force-depends \
        --force-not-root -r tandemic >/dev/null || fail "dpkg could not remove the package"

    # The scripts themselves: udev reloads its rules and applies them to the halves' nodes and
    # /dev/uinput; where udev does not run (its control socket answers nothing) or is not
    # there at all, the installation still succeeds.
    dpkg-deb -e "$deb" "$scratch/control"
    expected="control --reload
trigger --action=change --subsystem-match=hidraw
trigger --action=change --subsystem-match=input --sysname-match=event*
trigger --action=change --subsystem-match=misc --sysname-match=uinput"
    for script in "postinst configure" "postrm remove" "postrm purge"; do
        set -- $script
        rm -f "$calls"
        PATH="$scratch/fake:$PATH" sh "$scratch/control/$1" "$2" || fail "$script failed"
        [ "$(cat "$calls")" = "$expected" ] || { cat "$calls"; fail "$script: udev not told"; }
        printf '#!/bin/sh\necho "$*" >>"%s"\nexit 1\n' "$calls" >"$scratch/fake/udevadm"
        rm -f "$calls"
        PATH="$scratch/fake:$PATH" sh "$scratch/control/$1" "$2" || fail "$script failed without udev"
        [ "$(cat "$calls")" = "control --reload" ] || fail "$script: triggered without udev"
        mkdir -p "$scratch/bare"
        PATH="$scratch/bare" /bin/sh "$scratch/control/$1" "$2" || fail "$script failed without udevadm"
        printf '#!/bin/sh\necho "$*" >>"%s"\n' "$calls" >"$scratch/fake/udevadm"
    done
    echo "the package installs into a scratch root, is lintian clean and tells udev"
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
