#!/usr/bin/python3
"""Checks a workbook made from TEMPLATE with the photo-sheet example layout against
what independent readers see (xlrd, olefile, the BIFF page setup records, Gnumeric and, with
--libreoffice, LibreOffice, its PDF print, and the properties after LibreOffice saves it again).

    check_photo_sheet.py RESULT.xls TEMPLATE.xls --title T --subject S --comments C [--libreoffice]

Expected layout: column widths 2 on A, C, E, F, H, J, 32 on B and G, 20 on D and I (stored with the
5-pixel padding over the default font's digit width --mdw); rows 1-135 at 18 pt; "Ｎｏ．1" in D2,
"Ｎｏ．2" in I2, "Ｎｏ．3" in D31, right/bottom aligned; hair bottom borders of colour 64 on rows
3-10, 12-19, 21-28 and 32-39 of D and I and nowhere else in those columns; pages over, then down;
every other page setting as in the template. Prints each mismatch and exits 1 if there is any.
"""
import argparse
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import read_workbook  # noqa: E402

RULED = [(3, 10), (12, 19), (21, 28), (32, 39)]
LABELS = {"D2": "Ｎｏ．1", "I2": "Ｎｏ．2", "D31": "Ｎｏ．3"}
WIDTHS = {"A": 2, "C": 2, "E": 2, "F": 2, "H": 2, "J": 2, "B": 32, "G": 32, "D": 20, "I": 20}

problems = []


def expect(what, got, want):
    if got != want:
        problems.append(f"{what}: got {got!r}, want {want!r}")


def stored(width, mdw):
    return math.trunc((width * mdw + 5) / mdw * 256)


def ruled_rows(runs):
    rows = set()
    for r in runs or []:
        rows.update(range(r["first"], r["last"] + 1))
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("result")
    ap.add_argument("template")
    ap.add_argument("--mdw", type=int, required=True)
    ap.add_argument("--title", required=True)
    ap.add_argument("--subject", required=True)
    ap.add_argument("--comments", required=True)
    ap.add_argument("--libreoffice", action="store_true")
    a = ap.parse_args()

    got = read_workbook.read_workbook(a.result, libreoffice=a.libreoffice, pdf=a.libreoffice)
    was = read_workbook.read_workbook(a.template, libreoffice=a.libreoffice)
    for section in ("xlrd", "olefile", "biff", "gnumeric") + (("libreoffice", "pdf") if a.libreoffice else ()):
        if "error" in (got.get(section) or {}):
            problems.append(f"{section} cannot read the result: {got[section]['error']}")
    if problems:
        report()

    want_rows = set()
    for lo, hi in RULED:
        want_rows.update(range(lo, hi + 1))

    x = got["xlrd"]
    expect("xlrd sheets", x["sheets"], was["xlrd"]["sheets"])
    for col, w in WIDTHS.items():
        expect(f"xlrd width {col}", x["columns"].get(col, {}).get("stored"), stored(w, a.mdw))
    expect("xlrd rows", [(r["first"], r["last"], r["height_twips"], r["custom"]) for r in x["rows"]],
           [(1, 135, 360, True)])
    for ref, text in LABELS.items():
        c = x["cells"].get(ref, {})
        expect(f"xlrd {ref}", (c.get("text"), c.get("halign"), c.get("valign"), c.get("wrap"), c.get("rotation"),
                               c.get("indent"), c.get("shrink")), (text, "right", "bottom", False, 0, 0, False))
    expect("xlrd cells with text", sorted(k for k, v in x["cells"].items() if v.get("text")), sorted(LABELS))
    for col in ("D", "I"):
        runs = x["bottom_borders"].get(col, [])
        expect(f"xlrd ruled rows of {col}", sorted(ruled_rows(runs)), sorted(want_rows))
        expect(f"xlrd border look of {col}", sorted({(r["style"], r["colour"]) for r in runs}), [("hair", 64)])
    expect("xlrd borders only in D and I", sorted(x["bottom_borders"]), ["D", "I"])

    o = got["olefile"]
    expect("title", o["title"].rstrip("\0") if o["title"] else None, a.title)
    expect("subject", o["subject"].rstrip("\0") if o["subject"] else None, a.subject)
    expect("comments", o["comments"].rstrip("\0") if o["comments"] else None, a.comments)
    expect("streams", o["streams"], was["olefile"]["streams"] if "\x05SummaryInformation" in was["olefile"]["streams"]
           else sorted(was["olefile"]["streams"] + ["\x05SummaryInformation"]))

    b, bw = got["biff"], was["biff"]
    expect("page order", b["setup"]["order"], "over_then_down")
    for key in bw:
        if key != "setup":
            expect(f"biff {key}", b.get(key), bw[key])
    for key in bw["setup"]:
        if key != "order":
            expect(f"biff setup {key}", b["setup"].get(key), bw["setup"][key])

    g, gw = got["gnumeric"], was["gnumeric"]
    expect("gnumeric rows", [(r["first"], r["last"], r["height_pt"]) for r in g["rows"]], [(1, 135, 18.0)])
    expect("gnumeric cells", g["cells"], LABELS | {k: v for k, v in gw["cells"].items() if k not in LABELS})
    expect("gnumeric order", g["print"]["order"], "r_then_d")
    for key in ("margins_pt", "header", "footer", "vertical_breaks_before", "paper", "orientation"):
        expect(f"gnumeric print {key}", g["print"].get(key), gw["print"].get(key))

    if a.libreoffice:
        lo, low = got["libreoffice"], was["libreoffice"]
        expect("libreoffice rows", [(r["first"], r["last"], r["height_pt"]) for r in lo["rows"]], [(1, 135, 18.0)])
        for ref, text in LABELS.items():
            c = lo["cells"].get(ref, {})
            expect(f"libreoffice {ref}", (c.get("text"), c.get("halign"), c.get("valign")), (text, "right", "bottom"))
        for col in ("D", "I"):
            runs = lo["bottom_borders"].get(col, [])
            expect(f"libreoffice ruled rows of {col}", sorted(ruled_rows(runs)), sorted(want_rows))
            expect(f"libreoffice border style of {col}", sorted({r["style"] for r in runs}), ["hair"])
        expect("libreoffice page order", lo["page_order"], "overThenDown")
        for key in ("margins_in", "header_footer", "column_breaks_before", "row_breaks_after", "print_options"):
            expect(f"libreoffice {key}", lo.get(key), low.get(key))
        for key in low["page_setup"]:
            if key != "pageOrder":
                expect(f"libreoffice page setup {key}", lo["page_setup"].get(key), low["page_setup"][key])
        # Over, then down: the right-hand group's page follows the first left-hand page.
        pages = [[lb["text"] for lb in p["labels"]] for p in got["pdf"]["per_page"] if p["labels"]]
        expect("pdf pages with labels", pages, [["Ｎｏ．1", "Ｎｏ．3"], ["Ｎｏ．2"]])
        # The properties survive LibreOffice saving the workbook as .xls again.
        import tempfile
        with tempfile.TemporaryDirectory(prefix="roundtrip-") as out:
            try:
                again = read_workbook.olefile_view(read_workbook.soffice_convert(os.path.abspath(a.result), "xls", out))
                for key, want in (("title", a.title), ("subject", a.subject), ("comments", a.comments)):
                    expect(f"{key} after LibreOffice saved the workbook", (again[key] or "").rstrip("\0"), want)
            except Exception as e:  # noqa: BLE001
                problems.append(f"LibreOffice round trip failed: {e}")
    report()


def report():
    for p in problems:
        print(p)
    print("OK" if not problems else f"{len(problems)} problem(s)")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
