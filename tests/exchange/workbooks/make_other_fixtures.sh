#!/usr/bin/env bash
# The fixture made by LibreOffice Calc, run by hand after make_fixtures.py (needs
# libreoffice-calc-nogui, which the build itself does not):
#   - libreoffice-any-order.xlsx: the openpyxl workbook saved again by LibreOffice Calc.
set -euo pipefail
folder=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$folder/openpyxl-any-order.xlsx" "$work/libreoffice-any-order.ods.xlsx"
HOME="$work" soffice --headless --calc --convert-to xlsx:"Calc MS Excel 2007 XML" --outdir "$work/out" \
  "$work/libreoffice-any-order.ods.xlsx" >/dev/null
mv "$work/out/libreoffice-any-order.ods.xlsx" "$folder/libreoffice-any-order.xlsx"
