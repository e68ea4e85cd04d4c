# The import's floor as a short script would write it: Python's csv and sqlite3
# modules, the whole file in one transaction, making the same table as the
# program's import. Prints the milliseconds from opening the file to the commit
# and the log's copy into the file, then the lines added and updated.
import csv
import re
import sqlite3
import sys
import time

db_path, csv_path, checkpoint_pages = sys.argv[1], sys.argv[2], int(sys.argv[3])
con = sqlite3.connect(db_path, isolation_level=None)
con.execute("create index if not exists main_qvzt_com_yps_tel on main_qvzt_com (yps, tel)")
con.execute("PRAGMA journal_mode=WAL")
con.execute("PRAGMA synchronous=NORMAL")
con.execute(f"PRAGMA wal_autocheckpoint={checkpoint_pages}")

start = time.perf_counter()
added = updated = 0
day = re.compile(r"^(\d+)\D(\d+)\D(\d+)")
with open(csv_path, encoding="gb18030", newline="") as f:
    rows = csv.reader(f)
    next(rows)  # the header line
    con.execute("begin")
    for fields in rows:
        if len(fields) < 11:
            continue
        date, zt, yys, yps, tel, msr = fields[1], fields[3], fields[4], fields[5], fields[6], fields[7]
        yndg = "是" if fields[8] == "是" else "否"
        bs = fields[9]
        yngs = "是" if fields[10] == "是" else "否"
        found = con.execute("select id from main_qvzt_com where yps = ? and tel = ?", (yps, tel)).fetchone()
        if found is None:
            m = day.match(date)
            stored = f"{int(m[1])}-{int(m[2]):02d}-{int(m[3]):02d}" if m else date
            con.execute("insert into main_qvzt_com (addtime, zt, yys, yps, tel, msr, yndg, bs, yngs) "
                        "values (?, ?, ?, ?, ?, ?, ?, ?, ?)", (stored, zt, yys, yps, tel, msr, yndg, bs, yngs))
            added += 1
        else:
            con.execute("update main_qvzt_com set addtime = ?, zt = ?, yys = ?, msr = ?, yndg = ?, bs = ?, "
                        "yngs = ? where yps = ? and tel = ?", (date, zt, yys, msr, yndg, bs, yngs, yps, tel))
            updated += 1
    con.execute("commit")
con.execute("PRAGMA wal_checkpoint(TRUNCATE)")
print(f"{(time.perf_counter() - start) * 1000:.1f} {added} {updated}")
con.close()
