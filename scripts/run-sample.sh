#!/usr/bin/env bash
# Main job: installs what is missing, builds the library and its tools (Release), then indexes the
# bundled sample exchange documents and prints their header and components.
#   BUILD_DIR   build directory (default: build/release)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

duvkel_require_packages "${DUVKEL_BUILD_PACKAGES[@]}"

build_dir="${BUILD_DIR:-$DUVKEL_ROOT/build/release}"
cmake -S "$DUVKEL_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DDUVKEL_BUILD_TESTS=OFF -DDUVKEL_BUILD_TOOLS=ON
cmake --build "$build_dir" --target duvkel-index -j"$(duvkel_jobs)"

"$build_dir/tools/duvkel-index" sample "$DUVKEL_ROOT/samples"
