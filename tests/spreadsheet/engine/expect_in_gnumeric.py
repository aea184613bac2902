#!/usr/bin/python3
"""Checks values that Gnumeric reads in a workbook (.xls or .xlsx), as tests/tools/read_workbook.py
gives them in its "gnumeric" section.

    expect_in_gnumeric.py FILE [--sheet Sheet1] PATH=VALUE ...

PATH is a dotted path into that section (cells.D2, styles.D10.bottom, columns_pt.B, merged, print.order,
pictures.0.anchor; a number picks an item of a list, @C5 the one item whose anchor is C5);
VALUE is compared with the value's JSON text, or with the value itself when it is a string; a missing
path reads as "missing". Prints every mismatch and exits 1 if there is any.
"""
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import read_workbook  # noqa: E402


def main():
    args = sys.argv[1:]
    sheet = "Sheet1"
    if len(args) >= 2 and args[1] == "--sheet":
        sheet = args[2]
        del args[1:3]
    path, expectations = args[0], args[1:]
    data = read_workbook.read_workbook(path, sheet=sheet, gnumeric=True, libreoffice=False)["gnumeric"]
    if "error" in data:
        print(f"Gnumeric cannot read {path}: {data['error']}")
        return 1
    bad = 0
    for e in expectations:
        key, _, want = e.partition("=")
        got = data
        for part in key.split("."):
            if isinstance(got, dict) and part in got:
                got = got[part]
            elif isinstance(got, list) and part.isdigit() and int(part) < len(got):
                got = got[int(part)]
            elif isinstance(got, list) and part.startswith("@"):
                found = [item for item in got if isinstance(item, dict) and item.get("anchor") == part[1:]]
                got = found[0] if len(found) == 1 else "missing"
            else:
                got = "missing"
                break
        text = got if isinstance(got, str) else json.dumps(got, ensure_ascii=False)
        if text != want:
            print(f"{key}: Gnumeric reads {text}, want {want}")
            bad = 1
    return bad


if __name__ == "__main__":
    sys.exit(main())
