#!/usr/bin/env bash
# Checks the layering of the includes, then sets up, builds and runs every
# test: the normal build, then the same suite under the address and
# undefined-behaviour sanitizers, then the tests of the threaded parts under
# the thread sanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# No file includes a layer above its own.
python3 "$root/scripts/check_layers.py"

"$root/scripts/setup.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j "$(nproc)")

"$root/scripts/setup.sh" "$root/build-sanitize" -DVELLOQUIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
(cd "$root/build-sanitize" && ctest --output-on-failure -j "$(nproc)")

# The threaded parts (print job, file list, plug-in thread) under the thread
# sanitizer: only their tests are built, which keeps this to a few minutes.
threaded_tests=(app_print_job_test app_decode_ahead_test app_file_list_test loaders_plugin_thread_test)
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOQUIN_TSAN=ON >/dev/null
cmake --build "$root/build-tsan" -j "$(nproc)" --target "${threaded_tests[@]}"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
(cd "$root/build-tsan" && ctest --output-on-failure -j "$(nproc)" -R "^($(IFS='|'; echo "${threaded_tests[*]}"))\$")
