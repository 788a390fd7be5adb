#!/usr/bin/env bash
# Installs what the suite needs to build, test and benchmark on Debian 12.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libasound2-dev libsndfile1-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libfftw3-dev
  flac
  lame mpg123 # encoder and reference decoder of the Layer III tests
  desktop-file-utils dpkg-dev groff-base # checks of the desktop entries, the .deb and the man page
  locales # the windows' tests under a comma locale (de_DE.UTF-8)
  lv2-dev liblilv-dev lilv-utils sordi lv2file # the LV2 bundle: headers, the tests' host library, lv2_validate, a command-line host
)

case "${1:-}" in
  --fuzz) packages+=(clang libclang-rt-dev) ;;
  --bench) packages+=(ffmpeg sox mpg123 lame) ;; # the peers of the playback, de-noiser and decoder benchmarks
esac

sudo_if_needed() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_if_needed apt-get update -qq
  sudo_if_needed env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The locale whose decimal mark is a comma, for the windows' tests of their numbers.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo_if_needed localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
