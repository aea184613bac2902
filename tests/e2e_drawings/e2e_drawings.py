#!/usr/bin/python3
"""Templates that already hold drawings, end to end: the batch command with the worked example's settings
(H 5, W 6.5, C 4, G 1, P 2, k 3) on a program folder whose list.dat is one of tests/data/drawings.

    tests/e2e_drawings/e2e_drawings.py --batch BUILD/tavolen-batch SCENARIO

Scenarios (each runs four photographs of tests/data/picture):
  logo-textbox-note    a logo picture, a "検印欄" text box and a cell note on Sheet1 (made by LibreOffice)
  other-sheet-picture  a picture on the cover sheet before Sheet1, Sheet1 without drawing (made by Gnumeric)
  ledger               a finished ledger made by the program, used again: its three pictures stay and the
                       new ones go on top at the same anchors; photographs it holds already share their
                       picture store entries
  damaged              the logo template with its drawing group cut short: one message "ｴﾗｰNo:1004" that
                       says the drawing records are damaged, the output byte for byte the template

For every good template the run ends in "終了"; Apache POI (tests/tools/PoiDrawings.java, which first runs
POI's record dump) finds every shape, text, note and picture of the template as it was, in its place,
then the new pictures at their anchors; Gnumeric and LibreOffice (tests/spreadsheet/engine/check_pictures.py
--kept) show each new picture at its cell and size, and LibreOffice's and Gnumeric's prints show it.

Exit status: 0 passed, 1 failed (every mismatch is listed), 77 skipped (no batch command built).
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
DRAWINGS = os.path.join(SOURCE, "tests", "data", "drawings")
PICTURE_DATA = os.path.join(SOURCE, "tests", "data", "picture")
CHECKER = os.path.join(SOURCE, "tests", "spreadsheet", "engine", "check_pictures.py")
POI_TOOL = os.path.join(SOURCE, "tests", "tools", "PoiDrawings.java")
POI_JARS = ["poi.jar", "commons-collections4.jar", "commons-math3.jar", "commons-codec.jar"]
SKIP = 77
INI = "[Soft]\r\n画像縦=5\r\n画像横=6.5\r\nコメント=4\r\n画像行=1\r\nページ行=2\r\n繰返数=3\r\nフォルダ=\r\n"
PHOTOS = ["rose.jpg", "placed_244x188.jpg", "現場写真01.jpg", "tower_grayscale.jpg"]
ANCHORS = ["B3", "B12", "B21", "G3"]


def poi(path):
    """What POI reads: {"pictures": [...], "sheets": {name: {"shapes": [...], "comments": [...]}}}."""
    cp = ":".join(os.path.join("/usr/share/java", j) for j in POI_JARS)
    r = subprocess.run(["java", "-cp", cp, POI_TOOL, path], capture_output=True, timeout=300)
    if r.returncode != 0:
        raise RuntimeError("POI: " + (r.stdout + r.stderr).decode("utf-8", "replace")[-2000:])
    out = {"pictures": [], "sheets": {}}
    sheet = None
    for line in r.stdout.decode("utf-8").splitlines():
        kind, _, rest = line.partition(" ")
        if kind == "picture":
            out["pictures"].append(rest)
        elif kind == "sheet":
            sheet = out["sheets"].setdefault(rest, {"shapes": [], "comments": []})
        elif kind == "shape":
            sheet["shapes"].append(rest)
        elif kind == "comment":
            sheet["comments"].append(rest)
    return out


def cell(anchor):
    """'B12' -> (column 1, row 11)."""
    return ord(anchor[0]) - ord("A"), int(anchor[1:]) - 1


def run_batch(batch, work, template, photos):
    app, out = os.path.join(work, "app"), os.path.join(work, "out")
    os.makedirs(app)
    os.makedirs(out)
    shutil.copy(template, os.path.join(app, "list.dat"))
    with open(os.path.join(app, "Ostrel.ini"), "wb") as f:
        f.write(INI.encode("cp932"))
    r = subprocess.run([batch, "--program-folder", app, "--folder", out + "/", "--file-name", "写真帳",
                        "--title", "題", "--subtitle", "副題", "--comment", "註", "--"] + photos,
                       capture_output=True, timeout=300)
    return r.returncode, r.stdout.decode("utf-8", "replace"), os.path.join(out, "写真帳.xls")


def sizes_with_cells(shape):
    """A shape as POI lists it ("HSSFPicture col1 dx1 row1 dy1 col2 dx2 row2 dy2 ..."), its anchor left out
    unless it is a text box, which sizes with its cells in these fixtures."""
    parts = shape.split(" ")
    return shape if parts[0] == "HSSFTextbox" else " ".join(parts[:1] + parts[9:])


def kept_and_added(batch, work, problems, fixture, pibs, checker_options=()):
    """Runs the four photographs into `fixture`; `pibs` are the store entries the new pictures must use."""
    template = os.path.join(DRAWINGS, fixture)
    photos = [os.path.join(PICTURE_DATA, p) for p in PHOTOS]
    code, out, result = run_batch(batch, work, template, photos)
    if code != 0 or out != "終了\n":
        problems.append(f"run: exit status {code}: {out!r}")
        return
    try:
        before, after = poi(template), poi(result)
    except RuntimeError as e:
        problems.append(str(e))
        return
    # The picture store: the template's entries first, as they were.
    if after["pictures"][:len(before["pictures"])] != before["pictures"]:
        problems.append(f"POI pictures: {after['pictures']} do not start with the template's {before['pictures']}")
    want_store = max([len(before["pictures"])] + pibs)
    if len(after["pictures"]) != want_store:
        problems.append(f"POI: {len(after['pictures'])} stored pictures, want {want_store}")
    if list(after["sheets"]) != list(before["sheets"]):
        problems.append(f"POI sheets {list(after['sheets'])}, want {list(before['sheets'])}")
        return
    for name, was in before["sheets"].items():
        now = after["sheets"][name]
        if now["comments"] != was["comments"]:
            problems.append(f"{name}: notes {now['comments']}, want {was['comments']}")
        # The template's shapes first, as they were; those that keep their size when their cells change
        # (the logo, the note) at anchors computed again over the ledger's columns, the ones that size
        # with their cells (the text box) at theirs.
        kept = [sizes_with_cells(shape) for shape in now["shapes"][:len(was["shapes"])]]
        if kept != [sizes_with_cells(shape) for shape in was["shapes"]]:
            problems.append(f"{name}: shapes {now['shapes']} do not start with the template's {was['shapes']}")
        added = now["shapes"][len(was["shapes"]):]
        if name != "Sheet1":
            if added:
                problems.append(f"{name}: shapes added: {added}")
            continue
        if len(added) != len(PHOTOS):
            problems.append(f"Sheet1: {len(added)} new shapes, want {len(PHOTOS)}: {added}")
            continue
        for shape, anchor, pib in zip(added, ANCHORS, pibs):
            f = shape.split()
            col, row = cell(anchor)
            if f[0] != "HSSFPicture" or f[1:5] != [str(col), "0", str(row), "0"] or f[9:11] != ["pib", str(pib)]:
                problems.append(f"Sheet1: new shape {shape!r}, want a picture at {anchor} (offsets 0) with pib {pib}")
    kept = sum(1 for s in before["sheets"].get("Sheet1", {"shapes": []})["shapes"] if s.startswith("HSSFPicture"))
    args = ["/usr/bin/python3", CHECKER, result, "--libreoffice", "--pdf", "--kept", str(kept), *checker_options]
    for path, anchor in zip(photos, ANCHORS):
        args += ["--picture", f"{anchor}:183:141:jpeg:{path}"]
    r = subprocess.run(args, capture_output=True, timeout=600)
    if r.returncode != 0:
        problems.append("check_pictures.py: " + (r.stdout + r.stderr).decode("utf-8", "replace"))


def logo_textbox_note(batch, work, problems):
    # LibreOffice's default font (Liberation Sans for Arial): Gnumeric's digits are as wide as the
    # model's, LibreOffice draws them wider.
    kept_and_added(batch, work, problems, "logo-textbox-note.xls", [2, 3, 4, 5],
                   ["--gnumeric-width-scale", "1", "--lo-width-tol", "0.25"])


def other_sheet_picture(batch, work, problems):
    # Gnumeric's default font: 7-pixel digits; LibreOffice draws its "Sans" wider.
    kept_and_added(batch, work, problems, "other-sheet-picture.xls", [2, 3, 4, 5],
                   ["--mdw", "7", "--lo-width-tol", "0.25"])


def ledger(batch, work, problems):
    # The ledger holds rose, placed_244x188 and tower_grayscale at this size: those are shared.
    kept_and_added(batch, work, problems, "ledger.xls", [1, 2, 4, 3])


def damaged(batch, work, problems):
    data = bytearray(open(os.path.join(DRAWINGS, "logo-textbox-note.xls"), "rb").read())
    # The drawing group's container claims more bytes than its records hold (its length field is
    # right after the 0x00EB record header and the OfficeArt header's version, instance and type).
    at = data.find(bytes([0xEB, 0x00]))
    while at >= 0 and data[at + 6:at + 8] != bytes([0x00, 0xF0]):
        at = data.find(bytes([0xEB, 0x00]), at + 1)
    if at < 0:
        problems.append("no drawing group found in the fixture")
        return
    data[at + 8:at + 12] = (0x7FFFFFF0).to_bytes(4, "little")
    template = os.path.join(work, "damaged.xls")
    open(template, "wb").write(data)
    code, out, result = run_batch(batch, os.path.join(work, "run"), template,
                                  [os.path.join(PICTURE_DATA, p) for p in PHOTOS])
    lines = out.splitlines()
    if code != 1 or len(lines) < 1 or not lines[0].startswith("ｴﾗｰNo:1004") or "壊れている" not in out:
        problems.append(f"damaged: exit status {code}: {out!r}")
    if os.path.exists(result):
        problems.append("damaged: a failed run left an output file (there was none before)")


EMU_PER_CM = 360000


def lo_shapes(path, work):
    """The named shapes LibreOffice draws on Sheet1, as its .xlsx export places them: name -> (x, y, cx,
    cy) in EMU from the sheet's top left."""
    import re
    import zipfile
    out = os.path.join(work, "lo-" + str(abs(hash(path))))
    os.makedirs(out, exist_ok=True)
    subprocess.run(["soffice", f"-env:UserInstallation=file://{out}/profile", "--headless", "--convert-to",
                    "xlsx:Calc MS Excel 2007 XML", "--outdir", out, path], capture_output=True, timeout=300)
    name = os.path.splitext(os.path.basename(path))[0] + ".xlsx"
    shapes = {}
    with zipfile.ZipFile(os.path.join(out, name)) as z:
        xml = z.read("xl/drawings/drawing1.xml").decode("utf-8")
        # The notes' boxes: "note 1", "note 2", ... in the order of the sheet's notes, from their VML
        # style (LibreOffice writes the box it draws there, in points).
        vml = sorted(n for n in z.namelist() if n.startswith("xl/drawings/vmlDrawing"))
        notes = z.read(vml[0]).decode("utf-8") if vml else ""
    for m in re.finditer(r'name="([^"]*)".*?<a:off x="(-?\d+)" y="(-?\d+)"/><a:ext cx="(\d+)" cy="(\d+)"/>', xml):
        shapes[m.group(1)] = tuple(int(v) for v in m.groups()[1:])
    for i, m in enumerate(re.finditer(r'margin-left:(-?[\d.]+)pt;margin-top:(-?[\d.]+)pt;width:([\d.]+)pt;'
                                      r'height:([\d.]+)pt', notes)):
        shapes[f"note {i + 1}"] = tuple(round(float(v) * 12700) for v in m.groups())
    return shapes


