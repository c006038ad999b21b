#!/usr/bin/env bash
# check_package.sh BUILD_DIR VERSION PRIVATE_LIBDIR: builds the Debian package from BUILD_DIR into a temporary
# folder and checks it: its control fields and contents, lintian (any error fails; warnings are
# listed), the desktop entry and the AppStream metainfo it ships, and `keldora --version` run from
# the unpacked package.
set -uo pipefail

build_dir=$1
version=$2
private_libdir=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; echo "FAIL: cpack"; exit 1; }
arch=$(dpkg --print-architecture)
deb="$work/keldora_${version}_${arch}.deb"
[ -f "$deb" ] || { ls "$work"; echo "FAIL: $deb was not made"; exit 1; }

# Control fields.
for field in Package:keldora "Version:$version" "Architecture:$arch" Section:utils \
  "Maintainer:Norvane <suporte@keldora.com.br>"; do
  name=${field%%:*}
  [ "$(dpkg-deb -f "$deb" "$name")" = "${field#*:}" ] || fail "$name is '$(dpkg-deb -f "$deb" "$name")'"
done
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6quick6 libqt6keychain1 libsodium23 qml6-module-qtquick-controls \
  qml6-module-qtquick-layouts libsecret-1-0; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed: $depends"
done

# Contents: the program, its private library, the desktop files and nothing of tests or the
# service.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
for path in /usr/bin/keldora "/usr/$private_libdir/libapp.so" /usr/share/applications/keldora.desktop \
  /usr/share/metainfo/br.com.keldora.Keldora.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/keldora.svg /usr/share/doc/keldora/copyright \
  /usr/share/man/man1/keldora.1.gz; do
  grep -qx "$path" "$work/contents" || fail "$path is not in the package"
done
for size in 16 24 32 48 64 128 256; do
  grep -qx "/usr/share/icons/hicolor/${size}x${size}/apps/keldora.png" "$work/contents" ||
    fail "the ${size} px icon is not in the package"
done
if grep -E 'keldora-server|/tst_|/bench_|\.a$|/include/' "$work/contents"; then
  fail "the package holds files that are not the app's"
fi

# lintian: errors fail, warnings and the rest are listed.
lintian --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
cat "$work/lintian.log"
if grep -q '^E: ' "$work/lintian.log"; then fail "lintian reports errors"; fi

dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/keldora.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/br.com.keldora.Keldora.metainfo.xml" ||
  fail "AppStream metainfo"

# The unpacked program finds its private library through its RUNPATH alone.
output=$(env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen timeout 30 "$work/root/usr/bin/keldora" --version 2>&1)
status=$?
[ $status -eq 0 ] || fail "keldora --version ended with $status: $output"
[[ "$output" == *"$version"* ]] || fail "keldora --version printed '$output', not $version"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "package keldora_${version}_${arch}.deb: all checks passed"
