#!/usr/bin/env bash
# The start figures: the program's start against a bare Qt main window built in the same tree,
# the start with 1000 user layouts and with a 3000-picture key set against the plain start.
# Each comparison runs its two sides in turn, A B A B ..., under one Xvfb, and prints the medians
# and their ratio. Start = process start to the first paint of the mapped main window; peak =
# largest resident size up to then.
#
#   start-figures.sh BIN_DIR [RUNS]     (TANDEMIC_BENCH_PROGRAM: another build's tandemic)
set -euo pipefail

BIN=$(cd "$1" && pwd)
RUNS=${2:-11}
PROGRAM=${TANDEMIC_BENCH_PROGRAM:-$BIN/tandemic}
PROGRAM=$(cd "$(dirname "$PROGRAM")" && pwd)/$(basename "$PROGRAM")
WAITER=$BIN/tandemic_start_waiter
BARE=$BIN/tandemic_bare_window
for f in "$PROGRAM" "$WAITER" "$BARE"; do
    [ -x "$f" ] || { echo "missing: $f" >&2; exit 2; }
done

WORK=$(mktemp -d /tmp/tandemic-bench.XXXXXX)
XVFB_PID=
cleanup() {
    [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and writes it to the pipe.
exec 9<> <(:)
Xvfb -displayfd 9 -screen 0 1920x1080x24 -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
XVFB_PID=$!
read -r -t 10 DISPLAY_NUMBER <&9 || { echo "Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 2; }
export DISPLAY=":$DISPLAY_NUMBER" QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

DATA=$(dirname "$PROGRAM")
PRODUCT="Tandemic Crest"

# A home with the product chosen (no first-run product choice) and no user layouts.
make_home() {
    mkdir -p "$1/.tandemic3" "$1/run"
    chmod 700 "$1/run"
    printf '[tandemic]\nDeviceType=%s\nEnableKeyboardHook=0\n' "$PRODUCT" >"$1/.tandemic3/config.ini"
}
make_home "$WORK/home-plain"
make_home "$WORK/home-1000"
mkdir -p "$WORK/home-1000/.tandemic3/$PRODUCT"
for n in $(seq -w 1 1000); do
    cp "$DATA/layouts/$PRODUCT/QWERTY.tandemiclayout" \
        "$WORK/home-1000/.tandemic3/$PRODUCT/User layout $n.tandemiclayout"
done

# Two program folders alike but for the key sets: the shipped one, and one whose set holds 3000
# pictures (the shipped pictures again in further categories).
make_program() {
    mkdir -p "$1"
    cp "$PROGRAM" "$1/tandemic"
    for d in devices layouts pictures specialkeys icons; do
        [ -e "$DATA/$d" ] && ln -s "$DATA/$d" "$1/$d"
    done
}
make_program "$WORK/prog-shipped"
ln -s "$DATA/keysets" "$WORK/prog-shipped/keysets"
make_program "$WORK/prog-3000"
cp -rL "$DATA/keysets" "$WORK/prog-3000/keysets"
SET="$WORK/prog-3000/keysets/Standard"
mapfile -t PICTURES < <(cd "$SET" && find . -mindepth 2 -maxdepth 2 -name '*.png' | sort)
count=${#PICTURES[@]}
extra=0
while [ "$count" -lt 3000 ]; do
    extra=$((extra + 1))
    category=$(printf 'More %03d' "$extra")
    mkdir -p "$SET/$category"
    for p in "${PICTURES[@]}"; do
        [ "$count" -ge 3000 ] && break
        cp "$SET/$p" "$SET/$category/$(basename "$p")"
        count=$((count + 1))
    done
done

# One start: prints "start_ms peak_kib".
start_once() {
    local home=$1
    shift
    env HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/.config" \
        "$WAITER" --min-size 400x300 -- "$@" 2>>"$WORK/stderr.log" | sed -n 's/^start_ms=\([0-9.]*\) peak_kib=\([0-9]*\)$/\1 \2/p'
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# compare TITLE HOME_A "PROGRAM_A ARGS" HOME_B "PROGRAM_B ARGS"
compare() {
    local title=$1 home_a=$2 cmd_a=$3 home_b=$4 cmd_b=$5 a b
    : >"$WORK/a" && : >"$WORK/b"
    # One warm-up of each fills the page cache.
    start_once "$home_a" $cmd_a >/dev/null || true
    start_once "$home_b" $cmd_b >/dev/null || true
    for _ in $(seq "$RUNS"); do
        a=$(start_once "$home_a" $cmd_a) && [ -n "$a" ] && echo "$a" >>"$WORK/a"
        b=$(start_once "$home_b" $cmd_b) && [ -n "$b" ] && echo "$b" >>"$WORK/b"
    done
    local ta tb ma mb
    if [ ! -s "$WORK/a" ] || [ ! -s "$WORK/b" ]; then
        echo "$title: no start measured; what the programs said:" >&2
        tail -n 20 "$WORK/stderr.log" >&2
        return 1
    fi
    ta=$(cut -d' ' -f1 "$WORK/a" | median)
    tb=$(cut -d' ' -f1 "$WORK/b" | median)
    ma=$(cut -d' ' -f2 "$WORK/a" | median)
    mb=$(cut -d' ' -f2 "$WORK/b" | median)
    awk -v t="$title" -v ta="$ta" -v tb="$tb" -v ma="$ma" -v mb="$mb" \
        -v na="$(wc -l <"$WORK/a")" -v nb="$(wc -l <"$WORK/b")" 'BEGIN {
        printf "%s\n  start  %8.1f ms vs %8.1f ms   ratio %.2f\n", t, ta, tb, ta / tb
        printf "  peak   %8.1f MiB vs %7.1f MiB  ratio %.2f   (medians of %d and %d runs)\n",
               ma / 1024, mb / 1024, ma / mb, na, nb }'
    echo "$ta $tb $ma $mb" >"$WORK/last"
}

echo "Start figures on display $DISPLAY, $RUNS runs of each side, alternating"
compare "program (shipped data, no user layouts) vs bare Qt window" \
    "$WORK/home-plain" "$PROGRAM" "$WORK/home-plain" "$BARE"
compare "program with 1000 user layouts vs none" \
    "$WORK/home-1000" "$PROGRAM" "$WORK/home-plain" "$PROGRAM"
read -r t1000 t0 m1000 m0 <"$WORK/last"
awk -v m1000="$m1000" -v m0="$m0" 'BEGIN { printf "  memory per user layout %.1f KiB\n", (m1000 - m0) / 1000 }'
compare "program with a 3000-picture key set vs the shipped set" \
    "$WORK/home-plain" "$WORK/prog-3000/tandemic" "$WORK/home-plain" "$WORK/prog-shipped/tandemic"