def gnumeric_shapes(path, work):
    """The named objects Gnumeric places on Sheet1 (tests/tools/read_workbook.py's Gnumeric view): name ->
    (x, y, cx, cy) in EMU from the sheet's top left, over its columns and rows in whole pixels."""
    sys.path.insert(0, os.path.join(SOURCE, "tests", "tools"))
    import read_workbook
    tmp = tempfile.mkdtemp(prefix="gnumeric-", dir=work)
    try:
        objects = read_workbook.gnumeric_view(path, tmp, "Sheet1").get("objects", [])
    except RuntimeError:
        return {}
    return {o["name"]: tuple(round(o[k] * 12700) for k in ("x_pt", "y_pt", "width_pt", "height_pt"))
            for o in objects}


def template_extent(path, shape):
    """The extent an .xlsx template's own drawing gives a shape (its a:xfrm), EMU."""
    import re
    import zipfile
    with zipfile.ZipFile(path) as z:
        xml = z.read("xl/drawings/drawing1.xml").decode("utf-8")
    m = re.search(r'name="' + re.escape(shape) + r'".*?<a:off x="(\d+)" y="(\d+)"/><a:ext cx="(\d+)" cy="(\d+)"/>', xml)
    return tuple(int(v) for v in m.groups())


def poi_anchors(path):
    """What POI reads of Sheet1 (tests/tools/PoiDrawings.java): its columns' stored widths, its rows' heights
    in twips, and every shape's anchor (the notes' boxes among them): [(what, type, (col1, dx1, row1, dy1,
    col2, dx2, row2, dy2))]."""
    cp = ":".join(os.path.join("/usr/share/java", j) for j in POI_JARS)
    r = subprocess.run(["java", "-cp", cp, POI_TOOL, path], capture_output=True, timeout=300)
    if r.returncode != 0:
        raise RuntimeError("POI: " + (r.stdout + r.stderr).decode("utf-8", "replace")[-2000:])
    columns, rows, anchors, sheet = {}, {}, [], None
    for line in r.stdout.decode("utf-8").splitlines():
        f = line.split(" ")
        if f[0] == "sheet":
            sheet = line[len("sheet "):]
        elif sheet != "Sheet1":
            continue
        elif f[0] == "column":
            columns[int(f[1])] = int(f[2])
        elif f[0] == "row":
            rows[int(f[1])] = int(f[2])
        elif f[0] == "shape" and "type" in f:
            anchors.append((f"{f[1]} {f[f.index('name') + 1]}", f[f.index("type") + 1], tuple(int(v) for v in f[2:10])))
    return columns, rows, anchors


