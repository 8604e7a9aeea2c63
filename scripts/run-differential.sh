#!/usr/bin/env bash
# The clash engine against the exact reference on many random assemblies: the larger run of the differential test
# that the ordinary suite runs on a few.
#
#   bash scripts/run-differential.sh [SEED] [COUNT]
#
# SEED (default 20240611, or DUVKEL_DIFF_SEED) seeds the run; COUNT (default 200, or DUVKEL_DIFF_COUNT) is the number
# of assemblies. DUVKEL_DIFF_PRODUCTS sets the products per assembly (default 8), DUVKEL_DIFF_CASE=K runs assembly K
# of the run alone (each disagreement names its seed and assembly, so it can be run again by itself).
# Builds the test program only (RelWithDebInfo, warnings as errors) in $BUILD_DIR (default build/differential).
# Exits with 1 when any answer disagrees; the smallest cases are listed with both answers.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

seed="${1:-${DUVKEL_DIFF_SEED:-20240611}}"
count="${2:-${DUVKEL_DIFF_COUNT:-200}}"
for value in "$seed" "$count"; do
  if ! [[ "$value" =~ ^[0-9]+$ ]]; then
    echo "error: SEED and COUNT must be whole numbers, not '$value'" >&2
    exit 2
  fi
done

duvkel_require_packages "${DUVKEL_BUILD_PACKAGES[@]}" "${DUVKEL_TEST_PACKAGES[@]}"
build_dir="${BUILD_DIR:-$DUVKEL_ROOT/build/differential}"
cmake -S "$DUVKEL_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUVKEL_WARNINGS_AS_ERRORS=ON \
  -DDUVKEL_BUILD_TESTS=ON -DDUVKEL_BUILD_TOOLS=OFF -DDUVKEL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" --target duvkel_reference_tests -j"$(duvkel_jobs)"

echo "=== differential run: seed $seed, $count assemblies ==="
DUVKEL_DIFF_SEED="$seed" DUVKEL_DIFF_COUNT="$count" \
  "$build_dir/tests/reference/duvkel_reference_tests" --gtest_filter='ClashDifferential.*'
