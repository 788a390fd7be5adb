#!/bin/sh
# validate_bundle.sh LV2_VALIDATE BUNDLE_DIR
# Runs lv2_validate on every Turtle file of the bundle; passes only when it finds no error.
# Exit status 77 (skipped) when lv2_validate is not installed.
validator=$1
bundle=$2
if [ -z "$validator" ] || [ ! -x "$validator" ]; then
  echo "lv2_validate not found (install lv2-dev and sordi): the bundle's Turtle files are not checked"
  exit 77
fi
set -- "$bundle"/*.ttl
if [ ! -f "$1" ]; then
  echo "no Turtle files in $bundle: build the target lumisett_lv2 first"
  exit 1
fi
output=$("$validator" "$@" 2>&1)
status=$?
printf '%s\n' "$output"
if [ $status -ne 0 ]; then
  echo "lv2_validate exited with status $status"
  exit 1
fi
printf '%s\n' "$output" | grep -q "Found 0 errors" || exit 1
