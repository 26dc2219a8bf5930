#!/usr/bin/env bash
# Fuzzes velquist's capture-source resolution with libFuzzer (clang,
# AddressSanitizer + UBSan), against the simulated Win32 layer:
#   scripts/fuzz.sh             build build/fuzz, then fuzz for 30 s
#   scripts/fuzz.sh SECONDS     fuzz for that long (0: until stopped)
#   scripts/fuzz.sh SECONDS -jobs=8 -workers=8 ...   more libFuzzer flags
# Starts from the seeds in tests/fuzz/corpus/ and what earlier runs found in
# build/fuzz/corpus/ (new inputs go there, never into the seed folder).
# A crash leaves its input in build/fuzz/artifacts/; replay it with
#   build/fuzz/velquist_capture_sources_fuzz build/fuzz/artifacts/crash-...
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds="${1:-30}"
shift || true
dir=build/fuzz
cmake -S tests/fuzz -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$dir" -j "$(nproc)" --target velquist_capture_sources_fuzz
mkdir -p "$dir/corpus" "$dir/artifacts"
# max_len 4096: long enough for lists of ids and for error texts past the cut.
"$dir/velquist_capture_sources_fuzz" \
  -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
  -dict=tests/fuzz/capture-sources.dict -artifact_prefix="$dir/artifacts/" \
  "$@" "$dir/corpus" tests/fuzz/corpus
