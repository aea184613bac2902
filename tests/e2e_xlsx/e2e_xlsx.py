#!/usr/bin/python3
"""End-to-end tests of Office Open XML templates: the batch command with an .xlsx workbook as list.dat,
the workbook it writes judged by openpyxl, Gnumeric, LibreOffice (and its PDF) and by the package's
XML itself, part by part against the template and against what XlsxWriter writes for the same layout.

    tests/e2e_xlsx/e2e_xlsx.py --batch BUILD/tavolen-batch SCENARIO

Scenarios:
  worked-example    H 5, W 6.5, C 4, G 1, P 2, k 3, seven photographs, on templates/list.xlsx and the two
                    fixtures (LibreOffice-made: logo, text box, note, header; XlsxWriter-made: picture, note)
  shipped-settings  the shipped Ostrel.ini, fourteen photographs, on the same three templates
  xlsxwriter        the layout compared part by part with XlsxWriter's file for the same layout
  names             the file-name rule with ".xlsx"
  bad-packages      damaged, cut, no workbook part, no Sheet1, encrypted, strict, .xlsm, .xlsb, ZIP bomb:
                    one error message, no workbook left behind
  many              4,000 photographs: more rows than an .xls sheet has
  texts             a title, subject and comments with markup and control characters, photographs whose
                    names hold a control character or are no UTF-8: openpyxl, Gnumeric and LibreOffice
                    read every part
  gapped-ids        templates whose relationship ids have gaps (rId1 and rId3, or rId2 alone): every
                    relationship the run adds takes an id of its own, the readers find the sheet and
                    every picture

Exit status: 0 passed, 1 failed (every mismatch listed), 77 skipped (no batch command built).
"""
import argparse
import filecmp
import io
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "tools"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
import read_workbook  # noqa: E402
from e2e_support import SKIP, Failures, ini_text  # noqa: E402
from e2e import COMMENT, SUBTITLE, TITLE, Layout, Run, photos, shipped_values  # noqa: E402

TEMPLATES = os.path.join(SOURCE, "templates")
FIXTURES = os.path.join(SOURCE, "tests", "data", "xlsx")
TEMPLATE_FILES = {"list.xlsx": os.path.join(TEMPLATES, "list.xlsx"),
                  "lo-template.xlsx": os.path.join(FIXTURES, "lo-template.xlsx"),
                  "xlsxwriter-template.xlsx": os.path.join(FIXTURES, "xlsxwriter-template.xlsx")}
NS = read_workbook.NS
EMU_PER_PT = 12700
# Parts a run may write again; every other part of the template must come out byte for byte.
MAY_CHANGE = {"[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "xl/styles.xml", "xl/sharedStrings.xml",
              "xl/_rels/workbook.xml.rels"}


def mdw_of(font, size):
    """The maximum digit width the engine's column model gives these fonts."""
    if font == "Calibri" and size == 11:
        return 7
    return max(1, math.floor(math.floor(size * 96 / 72 + 0.5) * 0.556 + 0.5))


def stored_chars(width, mdw):
    padding = 2 * max(math.ceil(mdw / 4), 2) + 1
    return math.trunc((width * mdw + padding) / mdw * 256) / 256


def raw_entry(path, info):
    """The compressed bytes of one entry, as the archive stores them."""
    with open(path, "rb") as fh:
        fh.seek(info.header_offset)
        head = fh.read(30)
        name_len, extra_len = struct.unpack("<HH", head[26:30])
        fh.seek(info.header_offset + 30 + name_len + extra_len)
        return fh.read(info.compress_size)


def sheet1_parts(z):
    """Sheet1's part, its relationships part, its drawing part and the drawing's relationships part."""
    wb = ET.fromstring(z.read("xl/workbook.xml"))
    rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))}
    rid = next(s.get(f"{{{NS['r']}}}id") for s in wb.find("m:sheets", NS) if s.get("name") == "Sheet1")
    sheet = os.path.normpath(os.path.join("xl", rels[rid])).lstrip("/")
    srels = os.path.dirname(sheet) + "/_rels/" + os.path.basename(sheet) + ".rels"
    drawing = None
    if srels in z.namelist():
        for r in ET.fromstring(z.read(srels)):
            if r.get("Type", "").endswith("/drawing"):
                drawing = os.path.normpath(os.path.join(os.path.dirname(sheet), r.get("Target")))
    drels = os.path.dirname(drawing) + "/_rels/" + os.path.basename(drawing) + ".rels" if drawing else None
    return sheet, srels, drawing, drels


