#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each one for a while.
#
#   bash scripts/run-fuzz.sh [SECONDS_PER_HARNESS] [HARNESS...]
#
# SECONDS_PER_HARNESS defaults to 30; HARNESS is any of reader, index, mesh, import, merge (default: every one
# built).
# One harness runs at a time, with a time limit per input (FUZZ_TIMEOUT), 2 GB of memory, its dictionary, and a copy of
# its seed corpus (the committed corpus is never written). Inputs that crash, leak, time out or fail a check are
# copied to $FINDINGS_DIR (default: <build dir>/findings) and the script exits with 1.
#
# FUZZ_RUNS=N runs N inputs per harness instead of a time (SECONDS is then ignored), and FUZZ_SEED=S fixes
# libFuzzer's random seed: together they make a run repeatable, which is what CI uses (the same commit always
# explores the same inputs, so a finding is never a matter of luck). FUZZ_TIMEOUT is the limit per input in seconds
# (default 1).
#
# BUILD_DIR chooses the build directory (default build/fuzz), CXX the compiler (default clang++). CORPUS_DIR keeps
# each harness's working corpus in CORPUS_DIR/<harness> from one run to the next (seeded from the committed corpus
# the first time), so that long runs add up; without it every run starts again from the seeds.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
source scripts/common.sh

seconds="${1:-30}"
if [[ $# -gt 0 ]]; then shift; fi
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "error: seconds per harness must be a positive whole number, not '$seconds'" >&2
  exit 2
fi

runs="${FUZZ_RUNS:-}"
seed="${FUZZ_SEED:-}"
timeout="${FUZZ_TIMEOUT:-1}"
for value in "$runs" "$seed" "$timeout"; do
  if [[ -n "$value" ]] && ! [[ "$value" =~ ^[0-9]+$ ]]; then
    echo "error: FUZZ_RUNS, FUZZ_SEED and FUZZ_TIMEOUT must be whole numbers, not '$value'" >&2
    exit 2
  fi
done
if [[ -n "$runs" ]]; then
  limit=(-runs="$runs")
  what="$runs inputs"
else
  limit=(-max_total_time="$seconds")
  what="${seconds}s"
fi
if [[ -n "$seed" ]]; then limit+=(-seed="$seed"); fi

duvkel_require_packages "${DUVKEL_BUILD_PACKAGES[@]}" clang libclang-rt-14-dev

build="${BUILD_DIR:-$root/build/fuzz}"
findings="${FINDINGS_DIR:-$build/findings}"
cxx="${CXX:-clang++}"

echo "=== build the harnesses ($cxx, $build) ==="
cmake -S fuzz -B "$build" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDUVKEL_FUZZ_ENGINE=libfuzzer -DDUVKEL_WARNINGS_AS_ERRORS=ON
cmake --build "$build" -j "$(duvkel_jobs)"

harnesses=("$@")
if ((${#harnesses[@]} == 0)); then
  for h in reader index mesh import merge; do
    [[ -x "$build/${h}_fuzzer" ]] && harnesses+=("$h")
  done
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/duvkel-fuzz-run.XXXXXX")"
trap 'rm -rf "$work"' EXIT

dictionary() {
  case "$1" in
    mesh) echo "$root/fuzz/dict/mesh.dict" ;;
    merge) echo "$root/fuzz/dict/clash.dict" ;;
    *) echo "$root/fuzz/dict/exchange.dict" ;;
  esac
}

failed=()
summary=()
for h in "${harnesses[@]}"; do
  exe="$build/${h}_fuzzer"
  if [[ ! -x "$exe" ]]; then
    echo "error: no harness '$h' ($exe)" >&2
    exit 2
  fi
  echo "=== $h: $what ==="
  corpus="${CORPUS_DIR:+$CORPUS_DIR/$h}"
  corpus="${corpus:-$work/$h/corpus}"
  artifacts="$work/$h/artifacts"
  if [[ ! -d "$corpus" ]]; then
    mkdir -p "$corpus"
    if [[ -d "fuzz/corpus/$h" ]]; then cp -R "fuzz/corpus/$h/." "$corpus/"; fi
  fi
  mkdir -p "$artifacts" "$work/$h/tmp"
  log="$work/$h/log"
  set +e
  # The harnesses write their scratch files under TMPDIR: a private one, removed with the rest.
  TMPDIR="$work/$h/tmp" ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=1" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
    "$exe" "${limit[@]}" -timeout="$timeout" -rss_limit_mb=2048 -dict="$(dictionary "$h")" \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" >"$log" 2>&1
  rc=$?
  set -e
  # What libFuzzer said last about coverage and executions.
  cov="$(grep -Eo 'cov: [0-9]+' "$log" | tail -1 | awk '{print $2}')"
  runs="$(grep -Eo 'stat::number_of_executed_units: [0-9]+' "$log" | awk '{print $2}')"
  summary+=("$h: exit $rc, ${runs:-?} executions, cov ${cov:-?}")
  if ((rc != 0)) || [[ -n "$(ls -A "$artifacts")" ]]; then
    failed+=("$h")
    mkdir -p "$findings/$h"
    cp -R "$artifacts/." "$findings/$h/" 2>/dev/null || true
    cp "$log" "$findings/$h/log.txt"
    grep -E "ERROR|SUMMARY|fuzz check failed|Test unit written" "$log" | head -20 >&2 || true
    echo "$h: FAILED (exit $rc); inputs and log in $findings/$h" >&2
  else
    tail -n 3 "$log"
  fi
done

echo "=== summary ==="
printf '%s\n' "${summary[@]}"
if ((${#failed[@]} > 0)); then
  echo "fuzzing found problems in: ${failed[*]}" >&2
  exit 1
fi
echo "=== fuzzing passed ==="
