#!/usr/bin/python3
"""End-to-end tests of captions: the batch command with a --list file whose photographs carry
captions, and a caption pattern in Ostrel.ini, judged by xlrd (.xls), openpyxl (.xlsx) and
LibreOffice's PDF.

    tests/e2e_captions/e2e_captions.py --batch BUILD/tavolen-batch SCENARIO

Scenarios:
  cells      eight photographs over three pages (both picture columns), some with DateTimeOriginal
             set by exiftool and some without (the file's date then): every caption line in the
             comment cell of its row, placeholders filled, text whatever it looks like, left aligned,
             shrunk to fit, the ruled bottom borders kept, no other cell written; .xls and .xlsx
  print      the same ledgers printed by LibreOffice: every caption word inside its comment column
             (never past the right edge of the page label above it), on every page
  too-long   a caption of more lines than a picture has rows: refused, naming the photograph, and
             no workbook left

Exit status: 0 passed, 1 failed (every mismatch listed), 77 skipped (a tool missing).
"""
import os
import re
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "tools"))
from e2e_support import DONE, SKIP, Program, ini_text, main, write  # noqa: E402
import read_workbook  # noqa: E402

PHOTO = os.path.join(SOURCE, "tests", "data", "e2e", "photos", "rose.jpg")
XLSX_TEMPLATE = os.path.join(SOURCE, "templates", "list.xlsx")
# The worked example: H 5, W 6.5, C 4, G 1, P 2, k 3; R = 9 rows a picture, 8 of them ruled.
H, W, C, G, P, K = 5, 6.5, 4, 1, 2, 3
R = 9
PATTERN = ["{撮影日} {撮影時刻}", "{フォルダ名}/{ファイル名}", "No.{番号} {{写真}} {工種}"]
LONG = "工種：基礎工 配筋検査 第2工区 北側 立上り部 かぶり厚さ確認 設計 40mm 以上 実測 45mm"
# Photographs by number (1…8): its own caption, or None for the pattern; whether it has a date taken.
OWN = {1: ["工種：基礎工", "撮影日 {撮影日}", "=SUM(A1:A3)"],
       3: ["0123", "", "2024/05/12"],
       4: ["右の列の一枚目", LONG],
       7: [LONG, LONG, LONG]}
EXIF = {1: "2024:05:12 09:30:07", 2: "2023:12:31 23:59:59", 4: "2001:02:03 04:05:06"}
FILE_DATE = (2022, 7, 8, 6, 5, 4)


def have(*tools):
    return all(shutil.which(t) for t in tools)


def make_photos(folder):
    """Eight photographs in `folder` (its name is the {フォルダ名}); those of EXIF with
    DateTimeOriginal, the others without and with a known file date."""
    os.makedirs(folder)
    paths = []
    for n in range(1, 9):
        path = os.path.join(folder, f"写真{n:02d}.jpg")
        shutil.copy(PHOTO, path)
        if n in EXIF:
            subprocess.run(["exiftool", "-q", "-overwrite_original", f"-DateTimeOriginal={EXIF[n]}", path],
                           check=True, capture_output=True)
        else:
            subprocess.run(["exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=", path],
                           check=True, capture_output=True)
            t = time.mktime(FILE_DATE + (0, 0, -1))
            os.utime(path, (t, t))
        paths.append(path)
    return paths


def expected_cells(paths):
    """{(column letter, row): text} of every caption line, from the layout's rules."""
    cells = {}
    for i, path in enumerate(paths):
        n = i + 1
        q, j, g = i // (2 * K), i % K, i // K
        a = (q + 1) * P + (q * K + j) * R + G
        col = "D" if g % 2 == 0 else "I"
        if n in EXIF:
            d = EXIF[n]
            date, clock = d[:10].replace(":", "/"), d[11:16]
        else:
            date, clock = "%04d/%02d/%02d" % FILE_DATE[:3], "%02d:%02d" % FILE_DATE[3:5]
        lines = OWN.get(n, PATTERN)
        for k, line in enumerate(lines):
            text = (line.replace("{撮影日}", date).replace("{撮影時刻}", clock)
                    .replace("{ファイル名}", os.path.basename(path))
                    .replace("{フォルダ名}", os.path.basename(os.path.dirname(path)))
                    .replace("{番号}", str(n)).replace("{{", "{").replace("}}", "}"))
            if text:
                cells[(col, a + k)] = text
    return cells


def list_file(path, paths):
    lines = []
    for i, p in enumerate(paths):
        own = OWN.get(i + 1)
        lines.append("\t".join([p] + own) if own else p)
    return write(path, ("\n".join(lines) + "\n").encode("utf-8"))


def settings():
    return ini_text(H, W, C, G, P, K) + ("コメント欄の書式=" + "\\n".join(PATTERN) + "\r\n").encode("cp932")


def ledgers(batch, work):
    """The .xls and the .xlsx ledger of the eight photographs: {format: (path, expected cells)}."""
    paths = make_photos(os.path.join(work, "基礎工"))
    listed = list_file(os.path.join(work, "list.txt"), paths)
    out = {}
    for fmt, template in (("xls", None), ("xlsx", XLSX_TEMPLATE)):
        kw = {"template": template} if template else {}
        prog = Program(batch, work, fmt, ini=settings(), **kw)
        r = prog.run(listfile=listed, name="台帳")
        out[fmt] = (r, os.path.join(prog.out, "台帳." + fmt), expected_cells(paths))
    return out


def comment_cells_xls(path):
    import xlrd
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_name("Sheet1")
    cells = {}
    for r in range(sheet.nrows):
        for c in (3, 8):
            if c >= sheet.ncols:
                continue
            cell = sheet.cell(r, c)
            xf = book.xf_list[sheet.cell_xf_index(r, c)]
            cells[("DI"[c == 8], r + 1)] = {
                "value": cell.value, "text": cell.ctype == xlrd.XL_CELL_TEXT,
                "left": xf.alignment.hor_align == 1, "shrink": bool(xf.alignment.shrink_to_fit),
                "hair": xf.border.bottom_line_style == 7}
    return cells