def kept_anchor(a):
    """The template's anchor as the ledger should hold it."""
    x = lambda name: f"{{{NS['xdr']}}}{name}"
    edit = a.get("editAs")
    if a.tag != x("twoCellAnchor") or edit not in ("oneCell", "absolute"):
        return a
    xfrm = next(iter(a.iter(f"{{{NS['a']}}}xfrm")), None)
    if xfrm is None:
        xfrm = next(iter(a.iter(x("xfrm"))), None)
    ext = xfrm.find(f"{{{NS['a']}}}ext") if xfrm is not None else None
    if ext is None:
        return a
    b = ET.Element(x("oneCellAnchor" if edit == "oneCell" else "absoluteAnchor"),
                   {k: v for k, v in a.attrib.items() if k != "editAs"})
    if edit == "absolute":
        off = xfrm.find(f"{{{NS['a']}}}off")
        ET.SubElement(b, x("pos"), {"x": off.get("x"), "y": off.get("y")})
    for child in a:
        if child.tag == x("to"):
            ET.SubElement(b, x("ext"), {"cx": ext.get("cx"), "cy": ext.get("cy")})
        elif child.tag != x("from") or edit == "oneCell":
            b.append(child)
    return b


def check_package(f, template, out, lay, what):
    """The package itself: kept parts byte for byte, the new ones in their place, stored pictures."""
    t, o = zipfile.ZipFile(template), zipfile.ZipFile(out)
    sheet, srels, drawing, drels = sheet1_parts(o)
    if not f.check(drawing is not None, f"{what}: {sheet} has no drawing"):
        return o
    may = MAY_CHANGE | {sheet, srels, drawing, drels}
    names = {i.filename: i for i in o.infolist()}
    for info in t.infolist():
        got = names.get(info.filename)
        if not f.check(got is not None, f"{what}: part {info.filename} is gone"):
            continue
        if info.filename in may:
            continue
        if info.filename.startswith("xl/drawings/vmlDrawing"):
            # The notes' drawing: a note that keeps its size gets its x:Anchor laid again over the
            # ledger's columns and rows; everything else stays byte for byte.
            def masked(z, i):
                return re.sub(rb"(<[A-Za-z0-9_]+:Anchor>)[^<]*", rb"\1", z.read(i))
            f.check(masked(t, info) == masked(o, got),
                    f"{what}: part {info.filename} changed beyond its notes' anchors")
            continue
        f.check(raw_entry(template, info) == raw_entry(out, got) and got.compress_type == info.compress_type,
                f"{what}: part {info.filename} not kept byte for byte")
    f.equal(o.testzip(), None, f"{what}: a part with a wrong checksum")
    new_media = [i for i in o.infolist() if i.filename.startswith("xl/media/") and i.filename not in t.namelist()]
    for i in new_media:
        f.equal(i.compress_type, zipfile.ZIP_STORED, f"{what}: {i.filename} compression")
    for i in o.infolist():
        if i.filename.endswith(".xml") and i.filename not in t.namelist() or i.filename in (sheet, "xl/styles.xml"):
            f.equal(i.compress_type, zipfile.ZIP_DEFLATED, f"{what}: {i.filename} compression")
    ct = ET.fromstring(o.read("[Content_Types].xml"))
    defaults = {d.get("Extension").lower(): d.get("ContentType") for d in ct if d.tag.endswith("Default")}
    overrides = {d.get("PartName"): d.get("ContentType") for d in ct if d.tag.endswith("Override")}
    if new_media:
        f.equal(defaults.get("jpeg"), "image/jpeg", f"{what}: content type of .jpeg")
    f.equal(overrides.get("/" + drawing), "application/vnd.openxmlformats-officedocument.drawing+xml",
            f"{what}: content type of {drawing}")
    # The template's own shapes stay first in the drawing: unchanged, but those marked not to size with
    # their cells, which hold the extent they were drawn with (a one-cell anchor on the same cell, or an
    # absolute one at the same place).
    if drawing in t.namelist():
        old = list(ET.fromstring(t.read(drawing)))
        new = list(ET.fromstring(o.read(drawing)))[:len(old)]
        f.equal([ET.tostring(a) for a in new], [ET.tostring(kept_anchor(a)) for a in old],
                f"{what}: the template's shapes in {drawing}")
    anchors = list(ET.fromstring(o.read(drawing)))
    ours = [a for a in anchors if a.tag == f"{{{NS['xdr']}}}oneCellAnchor"][-lay.n:]
    f.equal(len(ours), lay.n, f"{what}: one-cell anchors")
    got = []
    for a in ours:
        fr = a.find("xdr:from", NS)
        col, row = int(fr.find("xdr:col", NS).text), int(fr.find("xdr:row", NS).text)
        ext = a.find("xdr:ext", NS)
        xfrm = a.find("xdr:pic/xdr:spPr/a:xfrm/a:ext", NS)
        got.append((f"{read_workbook.col_name(col)}{row + 1}", int(ext.get("cx")), int(ext.get("cy")),
                    int(xfrm.get("cx")), int(xfrm.get("cy")),
                    int(fr.find("xdr:colOff", NS).text), int(fr.find("xdr:rowOff", NS).text)))
    want = [(c, lay.pic_w * EMU_PER_PT, lay.pic_h * EMU_PER_PT, lay.pic_w * EMU_PER_PT, lay.pic_h * EMU_PER_PT, 0, 0)
            for c in lay.anchors]
    f.equal(got, want, f"{what}: anchors and extents")
    # Every image relationship of the drawing names a part that exists.
    images = {}
    for r in ET.fromstring(o.read(drels)):
        target = os.path.normpath(os.path.join(os.path.dirname(drawing), r.get("Target")))
        images[r.get("Id")] = target
        f.check(target in o.namelist(), f"{what}: relationship {r.get('Id')} names a missing part {target}")
    # A relationships part names each id once (a reader takes either part for an id given twice), and
    # each photograph's anchor shows a photograph, not a picture of the template.
    for name in o.namelist():
        if name.endswith(".rels"):
            ids = [r.get("Id") for r in ET.fromstring(o.read(name))]
            f.equal(sorted(i for i in set(ids) if ids.count(i) > 1), [], f"{what}: ids given twice in {name}")
    embeds = [a.find("xdr:pic/xdr:blipFill/a:blip", NS).get(f"{{{NS['r']}}}embed") for a in ours]
    f.equal([images.get(e, "").rsplit(".", 1)[-1] for e in embeds], ["jpeg"] * len(ours),
            f"{what}: the pictures of the photographs' anchors")
    return o


