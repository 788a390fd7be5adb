#!/usr/bin/env bash
# Configures a build folder for Ninja. CMake's report is kept in BUILD_DIR/configure.log and
# shown when the configure fails; CMake's warnings and errors appear as they come. With CI set
# in the environment (.ci/run sets it) compiler warnings are errors.
#   scripts/configure.sh BUILD_DIR [-DOPTION=VALUE ...]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$1
shift
case "${CI:-}" in
  "" | 0 | false) werror=OFF ;;
  *) werror=ON ;;
esac
mkdir -p "$build_dir"
if ! cmake -S . -B "$build_dir" -G Ninja -DLUMISETT_WERROR="$werror" "$@" >"$build_dir/configure.log"; then
  cat "$build_dir/configure.log"
  echo "Configuring $build_dir failed; CMake's report is above and in $build_dir/configure.log." >&2
  exit 1
fi
