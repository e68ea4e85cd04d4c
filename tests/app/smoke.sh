#!/usr/bin/env bash
# Starts the real program once in a fresh program folder under Xvfb: the database
# file must appear with the table, and the main window must be shown.
set -euo pipefail
program=$1
dir=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
cp "$program" "$dir/tarsin"

# xvfb-run picks a free display; the check runs inside the same server.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -u
  dir=$1
  QT_QPA_PLATFORM=xcb "$dir/tarsin" &
  app=$!
  found=""
  for _ in $(seq 1 150); do
    if xwininfo -root -tree 2>/dev/null | grep -q "Velmo Tarsin招聘系统 V3.0 正式版"; then found=yes; break; fi
    sleep 0.2
  done
  if [ -z "$found" ]; then echo "main window not shown"; kill $app; exit 1; fi
  if [ ! -f "$dir/date/hrdate.qvzt" ]; then echo "database file missing"; kill $app; exit 1; fi
  schema=$(sqlite3 "$dir/date/hrdate.qvzt" "select sql from sqlite_master where name = '\''main_qvzt_com'\''")
  expected="CREATE TABLE main_qvzt_com (id INTEGER PRIMARY KEY UNIQUE, addtime DATETIME, zt VARCHAR (50), yys VARCHAR (30), yps VARCHAR (30), tel VARCHAR (20), msr VARCHAR (30), yndg VARCHAR (4), bs TEXT, yngs VARCHAR (4))"
  if [ "$schema" != "$expected" ]; then echo "unexpected schema: $schema"; kill $app; exit 1; fi
  kill -TERM $app
  wait $app || true
  echo "main window shown, database created"
' _ "$dir" &
pid=$!
wait "$pid"
