#!/bin/sh
# Runs the benchmarks against the program in the given build folder (default: build).
set -eu
BUILD=${1:-build}
export VELKORASTOCK_BIN="$PWD/$BUILD/velkorastock"
"$BUILD/bench/bench_startup" 10
if [ -x "$BUILD/bench/bench_catalog" ]; then
  "$BUILD/bench/bench_catalog"
fi