def check_openpyxl(f, out, lay, mdw, what, template_images):
    import openpyxl
    wb = openpyxl.load_workbook(out)
    p = wb.properties
    f.equal((p.title, p.subject, p.description), (TITLE, SUBTITLE, COMMENT), f"{what}: openpyxl properties")
    ws = wb["Sheet1"]
    # openpyxl keys a <col> run of several columns by its first letter.
    widths = {}
    for dim in ws.column_dimensions.values():
        for c in range(dim.min or 0, (dim.max or -1) + 1):
            widths[read_workbook.col_name(c - 1)] = dim.width
    for col, w in lay.widths().items():
        f.equal(widths.get(col), stored_chars(w, mdw), f"{what}: openpyxl width of {col}")
    bad = [r for r in range(1, lay.N + 1) if ws.row_dimensions[r].height != 18 or not ws.row_dimensions[r].customHeight]
    f.check(not bad, f"{what}: openpyxl rows not 18 pt: {bad[:8]}")
    for ref, text in lay.labels.items():
        c = ws[ref]
        f.equal((c.value, c.alignment.horizontal, c.alignment.vertical or "bottom", bool(c.alignment.wrap_text)),
                (text, "right", "bottom", False), f"{what}: openpyxl label {ref}")
    ruled = sorted(lay.ruled)
    for col in "DI":
        bad = [r for r in ruled if ws[f"{col}{r}"].border.bottom.style != "hair"]
        f.check(not bad, f"{what}: openpyxl rows of {col} without a hair bottom border: {bad[:8]}")
    f.equal(ws.page_setup.pageOrder, "overThenDown", f"{what}: openpyxl page order")
    f.equal(len(ws._images), template_images + lay.n, f"{what}: openpyxl pictures")


def check_readers(f, out, lay, what, pdf=True):
    v = read_workbook.read_workbook(out, pdf=pdf)
    g = v["gnumeric"]
    if f.check("error" not in g, f"{what}: gnumeric {g.get('error')}"):
        # The photographs (a template's kept logo right of the ledger, K1 in XlsxWriter's, aside).
        pics = [p for p in g["pictures"] if p["mode"] == "GNM_SO_ANCHOR_ONE_CELL"
                and re.fullmatch(r"[A-J][0-9]+", p["anchor"])]
        got = sorted((p["anchor"], p["width_pt"], p["height_pt"]) for p in pics)
        f.equal(got, sorted((a, float(lay.pic_w), float(lay.pic_h)) for a in lay.anchors),
                f"{what}: gnumeric pictures (cell, width, height)")
        f.equal({k: c for k, c in g["cells"].items() if k in lay.labels}, lay.labels, f"{what}: gnumeric labels")
        f.equal(g["print"]["order"], "r_then_d", f"{what}: gnumeric page order")
    lo = v["libreoffice"]
    if f.check("error" not in lo, f"{what}: libreoffice {lo.get('error')}"):
        anchors = {p["anchor"]: p for p in lo["pictures"]}
        for a in lay.anchors:
            p = anchors.get(a)
            if f.check(p is not None, f"{what}: libreoffice no picture at {a}"):
                f.near(p["width_pt"], lay.pic_w, 0.5, f"{what}: libreoffice width at {a}")
                f.near(p["height_pt"], lay.pic_h, 0.5, f"{what}: libreoffice height at {a}")
        f.equal({k: c["text"] for k, c in lo["cells"].items() if k in lay.labels}, lay.labels,
                f"{what}: libreoffice labels")
        f.equal(lo["page_order"], "overThenDown", f"{what}: libreoffice page order")
        for col in "DI":
            rows = set()
            for run in lo["bottom_borders"].get(col, []):
                if run["style"] == "hair":
                    rows.update(range(run["first"], run["last"] + 1))
            f.check(lay.ruled <= rows, f"{what}: libreoffice hair rows of {col} missing {sorted(lay.ruled - rows)[:8]}")
    if pdf:
        d = v["pdf"]
        if f.check("error" not in d, f"{what}: pdf {d.get('error')}"):
            labels = sorted(l["text"] for p in d["per_page"] for l in p["labels"])
            f.equal(labels, sorted(lay.labels.values()), f"{what}: labels printed")
    return v