def check_poi_anchors(template, result, mdw, problems):
    """POI reads the anchors of the result's shapes (and notes' boxes) as the run meant them: a shape that moves and sizes with
    its cells at the template's anchor; one that keeps its size (and its place) laid over the run's columns
    and rows so that, in the spreadsheet application's whole pixels (columns by the column model with the
    template's digit width `mdw`, rows in whole pixels of their height), it is the template's size (and at
    its place), or, if it moves with its cells, as far into its top-left cell as it was (as far as that
    cell is wide now), each within half a pixel."""
    try:
        (cols0, rows0, was), (cols1, rows1, now) = poi_anchors(template), poi_anchors(result)
    except RuntimeError as e:
        problems.append(str(e))
        return

    def grid(cols, rows):
        col = lambda c: int((cols[c] + int(128 / mdw)) / 256 * mdw)
        row = lambda r: int(rows[r] / 15 + 0.5)
        return col, row

    def rect(a, col, row):
        c1, dx1, r1, dy1, c2, dx2, r2, dy2 = a
        x = lambda c, dx: sum(col(k) for k in range(c)) + min(dx, 1024) / 1024 * col(c)
        y = lambda r, dy: sum(row(k) for k in range(r)) + min(dy, 256) / 256 * row(r)
        return x(c1, dx1), y(r1, dy1), x(c2, dx2) - x(c1, dx1), y(r2, dy2) - y(r1, dy1)

    old, new = grid(cols0, rows0), grid(cols1, rows1)
    if [(w, t) for w, t, _ in now[:len(was)]] != [(w, t) for w, t, _ in was]:
        problems.append(f"POI anchors: the result's shapes {now[:len(was)]} are not the template's {was}")
        return
    for (what, kind, a0), (_, _, a1) in zip(was, now):
        if kind == "MOVE_AND_RESIZE":
            if a1 != a0:
                problems.append(f"POI anchors: {what} sizes with its cells, its anchor {a1} is not the template's {a0}")
            continue
        x0, y0, w0, h0 = rect(a0, *old)
        x1, y1, w1, h1 = rect(a1, *new)
        if kind == "DONT_MOVE_AND_RESIZE":
            want_x, want_y = x0, y0
        else:  # moves with its top-left cell
            want_x = sum(new[0](k) for k in range(a0[0])) + min(a0[1] / 1024 * old[0](a0[0]), new[0](a0[0]))
            want_y = sum(new[1](k) for k in range(a0[2])) + min(a0[3] / 256 * old[1](a0[2]), new[1](a0[2]))
        for got, want, dim in ((x1, want_x, "x"), (y1, want_y, "y"), (w1, w0, "width"), (h1, h0, "height")):
            if abs(got - want) > 0.5:
                problems.append(f"POI anchors: {what} ({kind}) {a1}: {dim} {got:.1f} px, meant {want:.1f} px "
                                f"(template {a0})")


