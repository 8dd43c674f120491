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
    # The single-instance channel is opened by the network module, found where it was installed.
    ! grep -q "network module" "$scratch/out" || { cat "$scratch/out"; fail "$program has no network module"; }
    [ -S "$scratch/run/Tandemic3" ] || { cat "$scratch/out"; fail "$program opened no single-instance channel"; }
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=
    echo "$program started with its data"
}

# The packages whose files a build of the program in the given build folder read: the compiler,
# the tools and libraries of its steps, and every system header of its objects (by the
# compiler's dependency records), one a line. Not to be called in a subshell: it fails the check.
program_build_packages() {
    local build=$1 inputs files=()
    inputs=$(ninja -C "$build" -t inputs bin/tandemic)
    # ccache is used where it is there, and not needed.
    # shellcheck disable=SC2046
    mapfile -t files < <({
        grep '^/usr/' <<<"$inputs"
        ninja -C "$build" -t deps $(grep '\.o$' <<<"$inputs") | sed -n 's|^ *\(/usr/[^ ]*\)$|\1|p'
        # A folder configured again keeps the compiler as it was named (g++), not its path.
        local compiler
        compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
        [[ $compiler == /* ]] || compiler=$(command -v "$compiler")
        echo "$compiler"
        command -v cmake
    } | grep -v ccache | sort -u)
    [ ${#files[@]} -gt 100 ] || fail "the program's build read only ${#files[@]} system files"
    # dpkg -S with every file at once; a file is registered under the name its package ships, a
    # link (the compiler's alternative) under the file it leads to, on a merged /usr maybe
    # without /usr.
    : >"$scratch/owners"
    local round left=("${files[@]}") asked found
    for round in given resolved unmerged; do
        [ ${#left[@]} -gt 0 ] || break
        case $round in
            given) asked=("${left[@]}") ;;
            resolved) mapfile -t asked < <(readlink -f "${left[@]}") ;;
            unmerged) asked=("${left[@]#/usr}") ;;
        esac
        found=$(dpkg -S "${asked[@]}" 2>/dev/null | grep -v '^diversion ' || true)
        sed -n 's/^\([^/]*\): \/.*/\1/p' <<<"$found" | sed 's/, /\n/g; s/:[a-z0-9]*//g' >>"$scratch/owners"
        local -A held=()
        local path next=() i
        while IFS= read -r path; do held[$path]=1; done < <(sed -n 's/^[^/]*: \(\/.*\)/\1/p' <<<"$found")
        for i in "${!left[@]}"; do
            [ -n "${held[${asked[$i]}]:-}" ] || next+=("${left[$i]}")
        done
        left=("${next[@]}")
    done
    [ ${#left[@]} -eq 0 ] || fail "no package holds these files of the program's build: ${left[*]}"
    sort -u "$scratch/owners"
}

# The packages that installing the given ones brings along, themselves included: their
# dependencies all the way down, as this system has them (every installed alternative of a
# dependency, and every installed package that provides it), one a line.
dependency_closure() {
    dpkg-query -W -f='${Package}\t${Depends}, ${Pre-Depends}\t${Provides}\n' | awk -F'\t' -v want="$*" '
        function bare(s) { gsub(/\([^)]*\)|:[a-z0-9]+|[ ]/, "", s); return s }
        {
            installed[$1] = 1
            deps[$1] = deps[$1] "," $2
            n = split($3, given, ",")
            for (i = 1; i <= n; i++) if ((v = bare(given[i])) != "") providers[v] = providers[v] " " $1
        }
        END {
            n = split(want, queue, " ")
            for (i = 1; i <= n; i++) seen[queue[i]] = 1
            for (head = 1; head <= n; head++) {
                print queue[head]
                m = split(deps[queue[head]], groups, ",")
                for (j = 1; j <= m; j++) {
                    k = split(groups[j], alternatives, "|")
                    for (a = 1; a <= k; a++) {
                        d = bare(alternatives[a])
                        if (d == "") continue
                        c = split(((d in installed) ? d : "") " " providers[d], found, " ")
                        for (x = 1; x <= c; x++) {
                            if (!(found[x] in seen)) { seen[found[x]] = 1; queue[++n] = found[x] }
                        }
                    }
                }
            }
        }' | sort -u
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
    compgen -G "$prefix/lib*/tandemic/tandemic-network.so" >/dev/null || fail "not installed: the network module"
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
    # Neither errors nor warnings; it refuses to look as root without --allow-root.
    lintian --fail-on error,warning --allow-root "$deb" >"$scratch/lintian" ||
        { cat "$scratch/lintian"; fail "lintian finds errors or warnings in the package"; }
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
ManualPageAndMetainfoAreInstalledAndValid)
    metainfo=share/metainfo/com.tandemic.tandemic.metainfo.xml manual=share/man/man1/tandemic.1.gz
    # Installed by cmake --install and by the package alike.
    prefix=$scratch/prefix
    cmake --install "$build" --prefix "$prefix" >/dev/null
    (cd "$build" && cpack -G DEB -B "$scratch/package" >/dev/null)
    deb=$(ls "$scratch"/package/tandemic_*.deb)
    dpkg-deb -x "$deb" "$scratch/root"
    for root in "$prefix" "$scratch/root/usr"; do
        for file in "$metainfo" "$manual"; do
            [ -f "$root/$file" ] || fail "not installed: $root/$file"
        done
        # The metainfo and the desktop entry it names, as software centres read them; no
        # remark of any level.
        appstreamcli validate --no-net --pedantic "$root/$metainfo" >"$scratch/validate" 2>&1 ||
            { cat "$scratch/validate"; fail "the metainfo does not validate"; }
        ! grep -qE '^[EWIP]: ' "$scratch/validate" || { cat "$scratch/validate"; fail "remarks on the metainfo"; }
        appstreamcli validate-tree --no-net "$root" >"$scratch/validate" 2>&1 ||
            { cat "$scratch/validate"; fail "the installed tree does not validate"; }
        launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$root/$metainfo")
        [ -f "$root/share/applications/$launchable" ] || fail "the metainfo names no installed entry"
        # The page as man shows it, with groff's warnings on (lintian reads it the same way).
        gzip -t "$root/$manual" || fail "the manual page is no gzip file"
        LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$root/$manual" >"$scratch/page" \
            2>"$scratch/warnings" || fail "man cannot show the manual page"
        [ ! -s "$scratch/warnings" ] || { cat "$scratch/warnings"; fail "groff warns about the page"; }
        # It names each start option of the program's own usage, and the same version.
        for option in $("$bin/tandemic" --help | grep -oE '^ +(-[a-z], )?--[a-z]+' | grep -oE -- '--[a-z]+'); do
            grep -qF -- "$option" "$scratch/page" || fail "the manual page lacks $option"
        done
        version=$("$bin/tandemic" --version | grep -oE '[0-9][0-9.]*$')
        grep -qF "Tandemic Software $version" "$scratch/page" || fail "the page is not of version $version"
        grep -qF "version=\"$version\"" "$root/$metainfo" || fail "the metainfo is not of version $version"
    done
    echo "manual page and metainfo installed, both validate"
    ;;
RunInstallsAndBuildsOnlyWhatTheProgramNeeds)
    command -v dpkg-query >/dev/null && command -v ninja >/dev/null ||
        { echo "skipped: needs dpkg and ninja"; exit 77; }
    # ./dev run on a machine where nothing is installed, its package manager and cmake replaced
    # by recorders; the program it starts writes down what it was given.
    fake=$scratch/fake calls=$scratch/calls
    mkdir -p "$fake" "$calls"
    printf '#!/bin/sh\nexit 1\n' >"$fake/dpkg-query"
    printf '#!/bin/sh\necho "$*" >>"%s/apt-get"\n' "$calls" >"$fake/apt-get"
    printf '#!/bin/sh\nexec "$@"\n' >"$fake/sudo"
    printf '#!/bin/sh\necho "$*" >"%s/program"\n' "$calls" >"$fake/program"
    printf '#!/bin/sh\necho "$*" >>"%s/cmake"\n' "$calls" >"$fake/cmake"
    printf 'case " $* " in *" --build "*) mkdir -p "%s/bin" && cp "%s" "%s/bin/tandemic" ;; esac\n' \
        "$scratch/build" "$fake/program" "$scratch/build" >>"$fake/cmake"
    chmod +x "$fake"/*
    TANDEMIC_BUILD_DIR=$scratch/build PATH="$fake:$PATH" bash "$source/dev" run -m "a b" ||
        fail "./dev run failed"
    [ "$(cat "$calls/program")" = "-m a b" ] || fail "the program was not started with the arguments"
    installed=$(sed -n 's/^install .*--no-install-recommends //p' "$calls/apt-get")
    [ -n "$installed" ] || { cat "$calls/apt-get"; fail "./dev run installed nothing"; }
    echo "./dev run installs: $installed"
    for tool in qemu-system-x86 linux-image-amd64 busybox-static clang llvm lintian libgtest-dev \
                libgmock-dev libbenchmark-dev xvfb xdotool appstream desktop-file-utils; do
        ! grep -qw -- "$tool" <<<"$installed" || fail "./dev run installs the test tool $tool"
    done
    configure=$(grep -v -- --build "$calls/cmake")
    grep -q -- "-DTANDEMIC_TESTS=OFF" <<<"$configure" || fail "./dev run configures the tests"
    grep -q -- "--build .* --target tandemic$" "$calls/cmake" ||
        { cat "$calls/cmake"; fail "./dev run builds more than the program"; }

    # Configured as ./dev run does it, the build has the program's steps only and looks for
    # no test library.
    read -ra options <<<"$(sed 's/^-S \. -B [^ ]* //' <<<"$configure")"
    cmake -S "$source" -B "$scratch/program" "${options[@]}" >/dev/null ||
        fail "the program cannot be configured without the tests"
    ! grep -qiE '^(GTest|benchmark)_DIR:' "$scratch/program/CMakeCache.txt" ||
        fail "the configuration without the tests looks for a test library"
    ! ninja -C "$scratch/program" -t targets all | grep -qE '_tests|fuzz_|bench' ||
        fail "the configuration without the tests has test targets"
    echo "the program's build: $(ninja -C "$scratch/program" -t commands tandemic | wc -l) steps;" \
         "with the tests: $(ninja -C "$build" -t commands all | wc -l)"

    # What the program's build read (in the full build here) comes from those packages; a
    # build with another compiler (clang, for the sanitizers) is no such build.
    if grep -q '^TANDEMIC_FUZZ:BOOL=ON' "$build/CMakeCache.txt"; then
        echo "the build here is no build as ./dev run makes it: the packages it read are not compared"
        exit 0
    fi
    # shellcheck disable=SC2086
    closure=$(dependency_closure $installed)
    program_build_packages "$build" >"$scratch/needed"
    outside=$(grep -vxF -f <(echo "$closure") "$scratch/needed" || true)
    [ -z "$outside" ] || fail "the program's build needs packages ./dev run does not install:" $outside
    echo "the $(wc -l <"$scratch/needed") packages the program's build reads from are among the" \
         "$(wc -l <<<"$closure") that ./dev run installs"
    ;;
*) fail "unknown check $check" ;;
esac