def template_info(path):
    z = zipfile.ZipFile(path)
    styles = ET.fromstring(z.read("xl/styles.xml"))
    font = styles.find("m:fonts", NS)[0]
    name, size = font.find("m:name", NS).get("val"), float(font.find("m:sz", NS).get("val"))
    sheet, _, drawing, _ = sheet1_parts(z)
    images = 0
    if drawing:
        images = sum(1 for a in ET.fromstring(z.read(drawing)) if a.find("xdr:pic", NS) is not None)
    return mdw_of(name, size), images


def run_layout(f, batch, work, lay, ini, count, pdf):
    for tname, tpath in TEMPLATE_FILES.items():
        what = tname
        run = Run(batch, os.path.join(work, tname), template=tpath, ini=ini)
        r = run("台帳", photos(count))
        out = os.path.join(run.out_dir, "台帳.xlsx")
        if not f.check(r.returncode == 0 and r.message == "終了", f"{what}: {r.describe()}"):
            continue
        f.equal(sorted(os.listdir(run.out_dir)), ["台帳.xlsx"], f"{what}: files in the output folder")
        mdw, images = template_info(tpath)
        check_package(f, tpath, out, lay, what)
        check_openpyxl(f, out, lay, mdw, what, images)
        check_readers(f, out, lay, what, pdf=pdf)
    return f.finish()


def worked_example(batch, work):
    lay = Layout(5, 6.5, 4, 1, 2, 3, 7)
    return run_layout(Failures("worked-example"), batch, work, lay, ini_text(5, 6.5, 4, 1, 2, 3), 7, True)


def shipped_settings(batch, work):
    H, W, C, G, P, k = shipped_values()
    lay = Layout(H, W, C, G, P, k, 14)
    return run_layout(Failures("shipped-settings"), batch, work, lay, None, 14, True)


