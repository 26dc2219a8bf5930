#!/usr/bin/env bash
# Linux build against the simulated Win32 layer:
#   scripts/build-sim.sh          -> build/sim
#   scripts/build-sim.sh --asan   -> build/sim-asan (AddressSanitizer + UBSan)
#   scripts/build-sim.sh --tsan   -> build/sim-tsan (ThreadSanitizer)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

dir=build/sim
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
case "${1:-}" in
  --asan)
    dir=build/sim-asan
    # shellcheck disable=SC2054  # one option: SANITIZE is a comma-separated list
    options=(-DCMAKE_BUILD_TYPE=Debug -DSANITIZE=address,undefined)
    ;;
  --tsan)
    # Optimised a little: ThreadSanitizer slows the picker's threads down
    # several times, and the tests still wait on real time-outs. Only the
    # modules and the simulation: the GoogleTest tests run on the other two.
    dir=build/sim-tsan
    options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=thread -DBUILD_NATIVE_TESTS=OFF)
    ;;
  "") ;;
  *)
    echo "usage: $0 [--asan | --tsan]" >&2
    exit 2
    ;;
esac
cmake -S . -B "$dir" "${options[@]}"
cmake --build "$dir" -j "$(nproc)"
