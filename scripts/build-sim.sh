#!/usr/bin/env bash
# Linux build against the simulated Win32 layer:
#   scripts/build-sim.sh          -> build/sim
#   scripts/build-sim.sh --asan   -> build/sim-asan (AddressSanitizer + UBSan)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

dir=build/sim
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "${1:-}" = "--asan" ]; then
  dir=build/sim-asan
  options=(-DCMAKE_BUILD_TYPE=Debug -DSANITIZE=address,undefined)
fi
cmake -S . -B "$dir" "${options[@]}"
cmake --build "$dir" -j "$(nproc)"
