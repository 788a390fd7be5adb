#!/usr/bin/env bash
# The Debian package of this build: cpack makes it in a temporary folder, its control fields
# are checked, dpkg -x unpacks it into a scratch root, and the scratch root's quorvex lists its
# plug-ins and renders the demo recording, with a private HOME and XDG folders.
#   deb_package_test.sh BUILD_DIR [CPACK]
# Exits 77 (skipped) when the Debian tools are missing.
set -euo pipefail

build=$1
cpack=${2:-cpack}
for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed (dpkg-dev)"
    exit 77
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/lumisett-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

fail() { echo "FAILED: $*" >&2; exit 1; }

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  fail "cpack"
fi
debs=("$work"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = lumisett ] || fail "Package is $(field Package)"
[ "$(field Section)" = sound ] || fail "Section is $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# A one-line summary, then the long description, each of its lines indented once.
description=$(field Description)
[ "$(sed -n 2p <<<"$description")" = " quorvex plays a recording through a chain of up to four restoration effects" ] ||
  fail "the description is not formatted: $description"
depends=$(field Depends)
for library in libqt6widgets6 libasound2 libsndfile1 libc6; do
  case "$depends" in *"$library"*) ;; *) fail "Depends lacks $library: $depends" ;; esac
done
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/quorvex ./usr/lib/lumisett/denoise.so ./usr/lib/lumisett/denoise.eff \
            ./usr/lib/lumisett/ulx3.so ./usr/share/applications/quorvex.desktop \
            ./usr/share/man/man1/quorvex.1; do
  grep -q " $file\$" <<<"$contents" || fail "the package lacks $file"
done

root=$work/root
dpkg -x "$deb" "$root"
list=$("$root/usr/bin/quorvex" --list-plugins) || fail "--list-plugins"
grep -qx "plug-ins: 6" <<<"$list" || fail "not six plug-ins: $list"
grep -qx "plug-in directory: $root/usr/lib/lumisett/" <<<"$list" || fail "plug-in directory: $list"
grep -qx "settings directory: $XDG_CONFIG_HOME/lumisett/" <<<"$list" || fail "settings directory: $list"
if grep -q "could not be loaded" <<<"$list"; then fail "$list"; fi

"$root/usr/bin/quorvex" --render "$root/usr/share/lumisett/demo.wav" "$work/out.wav" \
  --chain zeroline,denoise >"$work/render.log" || fail "render: $(cat "$work/render.log")"
grep -q "^$work/out.wav: 1323000 sample pairs written" "$work/render.log" || fail "render: $(cat "$work/render.log")"
[ -z "$(find "$work" -name '*.par')" ] || fail "a headless run wrote a parameter file"
echo "$(basename "$deb"): $(field Version), depends on $depends"
