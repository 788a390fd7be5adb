#!/usr/bin/env bash
# Installs what is needed, builds, and runs the whole test suite. Window tests run under Qt's
# offscreen platform, so no display is needed; no test needs a sound card.
#   scripts/test.sh              normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/,
#                                then a short soak (bin/quorvex-soak) under them
#   scripts/test.sh --threads    ThreadSanitizer in build-tsan/, on the tests labelled "threads"
#                                (the code that runs on more than one thread: engine, devices,
#                                chain, slots, the plug-ins' cores, setup's music)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

if [ "${1:-}" = "--sanitize" ]; then
  build_dir=build-asan
  scripts/build.sh "$build_dir" -DCMAKE_BUILD_TYPE=Debug -DLUMISETT_SANITIZE=address,undefined -DLUMISETT_TESTS=ON \
    -DLUMISETT_BENCH=OFF
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
elif [ "${1:-}" = "--threads" ]; then
  # The tests declared with the label "threads" (lumisett_test ... LABELS threads) and what
  # they need, built by the target threads_tests.
  build_dir=build-tsan
  scripts/configure.sh "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMISETT_SANITIZE=thread \
    -DLUMISETT_TESTS=ON -DLUMISETT_BENCH=OFF
  cmake --build "$build_dir" --target threads_tests
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  export QT_QPA_PLATFORM=offscreen
  cd "$build_dir"
  ctest --output-on-failure --no-tests=error -j "$(nproc)" -L threads
  exit
else
  build_dir=build
  scripts/build.sh "$build_dir" -DLUMISETT_TESTS=ON -DLUMISETT_BENCH=ON -DLUMISETT_SANITIZE=
fi
export QT_QPA_PLATFORM=offscreen
cd "$build_dir"
ctest --output-on-failure --no-tests=error -j "$(nproc)"
if [ "${1:-}" = "--sanitize" ]; then
  # A few minutes of the soak under the sanitizers, leak checking included: ten minutes of
  # stream time with a restless user, then one of real time at the default buffers.
  ./bin/quorvex-soak --stream-minutes 10 --realtime-minutes 1 --live-minutes 1
fi
