#!/usr/bin/env bash
# Packs the existing build with cpack -G DEB: the package holds the program under
# /usr with its entry, icons and metainfo, and depends on the Qt 6 and SQLite
# libraries the program links.
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
debs=("$out"/tarsin_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "no tarsin_*.deb"; ls "$out"; exit 1; }
deb=${debs[0]}

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for path in ./usr/bin/tarsin ./usr/share/applications/com.velmo.Tarsin.desktop \
  ./usr/share/metainfo/com.velmo.Tarsin.metainfo.xml; do
  grep -qxF "$path" <<<"$contents" || { echo "missing $path"; echo "$contents"; exit 1; }
done
for size in 16 22 24 32 48 64 128 256; do
  path=./usr/share/icons/hicolor/${size}x${size}/apps/com.velmo.Tarsin.png
  grep -qxF "$path" <<<"$contents" || { echo "missing $path"; exit 1; }
done

[ "$(dpkg-deb -f "$deb" Package)" = tarsin ] || { echo "wrong package name"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 libqt6network6 libsqlite3-0 qt6-qpa-plugins; do
  grep -q "\b$lib\b" <<<"$depends" || { echo "Depends lacks $lib: $depends"; exit 1; }
done
echo "package $(basename "$deb") complete; Depends: $depends"
