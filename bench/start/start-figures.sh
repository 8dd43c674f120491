#!/usr/bin/env bash
# The start figures: the program's start against a bare Qt main window built in the same tree;
# the start with 1000 user layouts against the plain start, on all processors and on two; with
# 5000 user layouts and with a 3000-picture key set against the plain start; the idle program's
# wake-ups, window shown and hidden, against the bare window's; and, from tandemic_bench, a
# product switch into a folder of 1000 layouts against an empty one and the opening of Firmware
# Update. Each comparison runs its two sides in turn, A B A B ..., under one Xvfb, and prints the
# medians, min-max in brackets, and the ratio of the medians. Start = process start to the first
# paint of the mapped main window; cpu = processor time of all threads up to then; peak =
# largest resident size up to then.
#
#   start-figures.sh BIN_DIR [RUNS]     (TANDEMIC_BENCH_PROGRAM: another build's tandemic;
#                                        TANDEMIC_BENCH_IDLE_S: seconds of each idle run, 10)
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
# Homes with that many user layouts, each a copy of a shipped one (about 52 KB).
make_layouts_home() {
    make_home "$1"
    mkdir -p "$1/.tandemic3/$PRODUCT"
    for n in $(seq -w 1 "$2"); do
        cp "$DATA/layouts/$PRODUCT/QWERTY.tandemiclayout" \
            "$1/.tandemic3/$PRODUCT/User layout $n.tandemiclayout"
    done
}
make_layouts_home "$WORK/home-1000" 1000
make_layouts_home "$WORK/home-5000" 5000

# Two program folders alike but for the key sets: the shipped one, and one whose set holds 3000
# pictures (the shipped pictures again in further categories). The network module lies beside
# each program, as in the build.
make_program() {
    mkdir -p "$1"
    cp "$PROGRAM" "$1/tandemic"
    for d in devices layouts pictures specialkeys icons tandemic-network.so; do
        [ ! -e "$DATA/$d" ] || ln -s "$DATA/$d" "$1/$d"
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

# The waiter's options and a command prefix (taskset) for the runs of one comparison.
WAIT_OPTIONS=()
PIN=()

# One start: prints the waiter's figures, values only: "start_ms peak_kib cpu_ms [switches
# idle_cpu_ms]".
start_once() {
    local home=$1
    shift
    env HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/.config" \
        "${PIN[@]}" "$WAITER" --min-size 400x300 "${WAIT_OPTIONS[@]}" -- "$@" 2>>"$WORK/stderr.log" |
        sed -n 's/^start_ms=/&/p' | sed 's/[a-z_]*=//g'
}

# Median of a column, with min-max: "median min max".
column() {
    cut -d' ' -f"$2" "$1" | sort -g | awk '{ v[NR] = $1 } END {
        m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        print m, v[1], v[NR] }'
}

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
    if [ ! -s "$WORK/a" ] || [ ! -s "$WORK/b" ]; then
        echo "$title: no start measured; what the programs said:" >&2
        tail -n 20 "$WORK/stderr.log" >&2
        return 1
    fi
    echo "$title   (medians [min-max] of $(wc -l <"$WORK/a") and $(wc -l <"$WORK/b") runs)"
    row() {
        local name=$1 col=$2 unit=$3 scale=$4
        awk -v n="$name" -v u="$unit" -v s="$scale" -v a="$(column "$WORK/a" "$col")" \
            -v b="$(column "$WORK/b" "$col")" 'BEGIN {
            split(a, x, " "); split(b, y, " ")
            printf "  %-14s %8.1f %s [%.1f-%.1f] vs %8.1f %s [%.1f-%.1f]", n, x[1] / s, u,
                   x[2] / s, x[3] / s, y[1] / s, u, y[2] / s, y[3] / s
            if (y[1] > 0) printf "   ratio %.2f", x[1] / y[1]
            printf "\n" }'
    }
    local fields
    fields=$(head -n 1 "$WORK/a" | wc -w)
    if [ "$fields" -ge 5 ]; then
        local seconds=${IDLE_S:-10}
        row "wake-ups/s" 4 "" "$seconds"
        row "idle cpu" 5 ms 1
    else
        row "start" 1 ms 1
        row "cpu" 3 ms 1
        row "peak" 2 MiB 1024
    fi
    echo "$(column "$WORK/a" 2 | cut -d' ' -f1) $(column "$WORK/b" 2 | cut -d' ' -f1)" >"$WORK/last"
}

