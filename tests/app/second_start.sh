#!/usr/bin/env bash
# Two real starts of the program on the same program folder under Xvfb: the second
# hands over to the first and ends with 0; the first keeps running with its one window.
set -euo pipefail
program=$1
dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
cp "$program" "$dir/tarsin"

xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -u
  dir=$1
  title="Velmo Tarsin招聘系统 V3.0 正式版"
  QT_QPA_PLATFORM=xcb "$dir/tarsin" &
  first=$!
  found=""
  for _ in $(seq 1 150); do
    if xwininfo -root -tree 2>/dev/null | grep -q "$title"; then found=yes; break; fi
    sleep 0.2
  done
  if [ -z "$found" ]; then echo "first window not shown"; kill $first; exit 1; fi

  # Bounded by timeout: a second start that opened its own window would hang here.
  QT_QPA_PLATFORM=xcb timeout 20 "$dir/tarsin"
  code=$?
  if [ $code -ne 0 ]; then echo "second start ended with $code"; kill $first; exit 1; fi
  if ! kill -0 $first 2>/dev/null; then echo "first program gone"; exit 1; fi
  windows=$(xwininfo -root -tree 2>/dev/null | grep -c "\"$title\"" || true)
  if [ "$windows" -ne 1 ]; then echo "expected one main window, found $windows"; kill $first; exit 1; fi
  kill -TERM $first
  wait $first || true
  echo "second start handed over to the first"
' _ "$dir" &
pid=$!
wait "$pid"
