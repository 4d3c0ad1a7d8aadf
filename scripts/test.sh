#!/usr/bin/env bash
# Installs what is missing, builds both configurations and runs the whole
# test suite in each: Release first, then under ASan+UBSan, then a short
# fuzzing pass.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v cadical >/dev/null || ! command -v cmake >/dev/null || [ ! -d /usr/src/googletest ] ||
  ! command -v clang++ >/dev/null || ! ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
  ! command -v pkg-config >/dev/null || [ ! -d /usr/lib/cmake/pybind11 ] || ! /usr/bin/python3 -c 'import pytest' 2>/dev/null; then
  scripts/deps.sh
fi
jobs=$(nproc)
scripts/build.sh
(cd build && ctest --output-on-failure -j "$jobs")
scripts/build.sh asan
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-asan && ctest --output-on-failure -j "$jobs")
# A short fuzzing pass from a fixed seed over the kept corpus (clang's
# libFuzzer with ASan+UBSan).
fuzz/build.sh
fuzz/smoke.sh 20000
