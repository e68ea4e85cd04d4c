#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 (run as root).
# Does nothing when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-translations-l10n libsqlite3-dev
  libpq-dev postgresql-15
  pgbouncer  # the tests put it in front of their private server
  fonts-noto-cjk adwaita-icon-theme
  xvfb xauth x11-utils imagemagick poppler-utils sqlite3
  twm  # a window manager under Xvfb, to see windows with their frames
  desktop-file-utils appstream dpkg-dev
  file  # cpack -G DEB reads the program's type with it; not in a minimal Debian
  clang libclang-rt-dev
  # Excel workbooks: writing, and the archive for reading. (QuaZip would bring a
  # second copy of minizip's symbols, which the writer's own minizip calls would reach.)
  libxlsxwriter-dev libzip-dev
  python3-openpyxl  # tests read exported workbooks back and make fixtures
  python3-icalendar libical-dev  # tests read the exported calendar back with two parsers
  unicode-data libbz2-dev  # quick find's pinyin table is made from the Unihan readings at build time
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
