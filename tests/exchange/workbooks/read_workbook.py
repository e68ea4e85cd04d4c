#!/usr/bin/env python3
"""Prints what another program reads from a workbook, as JSON, for the tests:
the first sheet's cells (with the type and the number format of dates, and a
time of day other than midnight), its name, the frozen pane and the column
widths."""
import datetime
import json
import sys

import openpyxl


def cell_value(cell):
    value = cell.value
    if isinstance(value, datetime.datetime):
        read = {"date": value.date().isoformat(), "format": cell.number_format}
        if value.time() != datetime.time(0, 0):
            read["time"] = value.time().strftime("%H:%M")
        return read
    if isinstance(value, datetime.date):
        return {"date": value.isoformat(), "format": cell.number_format}
    if value is None:
        return None
    if isinstance(value, (int, float)):
        return {"number": value}
    return value


def main():
    book = openpyxl.load_workbook(sys.argv[1])
    sheet = book.worksheets[0]
    rows = [[cell_value(c) for c in row] for row in sheet.iter_rows()]
    widths = {}
    for letter, dimension in sheet.column_dimensions.items():
        widths[letter] = dimension.width
    json.dump({"sheets": len(book.worksheets), "title": sheet.title, "freeze": sheet.freeze_panes, "rows": rows,
               "widths": widths},
              sys.stdout, ensure_ascii=False)


main()
