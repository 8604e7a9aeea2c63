#!/usr/bin/env bash
# Checks that every C++ file git tracks is formatted as .clang-format says (installs clang-format when missing).
# Exits non-zero and names the files that are not; `git ls-files '*.cpp' '*.h' | xargs clang-format -i` fixes them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

duvkel_require_packages clang-format
cd "$DUVKEL_ROOT"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --style=file --dry-run -Werror
echo "formatting: ok"
