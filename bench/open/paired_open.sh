#!/bin/sh
# Opening the same entries as a whole process, in alternation: our offline copy with the vault
# password (bench_open_offline open) and the yardstick's database of them, made by kdbx-peer with
# the same KDF (keepassxc-cli ls), each with the password on standard input and its listing thrown
# away. Prints per program the median and min–max wall time and peak resident memory, the ratio of
# the medians, and our program's resident memory before and after opening.
#
#   bench/open/paired_open.sh [ITEMS] [PAIRS]     (10000 items, 7 pairs)
#
# KD_BUILD_DIR: the build folder holding bench/bench_open_offline (build/default).
# KD_BENCH_SCRATCH: where prepared data directories are kept between runs (/tmp/keldora-paired-open).
set -eu

items=${1:-10000}
pairs=${2:-7}
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${KD_BUILD_DIR:-$repo/build/default}
case $build in /*) ;; *) build=$repo/$build ;; esac
program=$build/bench/bench_open_offline
peer_tool=$repo/../shared/tools/kdbx-peer/make_peer_db.py
scratch=${KD_BENCH_SCRATCH:-${TMPDIR:-/tmp}/keldora-paired-open}/$items

[ -x "$program" ] || { echo "missing $program: build the target bench_open_offline" >&2; exit 1; }
[ -f "$peer_tool" ] || { echo "missing $peer_tool" >&2; exit 1; }
command -v keepassxc-cli >/dev/null || { echo "missing keepassxc-cli (package keepassxc)" >&2; exit 1; }

# The data directory and the database are made once per size and kept.
if [ ! -f "$scratch/data/password.txt" ]; then
  rm -rf "$scratch"
  mkdir -p "$scratch"
  "$program" prepare "$scratch/data" --items "$items"
fi
if [ ! -f "$scratch/peer/db-argon2id.kdbx" ]; then
  python3 "$peer_tool" "$scratch/data/items.json" "$scratch/peer" "$(head -n 1 "$scratch/data/password.txt")"
fi

# Both must list every entry before their times mean anything.
ours=$("$program" open "$scratch/data" < "$scratch/data/password.txt" | wc -l)
theirs=$(keepassxc-cli ls -R -f "$scratch/peer/db-argon2id.kdbx" < "$scratch/data/password.txt" 2>/dev/null | wc -l)
echo "items: $items; lines listed: ours $ours, keepassxc-cli $theirs; load: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$pairs" "$scratch/data/password.txt" "$program" "$scratch/data" "$scratch/peer/db-argon2id.kdbx" <<'PY'
import os, statistics, subprocess, sys, time

pairs, password, program, data, database = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5]
commands = {
    "keepassxc-cli ls": ["keepassxc-cli", "ls", "-R", "-f", database],
    "bench_open_offline open": [program, "open", data],
}

def run(command):
    """Wall seconds and peak resident MiB of one whole process; a failed run stops the pairing."""
    with open(password, "rb") as stdin:
        started = time.perf_counter_ns()
        child = subprocess.Popen(command, stdin=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        wall = (time.perf_counter_ns() - started) / 1e9
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{command[0]} failed with status {os.waitstatus_to_exitcode(status)}")
    return wall, usage.ru_maxrss / 1024

times = {name: [] for name in commands}
peaks = {name: [] for name in commands}
for _ in range(pairs):
    for name, command in commands.items():
        wall, peak = run(command)
        times[name].append(wall)
        peaks[name].append(peak)

for name in commands:
    t, p = times[name], peaks[name]
    print(f"{name:24} wall median {statistics.median(t):.3f} s (min {min(t):.3f}, max {max(t):.3f});"
          f" peak resident median {statistics.median(p):.1f} MiB (min {min(p):.1f}, max {max(p):.1f})")
ours, theirs = statistics.median(times["bench_open_offline open"]), statistics.median(times["keepassxc-cli ls"])
print(f"ratio of medians (ours / keepassxc-cli): {ours / theirs:.2f}  ({pairs} pairs)")
PY

echo "our program's memory, one run:"
"$program" open "$scratch/data" --memory < "$scratch/data/password.txt" > /dev/null
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
