#!/usr/bin/env bash
# Installs the build into a temporary prefix: exactly the program, the launcher
# entry, the icons and the AppStream file appear, and the desktop's validators
# accept the entry and the description.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

expected="bin/tarsin
share/applications/com.velmo.Tarsin.desktop"
for size in 16 22 24 32 48 64 128 256; do
  expected+=$'\n'"share/icons/hicolor/${size}x${size}/apps/com.velmo.Tarsin.png"
done
expected+=$'\n'"share/metainfo/com.velmo.Tarsin.metainfo.xml"
actual=$(cd "$prefix" && find . -mindepth 1 \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort)
expected=$(LC_ALL=C sort <<<"$expected")
if [ "$actual" != "$expected" ]; then
  echo "install tree differs:"; diff <(echo "$expected") <(echo "$actual") || true; exit 1
fi
[ -x "$prefix/bin/tarsin" ] || { echo "program not executable"; exit 1; }

# Each icon is a PNG of its folder's size.
for size in 16 22 24 32 48 64 128 256; do
  got=$(identify -format '%m %wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/com.velmo.Tarsin.png")
  [ "$got" = "PNG ${size}x${size}" ] || { echo "icon ${size}: $got"; exit 1; }
done

desktop-file-validate "$prefix/share/applications/com.velmo.Tarsin.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/com.velmo.Tarsin.metainfo.xml"
echo "install tree complete and valid"
