#!/usr/bin/env bash
# Runs one fuzz program for a fixed time. A fresh temporary directory takes the inputs it finds;
# the checked-in seeds after it are only read. Crashing inputs go to the artifact directory. Exits
# with the fuzzer's status, so a crash, sanitizer report, leak or slow input fails the test.
#   run_fuzz.sh PROGRAM SEED_DIR ARTIFACT_DIR SECONDS
set -euo pipefail
program=$1 seeds=$2 artifacts=$3 seconds=$4

# The program's own scratch files (TMPDIR) are removed with the corpus.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/corpus" "$scratch/tmp" "$artifacts"
export TMPDIR="$scratch/tmp"
# Sanitizer reports name functions and lines when a symbolizer is at hand.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && symbolizer=$(command -v llvm-symbolizer-19 || command -v llvm-symbolizer); then
  export ASAN_SYMBOLIZER_PATH=$symbolizer
fi

"$program" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$scratch/corpus" "$seeds"
