#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# The tool's workbooks read back part by part: every part of the zip archive
# whole (its CRC checked) and well-formed XML, every cell what the tool's
# CSV writes (labels with XML's specials, control characters, text beyond
# ASCII, the longest label a cell holds), the same bytes from every run and
# from the page's way of writing a sheet held whole, and sheets continued
# on further sheets, split at a few rows to show it.
#
#   workbook_test.sh QUINDLE_TABLES WORKBOOK_WRITER
set -uo pipefail
# shellcheck source=tests/check.sh
source "$(dirname "$(realpath "$0")")/check.sh"
tool=$(realpath "$1")
writer=$(realpath "$2")
enter_work_folder

/usr/bin/python3 - <<'PY'
import csv
labels = [
    'a <b> & "c" \'d\'',
    "tab\there, line\nbreak, return\rhere",
    "bell \x07 and \x1f unit",
    "_x0041_ stays as typed",
    "  spaces around  ",
    "Zürich – São Paulo, 東京, \U0001F600",
    "x" * 32767,
    "\U0001F600" * 16383 + "x",  # 32,767 units, two a face
    "",
]
with open("tricky.csv", "w", encoding="utf-8", newline="") as f:
    w = csv.writer(f, lineterminator="\n")
    w.writerow(["label", "year", "UI", "UG", "IG", "UIG", "U", "I", "G",
                "other"])
    for n, label in enumerate(labels):
        w.writerow([label, 2000 + n, 1.5, 2, 3, 4, 5, 6, 7, 8 + n])
    w.writerow(["refused", 2020, 1, 2, 3, "x", 5, 6, 7, 8])
    w.writerow(["zeros", 2021, 0, 0, 0, 0, 0, 0, 0, 0])
PY

"$tool" -q tricky.csv -o tricky.xlsx
"$tool" -q tricky.csv -o tricky.csv.out --format csv
"$tool" -q tricky.csv -o again.xlsx
"$tool" -q -o - --format xlsx <tricky.csv >piped.xlsx
"$writer" 0 <tricky.csv >whole.xlsx
"$writer" 4 <tricky.csv >split.xlsx

check "the same bytes every time" cmp -s tricky.xlsx again.xlsx
check "the same bytes through a pipe" cmp -s tricky.xlsx piped.xlsx
check "the same bytes from a sheet read whole" cmp -s tricky.xlsx whole.xlsx

check "every part whole and every cell the tool's CSV" /usr/bin/python3 - <<'PY'
import csv, re, zipfile, zlib
import xml.dom.minidom
import openpyxl

for name in ("tricky.xlsx", "split.xlsx"):
    with zipfile.ZipFile(name) as book:
        assert book.testzip() is None, name
        names = book.namelist()
        assert names[0] == "[Content_Types].xml", names
        for info in book.infolist():
            data = book.read(info)
            assert zlib.crc32(data) == info.CRC, info.filename
            assert info.date_time == (1980, 1, 1, 0, 0, 0), info.date_time
            xml.dom.minidom.parseString(data)

with open("tricky.csv.out", encoding="utf-8", newline="") as f:
    expected = list(csv.reader(f))

# Characters XML cannot hold are written _xHHHH_, which a spreadsheet reads
# as the character; openpyxl leaves inline strings as they are.
def unescaped(value):
    if not isinstance(value, str):
        return value
    return re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)),
                  value)

def cells(sheet):
    return [[unescaped(c.value) for c in row] for row in sheet.iter_rows()]

def same(rows, expected):
    assert len(rows) == len(expected), (len(rows), len(expected))
    for got, want in zip(rows, expected):
        got = got + [None] * (len(want) - len(got))
        for g, w in zip(got, want):
            if isinstance(g, (int, float)):
                assert g == float(w), (g, w)
            else:
                assert g == (w or None), (g[:80] if g else g, w[:80])

book = openpyxl.load_workbook("tricky.xlsx")
assert book.sheetnames == ["Tables"], book.sheetnames
sheet = book.active
assert sheet.freeze_panes == "A2", sheet.freeze_panes
assert all(c.font.b for c in sheet[1]) and not sheet["A2"].font.b
same(cells(sheet), expected)
assert isinstance(sheet["B2"].value, int) and sheet["A2"].value == expected[1][0]

split = openpyxl.load_workbook("split.xlsx")
assert split.sheetnames == ["Tables", "Tables 2", "Tables 3", "Tables 4"], \
    split.sheetnames
rows = []
for sheet in split.worksheets:
    sheet_rows = cells(sheet)
    assert sheet_rows[0] == cells(book.active)[0] and len(sheet_rows) <= 4
    assert sheet.freeze_panes == "A2"
    rows += sheet_rows[1:]
same([expected[0]] + rows, expected)
PY

finish "workbooks"
