#!/usr/bin/env bash
# Configures (scripts/configure.sh) and builds into a folder (default: build). Extra arguments
# go to CMake.
#   scripts/build.sh [BUILD_DIR] [-DOPTION=VALUE ...]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
scripts/configure.sh "$build_dir" "$@"
cmake --build "$build_dir"
