#!/usr/bin/env bash
# Builds a Release tree in build-package/ and makes the Debian package of it with CPack; prints
# the path of the .deb. Install it with `sudo apt install ./build-package/lumisett_*.deb`.
#   scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build-package -DCMAKE_BUILD_TYPE=Release -DLUMISETT_TESTS=OFF -DLUMISETT_BENCH=OFF
(cd build-package && cpack -G DEB >cpack.log 2>&1) || { cat build-package/cpack.log; exit 1; }
ls "$PWD"/build-package/lumisett_*.deb