def comment_cells_xlsx(path):
    import openpyxl
    sheet = openpyxl.load_workbook(path)["Sheet1"]
    cells = {}
    for row in sheet.iter_rows(min_col=4, max_col=9):
        for cell in row:
            if cell.column_letter not in ("D", "I"):
                continue
            cells[(cell.column_letter, cell.row)] = {
                "value": "" if cell.value is None else cell.value, "text": cell.data_type == "s",
                "left": cell.alignment.horizontal == "left", "shrink": bool(cell.alignment.shrink_to_fit),
                "hair": cell.border.bottom is not None and cell.border.bottom.style == "hair"}
    return cells


def scenario_cells(batch, work, f):
    if not have("exiftool"):
        f.note("exiftool is missing (apt-get install libimage-exiftool-perl)")
        return SKIP
    for fmt, (r, path, want) in ledgers(batch, work).items():
        if not f.equal(r.message, DONE, f"{fmt}: the run's message"):
            continue
        got = comment_cells_xls(path) if fmt == "xls" else comment_cells_xlsx(path)
        for (col, row), text in sorted(want.items()):
            cell = got.get((col, row))
            if not f.check(cell is not None, f"{fmt}: {col}{row} missing"):
                continue
            f.equal(cell["value"], text, f"{fmt}: {col}{row}")
            f.check(cell["text"], f"{fmt}: {col}{row} is no text cell")
            f.check(cell["left"] and cell["shrink"], f"{fmt}: {col}{row} not left aligned and shrunk to fit")
            f.check(cell["hair"], f"{fmt}: {col}{row} lost its ruled bottom border")
        # Nothing else in the comment columns but the page labels.
        for (col, row), cell in got.items():
            if cell["value"] != "" and (col, row) not in want:
                f.check(str(cell["value"]).startswith("Ｎｏ．"), f"{fmt}: {col}{row} holds {cell['value']!r}")
        # The ruled rows without a caption keep their border too.
        f.check(got.get(("D", 10), {}).get("hair"), f"{fmt}: D10 lost its ruled bottom border")
    return 0


def scenario_print(batch, work, f):
    if not have("exiftool", "soffice", "pdftotext"):
        f.note("exiftool, soffice or pdftotext is missing")
        return SKIP
    for fmt, (r, path, want) in ledgers(batch, work).items():
        if not f.equal(r.message, DONE, f"{fmt}: the run's message"):
            continue
        pdf = read_workbook.soffice_convert(path, "pdf", os.path.join(work, "pdf-" + fmt))
        bbox = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True, check=True,
                              timeout=120).stdout
        root = ET.fromstring(re.sub(r"<!DOCTYPE[^>]*>", "", bbox).replace('xmlns="http://www.w3.org/1999/xhtml"', ""))
        words_of_captions = {w for text in want.values() for w in text.split()}
        # Every page prints one comment column. The page label stands right aligned in it, so its
        # right edge is the column's; a page without a label takes the edge of a page whose
        # captions start where its own do (the same column).
        pages = []
        for page in root.iter("page"):
            words = list(page.iter("word"))
            captions = [w for w in words if w.text in words_of_captions]
            labels = [w for w in words if (w.text or "").startswith("Ｎｏ．")]
            left = min((float(w.get("xMin")) for w in captions), default=None)
            edge = max((float(w.get("xMax")) for w in labels), default=None)
            pages.append((captions, left, edge))
        edges = [(left, edge) for _, left, edge in pages if left is not None and edge is not None]
        seen = 0
        for number, (captions, left, edge) in enumerate(pages, 1):
            if not captions:
                continue
            if edge is None:
                edge = next((e for l, e in edges if abs(l - left) <= 1.0), None)
            if not f.check(edge is not None, f"{fmt}: page {number}: no page label in its column"):
                continue
            for w in captions:
                seen += 1
                f.check(float(w.get("xMax")) <= edge + 1.0,
                        f"{fmt}: page {number}: {w.text!r} ends at {float(w.get('xMax')):.1f} pt, "
                        f"past the comment column's edge {edge:.1f} pt")
        f.check(seen >= len(want), f"{fmt}: only {seen} caption words found in the print")
    return 0


def scenario_too_long(batch, work, f):
    prog = Program(batch, work, ini=ini_text(H, W, C, G, P, K))
    photo = os.path.join(work, "一枚.jpg")
    shutil.copy(PHOTO, photo)
    # The first photograph is fine; the second has one line too many.
    text = "\t".join([PHOTO, "x", "y"]) + "\n" + "\t".join([photo] + [str(i) for i in range(R + 1)]) + "\n"
    listed = write(os.path.join(work, "list.txt"), text.encode("utf-8"))
    r = prog.run(listfile=listed, name="台帳")
    f.equal(r.returncode, 1, "exit status")
    f.check(photo in r.message and f"{R + 1} 行" in r.message, f"message names the photo: {r.message!r}")
    f.check(not os.listdir(prog.out), f"output folder holds {os.listdir(prog.out)}")
    # R lines are taken.
    write(listed, ("\t".join([photo] + [str(i) for i in range(R)]) + "\n").encode("utf-8"))
    r = prog.run(listfile=listed, name="台帳")
    f.equal(r.message, DONE, "R lines")
    return 0


SCENARIOS = {"cells": scenario_cells, "print": scenario_print, "too-long": scenario_too_long}

if __name__ == "__main__":
    sys.exit(main(__doc__, SCENARIOS, "e2e-captions"))
