#!/usr/bin/env bash
# check_tidy_cache.sh SCRIPT: the clang-tidy result cache (SCRIPT, scripts/clang-tidy-cached) over
# a small checkout of its own. A clean file is checked once and then remembered; a file with a
# finding is reported on every run and never remembered; a change to a header the file includes
# (a NOLINT taken out of it) or to .clang-tidy checks the file again; a copy of the checkout in
# another folder reuses what the first one found clean.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KD_TIDY_CACHE=$work/cache
failures=0

# checkout DIR: a checkout with one source file, its header and the build's compile commands.
checkout() {
  mkdir -p "$1/scripts" "$1/src" "$1/build"
  cp "$script" "$1/scripts/"
  printf '%s\n' "Checks: '-*,modernize-use-nullptr'" "WarningsAsErrors: '*'" "HeaderFilterRegex: '/src/'" >"$1/.clang-tidy"
  printf '%s\n' '#include "a.h"' 'int *f() { return g(); }' >"$1/src/a.cpp"
  printf '%s\n' 'inline int *g() { return 0; } // NOLINT' >"$1/src/a.h"
  printf '[{"directory": "%s", "file": "%s", "command": "clang++-19 -std=c++20 -I%s -o a.o -c %s"}]\n' \
    "$1/build" "$1/src/a.cpp" "$1/src" "$1/src/a.cpp" >"$1/build/compile_commands.json"
}

# expect DIR STATUS SUMMARY [FINDING]: one run in DIR exits with STATUS and prints SUMMARY (and
# FINDING, when given).
expect() {
  local status=0 output
  output=$("$1/scripts/clang-tidy-cached" "$1/build" "$1/src/a.cpp" 2>&1) || status=$?
  if [ "$status" -ne "$2" ] || [[ $output != *"$3"* ]] || [[ -n ${4:-} && $output != *"$4"* ]]; then
    echo "FAIL: expected exit $2 with '$3' ${4:+and '$4'}, got exit $status:"
    echo "$output"
    failures=$((failures + 1))
  fi
}

checkout "$work/a"
expect "$work/a" 0 "0 clean before, 1 checked, 0 with findings"
expect "$work/a" 0 "1 clean before, 0 checked"
checkout "$work/b"
expect "$work/b" 0 "1 clean before, 0 checked"

sed -i 's| // NOLINT||' "$work/a/src/a.h"
expect "$work/a" 1 "1 checked, 1 with findings" "use nullptr"
expect "$work/a" 1 "1 checked, 1 with findings" "use nullptr"

sed -i 's|return 0;|return nullptr;|' "$work/a/src/a.h"
expect "$work/a" 0 "0 clean before, 1 checked, 0 with findings"
expect "$work/a" 0 "1 clean before, 0 checked"

printf '%s\n' "Checks: '-*,modernize-use-nullptr,modernize-use-using'" >>"$work/a/.clang-tidy"
expect "$work/a" 0 "0 clean before, 1 checked"

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "tidy cache: all checks passed"