def kept_sizes(batch, work, problems):
    """Templates with a logo, a box and a note that keep their size (LibreOffice- and XlsxWriter-made, .xls
    and .xlsx): after the run has changed the columns and rows under them, LibreOffice and Gnumeric draw them
    at their template size within 2 %, the absolute ones in their place within 2 mm; shapes that size with
    their cells are left to do so. The template's size of an .xlsx shape is its own drawing's (Gnumeric
    takes an .xlsx sheet's default column width in characters for points, so it draws the template itself
    too narrow), of an .xls shape the reader's drawing of the template. Apache POI reads the .xls anchors
    (check_poi_anchors); Debian's POI cannot open an .xlsx package, which LibreOffice and Gnumeric judge."""
    xlsx = os.path.join(SOURCE, "tests", "data", "xlsx")
    # (template, shape, keeps its place, the template's size from its own drawing (xlsx) or the reader's
    # drawing of the template (xls, and the notes, whose boxes only LibreOffice draws))
    cases = [(os.path.join(DRAWINGS, "logo-textbox-note.xls"), "ロゴ", True, False),
             (os.path.join(DRAWINGS, "logo-textbox-note.xls"), "note 1", False, False),
             (os.path.join(xlsx, "lo-template.xlsx"), "Logo", True, True),
             (os.path.join(xlsx, "lo-template.xlsx"), "Stamp", True, True),
             (os.path.join(xlsx, "lo-template.xlsx"), "note 1", True, False),
             (os.path.join(xlsx, "kept-note.xlsx"), "note 1", False, False),
             (os.path.join(xlsx, "xlsxwriter-template.xlsx"), "Picture 1", False, True)]
    # XlsxWriter's note is kept too (its flags are LibreOffice's pair), but its sheet is in Calibri, which
    # a Debian machine without fonts-crosextra-carlito draws in DejaVu Sans: LibreOffice's columns of that
    # sheet come out about 30 % wider than the file's own, so its drawing of the note cannot judge it.
    photos = [os.path.join(PICTURE_DATA, p) for p in PHOTOS]
    poi_checked = set()
    for i, (template, shape, absolute, own) in enumerate(cases):
        what = f"{os.path.basename(template)} {shape}"
        run = os.path.join(work, str(i))
        code, out, _ = run_batch(batch, run, template, photos)
        if code != 0 or out != "終了\n":
            problems.append(f"{what}: run: exit status {code}: {out!r}")
            continue
        result = os.path.join(run, "out", os.listdir(os.path.join(run, "out"))[0])
        if template.endswith(".xls") and template not in poi_checked:
            # The template's default font, Arial 10 points: digits of 7 pixels.
            check_poi_anchors(template, result, 7, problems)
            poi_checked.add(template)
        readers = [("LibreOffice", lo_shapes)] + ([] if shape.startswith("note") else [("Gnumeric", gnumeric_shapes)])
        for reader, shapes in readers:
            was = template_extent(template, shape) if own else shapes(template, run).get(shape)
            now = shapes(result, run).get(shape)
            if was is None or now is None:
                problems.append(f"{what}: {reader} draws no such shape ({was}, {now})")
                continue
            for k, dim in ((2, "width"), (3, "height")):
                if abs(now[k] - was[k]) > 0.02 * was[k]:
                    problems.append(f"{what}: {reader}: {dim} {now[k] / EMU_PER_CM:.2f} cm, "
                                    f"template {was[k] / EMU_PER_CM:.2f} cm")
            if absolute:
                for k, dim in ((0, "x"), (1, "y")):
                    if abs(now[k] - was[k]) > 0.2 * EMU_PER_CM:
                        problems.append(f"{what}: {reader}: {dim} {now[k] / EMU_PER_CM:.2f} cm, "
                                        f"template {was[k] / EMU_PER_CM:.2f} cm")


SCENARIOS = {"kept-sizes": kept_sizes, "logo-textbox-note": logo_textbox_note, "other-sheet-picture": other_sheet_picture,
             "ledger": ledger, "damaged": damaged}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--batch", required=True)
    ap.add_argument("scenario", choices=sorted(SCENARIOS))
    a = ap.parse_args()
    if not os.access(a.batch, os.X_OK):
        print(f"skipped: no batch command at {a.batch}")
        return SKIP
    work = tempfile.mkdtemp(prefix=f"e2e-drawings-{a.scenario}-")
    problems = []
    try:
        SCENARIOS[a.scenario](os.path.abspath(a.batch), work, problems)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print(p)
    print(f"{a.scenario}: {'passed' if not problems else f'{len(problems)} mismatches'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