def xlsxwriter_compare(batch, work):
    """Our file and XlsxWriter's for the same layout on the same (XlsxWriter-made, Calibri 11) template:
    column widths, row heights, label and border formats, anchors' cells and sizes, content types and
    relationship types agree."""
    import xlsxwriter
    f = Failures("xlsxwriter")
    lay = Layout(5, 6.5, 4, 1, 2, 3, 7)
    tpath = TEMPLATE_FILES["xlsxwriter-template.xlsx"]
    run = Run(batch, os.path.join(work, "ours"), template=tpath, ini=ini_text(5, 6.5, 4, 1, 2, 3))
    r = run("台帳", photos(7))
    if not f.check(r.returncode == 0, r.describe()):
        return f.finish()
    ours = zipfile.ZipFile(os.path.join(run.out_dir, "台帳.xlsx"))
    theirs_path = os.path.join(work, "xlsxwriter.xlsx")
    wb = xlsxwriter.Workbook(theirs_path)
    ws = wb.add_worksheet("Sheet1")
    for col, w in lay.widths().items():
        ws.set_column(f"{col}:{col}", w)
    for row in range(lay.N):
        ws.set_row(row, 18)
    label = wb.add_format({"align": "right", "valign": "bottom"})
    hair = wb.add_format({"bottom": 7})
    for ref, text in lay.labels.items():
        ws.write(ref, text, label)
    for row in sorted(lay.ruled):
        for col in "DI":
            ws.write_blank(f"{col}{row}", None, hair)
    wb.close()
    theirs = zipfile.ZipFile(theirs_path)
    so, st = ET.fromstring(ours.read("xl/worksheets/sheet1.xml")), ET.fromstring(theirs.read("xl/worksheets/sheet1.xml"))
    cols = lambda s: [(k, float(c.get("width")), c.get("customWidth")) for c in s.find("m:cols", NS)
                      for k in range(int(c.get("min")), int(c.get("max")) + 1)]
    f.equal(cols(so), cols(st), "col elements")
    rows = lambda s: [(r.get("r"), r.get("ht"), r.get("customHeight")) for r in s.find("m:sheetData", NS)][:lay.N]
    f.equal(rows(so), rows(st), "row heights")
    po = so.find("m:pageSetup", NS)
    f.equal(po.get("pageOrder") if po is not None else None, "overThenDown", "pageSetup pageOrder")

    def formats(z, sheet):
        styles = ET.fromstring(z.read("xl/styles.xml"))
        borders = [ET.tostring(b.find("m:bottom", NS)) for b in styles.find("m:borders", NS)]
        xfs = []
        for xf in styles.find("m:cellXfs", NS):
            al = xf.find("m:alignment", NS)
            xfs.append((dict(al.attrib) if al is not None else {}, borders[int(xf.get("borderId", 0))]))
        out = {}
        for row in sheet.find("m:sheetData", NS):
            for c in row.findall("m:c", NS):
                if c.get("s"):
                    out[c.get("r")] = xfs[int(c.get("s"))]
        return out
    fo, ft = formats(ours, so), formats(theirs, st)
    for ref in list(lay.labels) + [f"{c}{r}" for r in sorted(lay.ruled) for c in "DI"]:
        got, want = fo.get(ref), ft.get(ref)
        if want is not None:
            want = ({k: v for k, v in want[0].items() if k != "vertical"}, want[1])
        f.equal(got, want, f"format of {ref}")
    # Drawing anchors against XlsxWriter's two-cell anchors of the same pictures: the same top-left
    # cell and the same extent in the shape's transform.
    wb = xlsxwriter.Workbook(theirs_path)
    ws = wb.add_worksheet("Sheet1")
    for col, w in lay.widths().items():
        ws.set_column(f"{col}:{col}", w)
    for row in range(lay.N):
        ws.set_row(row, 18)
    for a, path in zip(lay.anchors, photos(7)):
        ws.insert_image(a, path, {"x_scale": 1, "y_scale": 1, "object_position": 1})
    wb.close()
    theirs = zipfile.ZipFile(theirs_path)

    def anchors(z):
        d = ET.fromstring(z.read("xl/drawings/drawing1.xml"))
        out = []
        for a in d:
            pic = a.find("xdr:pic", NS)
            if pic is None:
                continue
            fr = a.find("xdr:from", NS)
            off = pic.find("xdr:spPr/a:xfrm/a:off", NS)
            out.append((fr.find("xdr:col", NS).text, fr.find("xdr:row", NS).text, off.get("x"), off.get("y")))
        return out
    f.equal(anchors(ours)[-7:], anchors(theirs), "anchor cells and transform offsets")
    ct = lambda z: {d.get("Extension"): d.get("ContentType") for d in ET.fromstring(z.read("[Content_Types].xml"))
                    if d.tag.endswith("Default")}
    f.equal(ct(ours).get("jpeg"), ct(theirs).get("jpeg"), "content type of the pictures")
    rt = lambda z, p: sorted({r.get("Type") for r in ET.fromstring(z.read(p))})
    f.equal(rt(ours, "xl/drawings/_rels/drawing1.xml.rels"), rt(theirs, "xl/drawings/_rels/drawing1.xml.rels"),
            "drawing relationship types")
    f.check("http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing"
            in rt(ours, "xl/worksheets/_rels/sheet1.xml.rels"), "sheet → drawing relationship")
    return f.finish()


def names(batch, work):
    f = Failures("names")
    run = Run(batch, os.path.join(work, "names"), template=TEMPLATE_FILES["list.xlsx"],
              ini=ini_text(5, 6.5, 4, 1, 2, 3))
    cases = [("台帳", "台帳.xlsx"), ("台帳.xls", "台帳.xls.xlsx"), ("a.XLSX", "a.XLSX"), ("b.xLsX", "b.xLsX"),
             ("xlsx", "xlsx.xlsx"), ("c.ｘｌｓｘ", "c.ｘｌｓｘ.xlsx")]
    for typed, name in cases:
        r = run(typed, photos(1))
        f.check(r.returncode == 0 and os.path.isfile(os.path.join(run.out_dir, name)), f"{typed!r}: {r.describe()}")
    f.equal(sorted(os.listdir(run.out_dir)), sorted(n for _, n in cases), "files in the output folder")
    return f.finish()


# ---- bad packages ---------------------------------------------------------------------------------

def rezip(src, dst, change=None, add=None, drop=()):
    """A copy of the package with parts changed, added or left out."""
    with zipfile.ZipFile(src) as zi, zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as zo:
        for info in zi.infolist():
            if info.filename in drop:
                continue
            data = zi.read(info.filename)
            if change and info.filename in change:
                data = change[info.filename](data)
            zo.writestr(info.filename, data)
        for name, data in (add or {}).items():
            zo.writestr(name, data)


