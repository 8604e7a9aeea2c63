#!/usr/bin/env bash
# Main job: installs what is missing, builds the libraries and duvkel (Release), then runs `duvkel sample`: indexes
# the bundled sample exchange documents, builds the sample session from samples/shapes, exports it and indexes it
# back, imports it into a new document and computes its clashes (all products among themselves, then two products
# against the others with contacts), through the program's own commands. Written files go to OUT_DIR, never into the
# sources.
#   BUILD_DIR   build directory (default: build/release)
#   OUT_DIR     output directory (default: BUILD_DIR/sample-output)
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

duvkel_require_packages "${DUVKEL_BUILD_PACKAGES[@]}"

build_dir="${BUILD_DIR:-$DUVKEL_ROOT/build/release}"
cmake -S "$DUVKEL_ROOT" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DDUVKEL_BUILD_TESTS=OFF -DDUVKEL_BUILD_TOOLS=ON
cmake --build "$build_dir" --target duvkel -j"$(duvkel_jobs)"

"$build_dir/bin/duvkel" sample "$DUVKEL_ROOT/samples" --out "${OUT_DIR:-$build_dir/sample-output}"