echo "Start figures on display $DISPLAY, $RUNS runs of each side, alternating"
compare "program (shipped data, no user layouts) vs bare Qt window" \
    "$WORK/home-plain" "$PROGRAM" "$WORK/home-plain" "$BARE"
compare "program with 1000 user layouts vs none" \
    "$WORK/home-1000" "$PROGRAM" "$WORK/home-plain" "$PROGRAM"
read -r m1000 m0 <"$WORK/last"
awk -v m1000="$m1000" -v m0="$m0" 'BEGIN { printf "  memory per user layout %.1f KiB\n", (m1000 - m0) / 1000 }'
PIN=(taskset -c 0,1)
compare "program with 1000 user layouts vs none, both on two processors (taskset -c 0,1)" \
    "$WORK/home-1000" "$PROGRAM" "$WORK/home-plain" "$PROGRAM"
PIN=()
compare "program with 5000 user layouts vs none" \
    "$WORK/home-5000" "$PROGRAM" "$WORK/home-plain" "$PROGRAM"
compare "program with a 3000-picture key set vs the shipped set" \
    "$WORK/home-plain" "$WORK/prog-3000/tandemic" "$WORK/home-plain" "$WORK/prog-shipped/tandemic"

# Idle: no halves, the keyboard hook off as in every run here, a notification area that shows
# nothing; the context switches of all the program's threads over a fixed time after the start
# has settled.
IDLE_S=${TANDEMIC_BENCH_IDLE_S:-10}
IDLE_RUNS=$RUNS
[ "$IDLE_RUNS" -gt 3 ] && IDLE_RUNS=3
saved_runs=$RUNS
RUNS=$IDLE_RUNS
WAIT_OPTIONS=(--tray --idle "$((IDLE_S * 1000))")
compare "idle for ${IDLE_S} s, window shown: program vs bare Qt window" \
    "$WORK/home-plain" "$PROGRAM" "$WORK/home-plain" "$BARE"
# Closed, the program's window hides to the tray; the bare window's would end it, so its shown
# figure stands beside.
WAIT_OPTIONS=(--tray --idle "$((IDLE_S * 1000))" --close)
: >"$WORK/hidden"
for _ in $(seq "$IDLE_RUNS"); do
    start_once "$WORK/home-plain" "$PROGRAM" >>"$WORK/hidden" || true
done
WAIT_OPTIONS=()
RUNS=$saved_runs
if [ -s "$WORK/hidden" ]; then
    awk -v s="$IDLE_S" -v w="$(column "$WORK/hidden" 4)" -v c="$(column "$WORK/hidden" 5)" 'BEGIN {
        split(w, x, " "); split(c, y, " ")
        printf "idle for %d s, window hidden (closed to the tray): program\n", s
        printf "  %-14s %8.1f [%.1f-%.1f]\n  %-14s %8.1f ms [%.1f-%.1f]\n", "wake-ups/s",
               x[1] / s, x[2] / s, x[3] / s, "idle cpu", y[1], y[2], y[3] }'
fi

# In-process figures of tandemic_bench, offscreen: the repetitions of each pair interleaved.
if [ -x "$BIN/tandemic_bench" ] && [ -z "${TANDEMIC_BENCH_PROGRAM:-}" ]; then
    QT_QPA_PLATFORM=offscreen "$BIN/tandemic_bench" \
        --benchmark_filter='BM_ProductSwitch|BM_DialogOpening' --benchmark_repetitions="$RUNS" \
        --benchmark_report_aggregates_only=true --benchmark_enable_random_interleaving=true 2>>"$WORK/stderr.log" |
        awk '/_median/ { name = $1; sub(/_median$/, "", name); sub(/\/manual_time$/, "", name)
                         sub(/\/iterations:[0-9]+$/, "", name); t[name] = $2; u[name] = $3 }
            END {
            printf "product switch into a folder of 1000 layouts vs an empty folder (tandemic_bench)\n"
            a = t["BM_ProductSwitch/1000"]; b = t["BM_ProductSwitch/0"]
            if (b > 0) printf "  switch         %8.1f %s vs %8.1f %s   ratio %.2f\n", a, u["BM_ProductSwitch/1000"], b, u["BM_ProductSwitch/0"], a / b
            printf "Firmware Update vs a bare dialog: opening to the first paint (tandemic_bench)\n"
            a = t["BM_DialogOpening/firmware_update"]; b = t["BM_DialogOpening/bare_dialog"]
            if (b > 0) printf "  opening        %8.1f %s vs %8.1f %s   ratio %.2f\n", a, u["BM_DialogOpening/firmware_update"], b, u["BM_DialogOpening/bare_dialog"], a / b
            }'
fi