def compound_file(streams):
    """A minimal compound file (512-byte sectors) with root-level streams of at least 4,096 bytes each."""
    sector = 512
    data_sectors, chains, body = [], [], b""
    start = 0
    for name, data in streams:
        data = data.ljust(max(4096, len(data)), b"\0")
        n = -(-len(data) // sector)
        chains.append((name, start, len(data)))
        body += data.ljust(n * sector, b"\0")
        data_sectors.append(n)
        start += n
    dir_sector = start
    fat_sector = start + 1
    fat = []
    s = 0
    for n in data_sectors:
        fat += [s + i + 1 for i in range(n - 1)] + [0xFFFFFFFE]
        s += n
    fat += [0xFFFFFFFE, 0xFFFFFFFD]
    fat += [0xFFFFFFFF] * (128 - len(fat))

    def entry(name, kind, start, size, child=0xFFFFFFFF, right=0xFFFFFFFF):
        n = (name + "\0").encode("utf-16-le")
        return (n.ljust(64, b"\0") + struct.pack("<HBB", len(n), kind, 1) + struct.pack("<III", 0xFFFFFFFF, right, child)
                + b"\0" * 16 + b"\0" * 4 + b"\0" * 16 + struct.pack("<IQ", start, size))
    entries = [entry("Root Entry", 5, 0xFFFFFFFE, 0, child=1)]
    for i, (name, st, size) in enumerate(chains):
        entries.append(entry(name, 2, st, size, right=i + 2 if i + 1 < len(chains) else 0xFFFFFFFF))
    directory = b"".join(entries).ljust(sector, b"\0")
    header = (bytes.fromhex("d0cf11e0a1b11ae1") + b"\0" * 16 + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6)
              + b"\0" * 6 + struct.pack("<IIIIIIII", 0, 1, dir_sector, 0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE)
              + struct.pack("<I", 0) + struct.pack("<I", fat_sector) + struct.pack("<I", 0xFFFFFFFF) * 108)
    return header + body + directory + struct.pack("<128I", *fat)


