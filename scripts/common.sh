# Shared helpers of the set-up scripts (sourced, not run).
#
# duvkel_require_packages PKG...   installs the Debian packages that dpkg does not report as installed.
# duvkel_jobs                      number of parallel build jobs.

DUVKEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Packages every build needs (the library, its tests, the clash geometry, and three.js, which the tools' clash report
# inlines at build time).
DUVKEL_BUILD_PACKAGES=(cmake g++ make pkg-config libxerces-c-dev libgtest-dev libbenchmark-dev libfcl-dev libassimp-dev
  libjs-three)
# Packages only the tests need: CGAL, the exact reference of the clash engine's differential test (header-only;
# it brings GMP, MPFR and Boost), and Chromium with python3, which run and check the clash report headless in its
# browser test.
DUVKEL_TEST_PACKAGES=(libcgal-dev chromium python3)
# Extra packages of the benchmark program (the other XML parsers it compares with).
DUVKEL_BENCH_PACKAGES=(libbenchmark-dev libpugixml-dev libxml2-dev)

duvkel_is_installed() {
  dpkg -s "$1" 2>/dev/null | grep -q '^Status: install ok installed$'
}

duvkel_require_packages() {
  local missing=() pkg
  for pkg in "$@"; do
    duvkel_is_installed "$pkg" || missing+=("$pkg")
  done
  if ((${#missing[@]} == 0)); then
    return 0
  fi
  echo "Installing missing Debian packages: ${missing[*]}"
  local asroot=()
  if [[ "$(id -u)" -ne 0 ]]; then
    command -v sudo >/dev/null 2>&1 || {
      echo "error: packages missing (${missing[*]}) and not running as root; install them first" >&2
      return 1
    }
    asroot=(sudo)
  fi
  "${asroot[@]}" apt-get update -q
  "${asroot[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

duvkel_jobs() {
  nproc 2>/dev/null || echo 2
}
