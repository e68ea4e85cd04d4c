#!/usr/bin/env python3
"""Makes the workbooks the import tests read, with another program than ours.

Run by hand with Debian's python3 (python3-openpyxl); the results are committed:
    /usr/bin/python3 tests/exchange/workbooks/make_fixtures.py tests/exchange/workbooks
The LibreOffice fixture comes from an openpyxl one, as make_other_fixtures.sh
shows."""
import datetime
import os
import struct
import sys
import zipfile

import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904

TITLES = ["月份", "日期", "星期", "主体", "邀约者", "应聘者", "电话号码", "面试人", "是否到岗", "备注（未到岗原因）", "录用跟踪"]


def any_order(folder):
    """Titles in another order with a column of its own, dates as dates and as
    text, a telephone typed as a number, a remark over two lines."""
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.title = "候选人"
    titles = ["来源", "应聘者", "电话号码", "日期", "主体", "邀约者", "面试人", "是否到岗", "录用跟踪", "备注（未到岗原因）"]
    sheet.append(titles)
    sheet.append(["智联", "王小明", "13800000001", datetime.date(2024, 3, 5), "总部", "李四", "赵六", "是", "否", "第一行\n第二行"])
    sheet.append(["前程", "陈大文", 13900000002, "2024/3/6", "分部", "李四", "赵六", "否", "是", "未接电话"])
    sheet.append([None] * len(titles))  # an empty row is left out
    sheet.append(["", "𠀀罕见", "13700000003", datetime.datetime(2023, 12, 31, 9, 30), "总部", "周七", "", "x", "", "备注,含逗号"])
    # A second sheet is not read.
    other = book.create_sheet("其他")
    other.append(TITLES)
    other.append(["1月份", "2024-01-01", "周一", "不该", "导入", "的人", "1", "", "", "", ""])
    book.save(os.path.join(folder, "openpyxl-any-order.xlsx"))


def dates_1904(folder):
    """A workbook that counts its days from 1904, as old Mac Excel did."""
    book = openpyxl.Workbook()
    book.epoch = CALENDAR_MAC_1904
    sheet = book.active
    sheet.append(TITLES)
    sheet.append(["3月份", datetime.date(2024, 3, 5), "周二", "总部", "李四", "林一", "13600000004", "赵六", "是", "", "否"])
    book.save(os.path.join(folder, "openpyxl-1904.xlsx"))


def no_titles(folder):
    """A sheet whose first row is data, not titles."""
    book = openpyxl.Workbook()
    sheet = book.active
    sheet.append(["3月份", "2024-03-05", "周二", "总部", "李四", "林一", "13600000004", "赵六", "是", "", "否"])
    sheet.append(TITLES)
    book.save(os.path.join(folder, "openpyxl-no-titles.xlsx"))


def rewritten(source, target, change):
    """The archive of source again, each part passed through change(name, bytes)
    and stored uncompressed, so its bytes stand in the file as they are."""
    with zipfile.ZipFile(source) as old, zipfile.ZipFile(target, "w", zipfile.ZIP_STORED) as new:
        for item in old.infolist():
            new.writestr(item.filename, change(item.filename, old.read(item.filename)))


def damaged(folder):
    source = os.path.join(folder, "openpyxl-any-order.xlsx")
    sheet = "xl/worksheets/sheet1.xml"
    # The sheet's XML breaks off in the middle of a row.
    rewritten(source, os.path.join(folder, "damaged-xml.xlsx"),
              lambda name, data: data[: len(data) * 2 // 3] if name == sheet else data)
    # A byte of the stored sheet changed after the check sum was taken; the XML
    # stays well-formed (a digit of a cell reference changes).
    target = os.path.join(folder, "damaged-checksum.xlsx")
    rewritten(source, target, lambda name, data: data)
    with open(target, "r+b") as f:
        content = f.read()
        at = content.index(b'<c r="B2"') + len(b'<c r="B')
        f.seek(at)
        f.write(bytes([content[at] ^ 0x01]))


def bomb(folder):
    """A small archive whose sheet unpacks to 64 MB (blanks inside a valid sheet)."""
    source = os.path.join(folder, "openpyxl-no-titles.xlsx")
    target = os.path.join(folder, "bomb.xlsx")
    sheet = "xl/worksheets/sheet1.xml"
    with zipfile.ZipFile(source) as old, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as new:
        for item in old.infolist():
            data = old.read(item.filename)
            if item.filename == sheet:
                data = data.replace(b"<sheetData>", b"<sheetData>" + b" " * (64 << 20))
            new.writestr(item.filename, data)


def not_workbook(folder):
    """An archive that holds no workbook."""
    with zipfile.ZipFile(os.path.join(folder, "archive-without-workbook.xlsx"), "w") as new:
        new.writestr("readme.txt", "不是工作簿")


def compound_file(folder):
    """A workbook kept with a password as Excel keeps one: a compound file (CFB
    version 3) with the streams EncryptionInfo and EncryptedPackage. The
    streams' contents are placeholders: the import refuses the file by its kind."""
    sector = 512
    end, free, fat_sector = 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFFFFFD
    info = (struct.pack("<HHI", 4, 4, 0x40) + b'<?xml version="1.0"?><encryption/>').ljust(4096, b"\0")
    package = struct.pack("<Q", 6142).ljust(4096, b"\x5a")
    # Sector 0: the allocation table; 1: the directory; 2-9: EncryptionInfo; 10-17: EncryptedPackage.
    chain = [fat_sector, end] + list(range(3, 10)) + [end] + list(range(11, 18)) + [end]
    fat = struct.pack("<128I", *(chain + [free] * (128 - len(chain))))

    def entry(name, kind, left, right, child, start, size):
        encoded = (name + "\0").encode("utf-16-le") if name else b""
        return (encoded.ljust(64, b"\0") + struct.pack("<HBB", len(encoded), kind, 1) +
                struct.pack("<III", left, right, child) + b"\0" * 16 + b"\0" * 4 + b"\0" * 16 +
                struct.pack("<IQ", start, size))

    nostream = 0xFFFFFFFF
    directory = (entry("Root Entry", 5, nostream, nostream, 1, end, 0) +
                 entry("EncryptionInfo", 2, nostream, 2, nostream, 2, len(info)) +
                 entry("EncryptedPackage", 2, nostream, nostream, nostream, 10, len(package)) +
                 entry("", 0, nostream, nostream, nostream, 0, 0))
    header = (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 16 +
              struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6 +
              struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, end, 0, end, 0) +
              struct.pack("<109I", *([0] + [free] * 108)))
    assert len(header) == sector and len(directory) == sector
    with open(os.path.join(folder, "encrypted.xlsx"), "wb") as f:
        f.write(header + fat + directory + info + package)


def main():
    folder = sys.argv[1]
    any_order(folder)
    dates_1904(folder)
    no_titles(folder)
    damaged(folder)
    bomb(folder)
    not_workbook(folder)
    compound_file(folder)


main()
