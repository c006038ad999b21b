#!/bin/sh
# Cold start to the first drawn frame, as the app itself reports it (KD_LOG_FIRST_FRAME): the app
# runs under Xvfb RUNS times, each with a new home and data folder, and is closed once the line is
# there. A first run, not counted, fills the shader cache the counted runs share; its figure is
# printed apart. Prints each figure, the median and min–max.
#
#   bench/open/cold_start.sh [RUNS]     (5)
#
# KD_BUILD_DIR: the build folder holding bin/keldora (build/default).
set -eu

runs=${1:-5}
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${KD_BUILD_DIR:-$repo/build/default}
case $build in /*) ;; *) build=$repo/$build ;; esac
app=$build/bin/keldora
[ -x "$app" ] || { echo "missing $app: build the target keldora" >&2; exit 1; }

if [ "${1:-}" != --inside ]; then
  command -v xvfb-run >/dev/null || { echo "missing xvfb-run (package xvfb)" >&2; exit 1; }
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" --inside "$runs"
fi
runs=$2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/keldora-cold-start.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# One start in a new home; prints the app's figure, or fails after 30 s without it.
start_once() {
  home=$(mktemp -d "$scratch/home.XXXXXX")
  log=$home/log
  HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$scratch/cache \
    KD_LOG_FIRST_FRAME=1 QT_QPA_PLATFORM=xcb "$app" > "$log" 2>&1 &
  pid=$!
  waited=0
  while ! grep -q "first frame after" "$log" && [ $waited -lt 300 ] && kill -0 $pid 2>/dev/null; do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
  figure=$(sed -n 's/.*first frame after \([0-9-]*\) ms.*/\1/p' "$log" | head -n 1)
  if [ -z "$figure" ]; then
    echo "no first-frame line; the app said:" >&2
    cat "$log" >&2
    exit 1
  fi
  echo "$figure"
}

first=$(start_once)
echo "with a new shader cache (not counted): $first ms"
figures=""
i=0
while [ $i -lt "$runs" ]; do
  figure=$(start_once)
  figures="$figures $figure"
  i=$((i + 1))
done
echo "first frame after (ms):$figures"
echo "$figures" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk '
  { v[NR] = $1 }
  END {
    median = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "median %s ms (min %s, max %s) over %d runs\n", median, v[1], v[NR], NR
  }'
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
