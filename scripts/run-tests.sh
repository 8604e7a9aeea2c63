#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and runs the whole test suite.
# Exits non-zero when the build or any test fails.
#   BUILD_DIR    build directory (default: build/tests)
#   CMAKE_ARGS   extra configure arguments (e.g. "-DDUVKEL_SANITIZE=ON")
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

duvkel_require_packages "${DUVKEL_BUILD_PACKAGES[@]}" "${DUVKEL_TEST_PACKAGES[@]}"

build_dir="${BUILD_DIR:-$DUVKEL_ROOT/build/tests}"
read -r -a extra_args <<<"${CMAKE_ARGS:-}"
cmake -S "$DUVKEL_ROOT" -B "$build_dir" -DDUVKEL_WARNINGS_AS_ERRORS=ON -DDUVKEL_BUILD_TESTS=ON "${extra_args[@]}"
cmake --build "$build_dir" -j"$(duvkel_jobs)"
ctest --test-dir "$build_dir" --output-on-failure -j"$(duvkel_jobs)"
