#!/bin/sh
# Builds the fuzzing harnesses into build-fuzz/ with clang, libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer. The product's library is
# built by its own CMake project into build-fuzz-lib/ with coverage
# instrumentation (the sanitized zelkor binary there replays findings);
# the harnesses are then compiled against it directly.
#
#   fuzz/build.sh            build (incrementally)
#   CLEAN=1 fuzz/build.sh    rebuild from scratch
set -eu

src=$(cd "$(dirname "$0")/.." && pwd)
lib="$src/build-fuzz-lib"
out="$src/build-fuzz"
cxx=${CXX_FUZZ:-clang++}
jobs=${JOBS:-8}

san="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

if [ "${CLEAN:-0}" = 1 ]; then rm -rf "$lib" "$out"; fi
mkdir -p "$out"

cmake -S "$src" -B "$lib" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$san -fsanitize=fuzzer-no-link" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$lib" -j "$jobs" --target zelkorlib
# The sanitized program is only for replaying findings; a tree that does
# not link yet must not keep the harnesses from building.
cmake --build "$lib" -j "$jobs" --target zelkor || echo "warning: $lib/zelkor did not build" >&2

for h in fuzz_reader fuzz_mus; do
  "$cxx" -std=c++17 -O1 -g $san -fsanitize=fuzzer -Wall -Wextra -I"$src" -I"$src/include" \
    "$src/fuzz/$h.cc" "$lib/libzelkorlib.a" -lz -llzma -lbz2 \
    -o "$out/$h"
  echo "built $out/$h"
done
