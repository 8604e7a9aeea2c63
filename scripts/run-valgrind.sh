#!/usr/bin/env bash
# Runs every GoogleTest program of the suite under valgrind memcheck (not run by CI by default: it takes a while).
#
#   bash scripts/run-valgrind.sh [GTEST_FILTER]
#
# Builds without sanitizers (valgrind and AddressSanitizer do not mix) in $BUILD_DIR (default build/valgrind) and
# fails on any memory error or on memory definitely or indirectly lost. Memory still reachable at exit (the XML
# parser's static tables, the test framework's) is not counted. The packaging test and the tool tests start
# other programs and are left to the ordinary runs. Known leaks inside third-party libraries are listed, with
# their reason, in scripts/valgrind.supp.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/common.sh
duvkel_require_packages "${DUVKEL_BUILD_PACKAGES[@]}" "${DUVKEL_TEST_PACKAGES[@]}" valgrind

build="${BUILD_DIR:-$root/build/valgrind}"
filter="${1:-*}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDUVKEL_WARNINGS_AS_ERRORS=ON -DDUVKEL_BUILD_TESTS=ON \
  -DDUVKEL_BUILD_TOOLS=OFF -DDUVKEL_BUILD_BENCHMARKS=OFF
cmake --build "$build" -j"$(duvkel_jobs)"

logs="$build/valgrind-logs"
mkdir -p "$logs"
failed=()
for exe in "$build"/tests/duvkel_*_tests; do
  name="$(basename "$exe")"
  echo "=== $name ==="
  set +e
  valgrind --tool=memcheck --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect \
    --errors-for-leak-kinds=definite,indirect --num-callers=30 --suppressions="$root/scripts/valgrind.supp" --log-file="$logs/$name.log" \
    "$exe" --gtest_filter="$filter" --gtest_brief=1
  rc=$?
  set -e
  grep -E "ERROR SUMMARY|definitely lost|indirectly lost" "$logs/$name.log" | sed 's/^==[0-9]*== /  /'
  if ((rc != 0)); then
    failed+=("$name (exit $rc; $logs/$name.log)")
  fi
done
if ((${#failed[@]} > 0)); then
  printf 'valgrind found problems in:\n' >&2
  printf '  %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "=== valgrind memcheck clean ==="
