#!/usr/bin/env bash
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer, and runs
# each for a fixed time (default 60 seconds each).
#   scripts/fuzz.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/install-deps.sh --fuzz
build_dir=build-fuzz
targets=(command_line_fuzz crescor_fuzz descriptor_fuzz layer3_tag_fuzz noise_profile_fuzz plugin_parameters_fuzz
         settings_fuzz setup_files_fuzz
         sndfile_fuzz source_fuzz ulx3_fuzz wav_chunks_fuzz)
CC=clang CXX=clang++ scripts/configure.sh "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLUMISETT_SANITIZE=address,undefined -DLUMISETT_FUZZ=ON -DLUMISETT_TESTS=OFF \
  -DLUMISETT_BENCH=OFF
cmake --build "$build_dir" --target "${targets[@]}"
mkdir -p "$build_dir/fuzz-corpus"
failed=0
for name in "${targets[@]}"; do
  target="$build_dir/fuzz/$name"
  corpus="$build_dir/fuzz-corpus/$name"
  mkdir -p "$corpus"
  # Start from the shipped seeds: valid files reach far deeper than random bytes.
  if [ -d "tests/fuzz/seeds/$name" ]; then cp -n tests/fuzz/seeds/"$name"/* "$corpus"/; fi
  # The decoder starts from the compliance streams and the files ffmpeg made (MPEG-2.5 among them).
  if [ "$name" = ulx3_fuzz ]; then
    cp -n tests/data/mp3-conformance/*.bit tests/data/mp3-encoders/*.mp3 "$corpus"/
  fi
  echo "== $name for ${seconds}s =="
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       "$corpus" >"$build_dir/$name.log" 2>&1; then
    echo "$name found a problem:"; tail -n 40 "$build_dir/$name.log"; failed=1
  else
    grep -E "stat::number_of_executed_units" "$build_dir/$name.log" || true
  fi
done
exit $failed
