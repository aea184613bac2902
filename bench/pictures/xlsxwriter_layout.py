#!/usr/bin/python3
"""The same sheet layout as a Tavolen run, written by XlsxWriter into an .xlsx
with the photos embedded unchanged: the comparison point of the benchmark.

    /usr/bin/python3 xlsxwriter_layout.py OUT.xlsx LIST_FILE

Settings of the worked example: H 5, W 6.5, C 4 (cm), G 1, P 2, k 3."""
import math
import sys

import xlsxwriter

H, W, C, G, P, K = 5.0, 6.5, 4.0, 1, 2, 3


def main():
    out, list_file = sys.argv[1], sys.argv[2]
    photos = [l.strip() for l in open(list_file, encoding="utf-8") if l.strip()]
    n = len(photos)
    wb = xlsxwriter.Workbook(out)
    ws = wb.add_worksheet("Sheet1")
    wb.set_properties({"title": "bench", "subject": "bench", "comments": "bench"})
    for c in "ACEFHJ":
        ws.set_column(f"{c}:{c}", 2)
    pic_col = math.floor(W * 4.78) + 1
    com_col = math.floor(C * 4.78) + 1
    ws.set_column("B:B", pic_col)
    ws.set_column("G:G", pic_col)
    ws.set_column("D:D", com_col)
    ws.set_column("I:I", com_col)
    r = round(H * 28.25 / 18) + 1
    rows = (2 * n // K + 1) * K * r
    for i in range(rows):
        ws.set_row(i, 18)
    ph, pw = math.floor(H * 28.25), math.floor(W * 28.25)
    label = wb.add_format({"align": "right", "valign": "bottom"})
    hair = wb.add_format({"bottom": 7})
    slot = 0
    for i, path in enumerate(photos):
        left = (i // K) % 2 == 0
        a = (i // (2 * K)) * P + (slot * r + G) + P
        pcol, ccol = ("B", "D") if left else ("G", "I")
        if i % K == 0:
            ws.write(f"{ccol}{a - 1}", f"Ｎｏ．{i // K + 1}", label)
        if left and (i + 1) % K == 0:
            slot -= K
        # The photo at its placed size; XlsxWriter reads the pixel size itself.
        ws.insert_image(f"{pcol}{a}", path, {"x_scale": pw * 96 / 72 / 4000, "y_scale": ph * 96 / 72 / 3000,
                                              "object_position": 2})
        for c in ("D", "I"):
            for rr in range(a, a + r - G):
                ws.write_blank(f"{c}{rr}", None, hair)
        slot += 1
    # Sets of large photographs pass 4 GiB, which needs ZIP64 records.
    wb.use_zip64()
    wb.close()


if __name__ == "__main__":
    main()