def bad_packages(batch, work):
    f = Failures("bad-packages")
    good = TEMPLATE_FILES["list.xlsx"]
    data = open(good, "rb").read()
    cases = []  # (what, the template's bytes, words in the message)
    d = os.path.join(work, "fixtures")
    os.makedirs(d)

    def path(name):
        return os.path.join(d, name)
    cases.append(("cut", data[:len(data) // 2], "ZIP"))
    broken = bytearray(data)
    cd = data.rfind(b"PK\x01\x02")
    broken[cd + 20:cd + 24] = b"\xff\xff\xff\x7f"  # a compressed size beyond the file
    cases.append(("damaged directory", bytes(broken), "壊れて"))
    flipped = bytearray(data)
    at = data.find(b"xl/worksheets/sheet1.xml") + 40
    for k in range(at, at + 64):
        flipped[k] ^= 0x5A
    cases.append(("damaged sheet data", bytes(flipped), "壊れて"))
    rezip(good, path("norels"), drop=("_rels/.rels",))
    cases.append(("no workbook part", open(path("norels"), "rb").read(), "ブックの部品がありません"))
    rezip(good, path("nowb"), drop=("xl/workbook.xml",))
    cases.append(("workbook part missing", open(path("nowb"), "rb").read(), "ブックの部品がありません"))
    rezip(good, path("nosheet1"), change={"xl/workbook.xml": lambda b: b.replace(b'name="Sheet1"', b'name="Other"')})
    # As with an .xls template, the sheet's absence is the object model's own error 9.
    cases.append(("no Sheet1", open(path("nosheet1"), "rb").read(), "インデックスが有効範囲にありません"))
    strict = lambda b: b.replace(b"http://schemas.openxmlformats.org/spreadsheetml/2006/main",
                                 b"http://purl.oclc.org/ooxml/spreadsheetml/main")
    rezip(good, path("strict"), change={"xl/workbook.xml": strict})
    cases.append(("strict namespaces", open(path("strict"), "rb").read(), "Strict Open XML"))
    xlsm = lambda b: b.replace(b"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                               b"application/vnd.ms-excel.sheet.macroEnabled.main+xml")
    rezip(good, path("xlsm"), change={"[Content_Types].xml": xlsm}, add={"xl/vbaProject.bin": b"\0" * 512})
    cases.append(("macro-enabled", open(path("xlsm"), "rb").read(), "マクロ有効ブック (.xlsm)"))
    xlsb = lambda b: b.replace(b"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                               b"application/vnd.ms-excel.sheet.binary.macroEnabled.main")
    rezip(good, path("xlsb"), change={"[Content_Types].xml": xlsb})
    cases.append(("binary", open(path("xlsb"), "rb").read(), "バイナリ ブック (.xlsb)"))
    # A ZIP bomb: a part that inflates to 300 MB.
    with zipfile.ZipFile(path("bomb"), "w", zipfile.ZIP_DEFLATED) as zo, zipfile.ZipFile(good) as zi:
        for info in zi.infolist():
            zo.writestr(info.filename, zi.read(info.filename))
        with zo.open("xl/media/huge.bin", "w", force_zip64=True) as big:
            chunk = b"\0" * (1 << 20)
            for _ in range(300):
                big.write(chunk)
    cases.append(("ZIP bomb", open(path("bomb"), "rb").read(), "ZIP 爆弾"))
    cases.append(("encrypted package", compound_file([("EncryptionInfo", b"\x04\x00\x04\x00"),
                                                      ("EncryptedPackage", b"\x10" + b"\0" * 7)]), "暗号化"))
    for i, (what, blob, words) in enumerate(cases):
        tpath = path(f"t{i}")
        with open(tpath, "wb") as fh:
            fh.write(blob)
        run = Run(batch, os.path.join(work, f"run{i}"), template=tpath, ini=ini_text(5, 6.5, 4, 1, 2, 3))
        r = run("台帳", photos(2))
        outs = os.listdir(run.out_dir)
        # As with an .xls template, a missing Sheet1 is the object model's own error 9.
        number = 9 if what == "no Sheet1" else 1004
        f.check(r.returncode == 1 and r.message.startswith(f"ｴﾗｰNo:{number}\r場所、ｴﾗｰNo、内容を控え連絡下さい。内容:")
                and r.message.count("ｴﾗｰNo:") == 1, f"{what}: {r.describe()}")
        f.check(words in r.message, f"{what}: the message does not say {words!r}: {r.message!r}")
        # A failed run leaves no workbook where there was none, and the template as it was.
        f.equal(outs, [], f"{what}: files in the output folder")
        f.check(filecmp.cmp(run.template, tpath, shallow=False), f"{what}: the template was changed")
    return f.finish()


def many(batch, work):
    """4,000 photographs with the shipped settings: far more rows than a BIFF8 sheet's 65,536."""
    f = Failures("many")
    H, W, C, G, P, k = shipped_values()
    n = 4000
    lay = Layout(H, W, C, G, P, k, n)
    f.check(lay.N > 65536, f"the case needs more than 65,536 rows: {lay.N}")
    run = Run(batch, os.path.join(work, "many"), template=TEMPLATE_FILES["list.xlsx"])
    listing = os.path.join(work, "list.txt")
    photo = photos(1)[0]
    with open(listing, "w") as fh:
        fh.write("\n".join([photo] * n) + "\n")
    cmd = [batch, "--program-folder", run.app, "--folder", run.out_dir + os.sep, "--file-name", "台帳",
           "--list", listing]
    p = subprocess.run(cmd, capture_output=True, timeout=600)
    f.check(p.returncode == 0 and p.stdout.decode().strip() == "終了", f"exit {p.returncode}: {p.stdout[-200:]!r}")
    out = os.path.join(run.out_dir, "台帳.xlsx")
    if f.check(os.path.isfile(out), "no workbook"):
        z = zipfile.ZipFile(out)
        media = [n for n in z.namelist() if n.startswith("xl/media/")]
        f.equal(len(media), 1, "one picture part for one photograph used 4,000 times")
        sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
        last = int(list(sheet.find("m:sheetData", NS))[-1].get("r"))
        f.equal(last, lay.N, "the last row")
        d = ET.fromstring(z.read("xl/drawings/drawing1.xml"))
        f.equal(len(d), n, "anchors")
        fr = d[-1].find("xdr:from", NS)
        f.equal(f"{read_workbook.col_name(int(fr.find('xdr:col', NS).text))}{int(fr.find('xdr:row', NS).text) + 1}",
                lay.anchors[-1], "the last anchor")
        g = read_workbook.read_workbook(out, libreoffice=False)["gnumeric"]
        f.equal(len(g.get("pictures", [])), n, "gnumeric pictures")
    return f.finish()


def gapped_ids(batch, work):
    """Templates whose relationship ids have gaps, as a writer that removed a part leaves them: every
    relationship the run adds takes an id no relationship of its part has, and openpyxl, Gnumeric and
    LibreOffice read the sheet, its labels and every picture where it belongs."""
    f = Failures("gapped-ids")
    d = os.path.join(work, "templates")
    os.makedirs(d)

    def sub(old, new):
        def change(b):
            assert old in b, f"the template has no {old!r}"
            return b.replace(old, new)
        return change
    # templates/list.xlsx: the workbook's relationships rId1 (styles) and rId3 (the sheet), the sheet's
    # rId1 and rId3 (two links no cell uses), the package's rId1 and rId3 (its core properties gone).
    # The run adds the shared strings, the sheet's drawing and the core properties.
    links = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
             '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
             + "".join(f'<Relationship Id="rId{n}" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                       f'relationships/hyperlink" Target="https://example.org/{n}" TargetMode="External"/>'
                       for n in (1, 3))
             + "</Relationships>")
    package_rels = ('<?xml version="1.0" encoding="UTF-8"?>\n'
                    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                    'relationships/officeDocument" Target="xl/workbook.xml"/>'
                    '<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                    'relationships/extended-properties" Target="docProps/app.xml"/></Relationships>')
    no_core = lambda b: ET.tostring(_without_override(ET.fromstring(b), "/docProps/core.xml"), encoding="UTF-8",
                                    xml_declaration=True)
    first = os.path.join(d, "list-gaps.xlsx")
    rezip(TEMPLATE_FILES["list.xlsx"], first, drop=("docProps/core.xml",),
          change={"xl/_rels/workbook.xml.rels": sub(b'Id="rId2"', b'Id="rId3"'),
                  "xl/workbook.xml": sub(b'r:id="rId2"', b'r:id="rId3"'),
                  "_rels/.rels": lambda b: package_rels.encode(), "[Content_Types].xml": no_core},
          add={"xl/worksheets/_rels/sheet1.xml.rels": links})
    # XlsxWriter's template: its logo under rId2 alone in the drawing's relationships.
    second = os.path.join(d, "xlsxwriter-gaps.xlsx")
    rezip(TEMPLATE_FILES["xlsxwriter-template.xlsx"], second,
          change={"xl/drawings/_rels/drawing1.xml.rels": sub(b'Id="rId1"', b'Id="rId2"'),
                  "xl/drawings/drawing1.xml": sub(b'r:embed="rId1"', b'r:embed="rId2"')})
    lay = Layout(5, 6.5, 4, 1, 2, 3, 7)
    for tpath in (first, second):
        what = os.path.basename(tpath)
        run = Run(batch, os.path.join(work, what), template=tpath, ini=ini_text(5, 6.5, 4, 1, 2, 3))
        r = run("台帳", photos(7))
        out = os.path.join(run.out_dir, "台帳.xlsx")
        if not f.check(r.returncode == 0 and r.message == "終了", f"{what}: {r.describe()}"):
            continue
        mdw, images = template_info(tpath)
        o = check_package(f, tpath, out, lay, what)
        check_openpyxl(f, out, lay, mdw, what, images)
        check_readers(f, out, lay, what, pdf=False)
        _, _, drawing, drels = sheet1_parts(o)
        if images and drawing:
            # The template's logo is still the picture its anchor shows.
            rels = {x.get("Id"): x.get("Target") for x in ET.fromstring(o.read(drels))}
            logo = ET.fromstring(o.read(drawing))[0].find("xdr:pic/xdr:blipFill/a:blip", NS)
            f.equal(rels.get(logo.get(f"{{{NS['r']}}}embed")), "../media/image1.png", f"{what}: the logo's picture")
    return f.finish()


def texts(batch, work):
    """Texts no XML part can hold as they are, through the batch command: the properties come back
    without the control characters, the photographs with names no part could hold are there."""
    f = Failures("texts")
    lay = Layout(5, 6.5, 4, 1, 2, 3, 3)
    named = os.path.join(work, "photos")
    os.makedirs(named)
    sources = photos(3)
    names = ["a\x01b.jpg", os.fsdecode(b"\x8c\xbb\x8f\xea.jpg"), "<&>\"写真\".jpg"]
    for src, name in zip(sources, names):
        shutil.copyfile(src, os.path.join(named, name))
    run = Run(batch, os.path.join(work, "run"), template=TEMPLATE_FILES["list.xlsx"], ini=ini_text(5, 6.5, 4, 1, 2, 3))
    r = run("台帳", [os.path.join(named, n) for n in names], title="工事 <&> \"写真\"\x01帳", subtitle="a\x1fb\x7f",
            comment="行1\r\n行2 \U0001F600")
    out = os.path.join(run.out_dir, "台帳.xlsx")
    if not f.check(r.returncode == 0 and r.message == "終了", r.describe()):
        return f.finish()
    import openpyxl
    try:
        wb = openpyxl.load_workbook(out)
    except Exception as e:  # noqa: BLE001 (a part no reader accepts)
        f.check(False, f"openpyxl cannot read the workbook: {type(e).__name__}: {e}")
    else:
        p = wb.properties
        f.equal((p.title, p.subject, p.description), ("工事 <&> \"写真\"帳", "ab\x7f", "行1\n行2 \U0001F600"),
                "openpyxl properties")
        f.equal(len(wb["Sheet1"]._images), 3, "openpyxl pictures")
    z = zipfile.ZipFile(out)
    _, _, drawing, _ = sheet1_parts(z)
    try:
        descr = [e.get("descr") for e in ET.fromstring(z.read(drawing)).iter(f"{{{NS['xdr']}}}cNvPr")]
        f.equal(descr, ["ab.jpg", "現場.jpg", '<&>"写真".jpg'], "the pictures' names")
    except ET.ParseError as e:
        f.check(False, f"{drawing} is no XML: {e}")
    check_readers(f, out, lay, "texts", pdf=False)
    return f.finish()


def _without_override(types, part):
    for o in list(types):
        if o.tag.endswith("Override") and o.get("PartName") == part:
            types.remove(o)
    return types


SCENARIOS = {"worked-example": worked_example, "shipped-settings": shipped_settings,
             "xlsxwriter": xlsxwriter_compare, "names": names, "bad-packages": bad_packages, "many": many,
             "texts": texts, "gapped-ids": gapped_ids}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--batch", default="")
    ap.add_argument("scenario", choices=sorted(SCENARIOS))
    a = ap.parse_args()
    if not os.access(a.batch, os.X_OK):
        print(f"skipped: no batch command at {a.batch}")
        return SKIP
    work = tempfile.mkdtemp(prefix=f"e2e-xlsx-{a.scenario}-")
    try:
        return SCENARIOS[a.scenario](a.batch, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
