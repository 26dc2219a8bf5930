#!/usr/bin/env bash
# Everything, side by side (scripts/test-all/): the set-up parts, both
# builds, the declarations (tsc), the native tests, the simulation tests
# (also under AddressSanitizer/UBSan, and the picker's under
# ThreadSanitizer), 30 s of fuzzing velquist's capture-source resolution,
# the npm packages as an application installs them, and the Windows build's
# tests under Wine on both beds, each test file a job of its own:
#   Wine 8 + node.exe 20 and Wine 10 + node.exe 24: every Wine suite (window
#     info, picker, hosts, harness, smoke), the packages (the README
#     examples and the reproducible build once, as they do not depend on the
#     bed), and at 144 DPI the tests that depend on scale;
#   Wine 10 + node.exe 26 and 22, Wine 8 + node.exe 18.0.0 (the packages'
#     stated minimum): the smoke suite (tests/wine/smoke).
# Each job's output is printed whole when it ends; each runner's summary
# lines, a table of every job's time and the total end the output. Every job
# whose needs passed runs; the exit status is non-zero if any did not pass.
# TEST_JOBS: how many jobs at once (default: from the processors and memory).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/setup.sh check
exec node scripts/test-all "$@"
