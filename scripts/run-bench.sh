#!/usr/bin/env bash
# Installs what is missing, builds the benchmark programs (Release) and runs them: the exchange document one, then
# the clash one. Arguments are passed to both (e.g. --benchmark_filter=Xerces; a program with no match runs nothing).
#   BUILD_DIR   build directory (default: build/bench)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

duvkel_require_packages "${DUVKEL_BUILD_PACKAGES[@]}" "${DUVKEL_BENCH_PACKAGES[@]}"

build_dir="${BUILD_DIR:-$DUVKEL_ROOT/build/bench}"
cmake -S "$DUVKEL_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DDUVKEL_BUILD_BENCHMARKS=ON \
  -DDUVKEL_BUILD_TESTS=OFF -DDUVKEL_BUILD_TOOLS=OFF
cmake --build "$build_dir" -j"$(duvkel_jobs)"

"$build_dir/bench/duvkel_bench" "$@"
"$build_dir/bench/clash/duvkel_clash_bench" "$@"
