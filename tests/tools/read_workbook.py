#!/usr/bin/python3
"""Prints as JSON what independent readers see in an Excel 97-2003 workbook (.xls).

    tests/tools/read_workbook.py FILE.xls [--sheet Sheet1] [--no-gnumeric] [--no-libreoffice]
                                          [--pdf] [--get KEY.PATH]

Readers, each a section of the output:
  container    the file's signature: "cfb" (compound file), "zip" or "unknown"
  xlrd         sheet names, default font, and for the sheet: column widths of A-Z (colinfo_map, in
               1/256 characters and characters), row heights (twips, points, custom-height flag), cells with
               text, their alignment, wrap, rotation, indent and shrink, merged cells, bottom and top
               borders (line style and colour index)
  olefile      streams and the summary properties: title, subject, comments, code page
  biff         the page setup records of the sheet as stored: margins, paper, scale, orientation, page
               order, header, footer, manual page breaks, centring
  gnumeric     (ssconvert to .gnumeric) column widths (A-Z) and row heights in points, texts, pictures with
               their anchor cell and size in points over Gnumeric's column widths and row heights in
               whole pixels (and over the exact widths),
               print settings
  libreoffice  (soffice to .xlsx, private profile per call) columns, rows, texts with alignment and
               borders, pictures (anchor cell, size in points), page setup, margins, header and footer,
               page breaks, page order
  pdf          (--pdf; soffice to .pdf, pdfinfo, pdftotext) page count, page size and per page its
               text, the group labels ("Ｎｏ．n") with their position in points from the top left, and the
               images drawn (python3-pypdf): box and the height and width the clip leaves visible

A reader that cannot read the file gives {"error": "..."} in its section; the others still run.
Rows and columns are numbered as the sheet shows them: rows from 1, columns by letter.
--get prints one value (a dotted path into the JSON, e.g. xlrd.cells.D2.text) instead of everything;
it exits 1 when the path does not exist.

Needs Debian's python3-xlrd and python3-olefile, gnumeric, libreoffice-calc-nogui and poppler-utils.
"""
import argparse
import gzip
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import xml.etree.ElementTree as ET

SOFFICE_TIMEOUT = 240
HALIGN = {0: "general", 1: "left", 2: "center", 3: "right", 4: "fill", 5: "justify",
          6: "center_across", 7: "distributed"}
VALIGN = {0: "top", 1: "center", 2: "bottom", 3: "justify", 4: "distributed"}
LINES = {0: "none", 1: "thin", 2: "medium", 3: "dashed", 4: "dotted", 5: "thick", 6: "double",
         7: "hair", 8: "medium_dashed", 9: "dash_dot", 10: "medium_dash_dot", 11: "dash_dot_dot",
         12: "medium_dash_dot_dot", 13: "slanted_dash_dot"}
NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "r": "http://schemas.openxmlformats.org/officeDocument/2006/relationships",
      "rel": "http://schemas.openxmlformats.org/package/2006/relationships",
      "xdr": "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
      "a": "http://schemas.openxmlformats.org/drawingml/2006/main",
      "gnm": "http://www.gnumeric.org/v10.dtd"}
EMU_PER_PT = 12700
LABEL = re.compile(r"Ｎｏ．\d+")


# ---- small helpers ---------------------------------------------------------------------------

def col_name(c):
    """0 -> A, 25 -> Z, 26 -> AA."""
    s = ""
    c += 1
    while c:
        c, r = divmod(c - 1, 26)
        s = chr(65 + r) + s
    return s


def parse_ref(ref):
    """'B3' -> (col 1, row 2), both from 0."""
    m = re.fullmatch(r"\$?([A-Z]+)\$?(\d+)", ref)
    if not m:
        raise ValueError(f"not a cell reference: {ref}")
    col = 0
    for ch in m.group(1):
        col = col * 26 + ord(ch) - 64
    return col - 1, int(m.group(2)) - 1


def runs(items):
    """[(row, value), ...] sorted by row -> [{"rows": "a-b", "first": a, "last": b, **value}, ...],
    joining neighbouring rows with equal values."""
    out = []
    for row, value in items:
        if out and out[-1]["last"] == row - 1 and out[-1]["value"] == value:
            out[-1]["last"] = row
        else:
            out.append({"first": row, "last": row, "value": value})
    result = []
    for r in out:
        d = {"rows": f"{r['first']}-{r['last']}" if r["first"] != r["last"] else str(r["first"]),
             "first": r["first"], "last": r["last"]}
        d.update(r["value"])
        result.append(d)
    return result


def soffice_convert(path, fmt, outdir):
    """Converts with LibreOffice using a profile of its own (parallel conversions with one shared
    profile get lost) and returns the output path; raises when nothing was written (soffice exits 0
    even for a file it cannot read)."""
    profile = tempfile.mkdtemp(prefix="lo-profile-")
    try:
        subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless",
                        "--convert-to", fmt, "--outdir", outdir, path],
                       capture_output=True, timeout=SOFFICE_TIMEOUT)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    out = os.path.join(outdir, os.path.splitext(os.path.basename(path))[0] + "." + fmt.split(":")[0])
    if not os.path.exists(out) or os.path.getsize(out) == 0:
        raise RuntimeError(f"LibreOffice wrote no {fmt} file")
    return out


def guarded(fn, *args):
    try:
        return fn(*args)
    except Exception as e:  # each reader reports its own failure and the others go on
        return {"error": f"{type(e).__name__}: {e}"}


# ---- container and olefile -------------------------------------------------------------------

def container(path):
    with open(path, "rb") as f:
        magic = f.read(8)
    if magic == bytes.fromhex("d0cf11e0a1b11ae1"):
        return "cfb"
    if magic[:2] == b"PK":
        return "zip"
    return "unknown"


def codec_for(codepage):
    if codepage is None:
        return "cp1252"
    codepage &= 0xFFFF
    return {65001: "utf-8", 1200: "utf-16-le", 932: "cp932"}.get(codepage, f"cp{codepage}")


def olefile_view(path):
    import olefile
    ole = olefile.OleFileIO(path)
    md = ole.get_metadata()
    codepage = md.codepage
    out = {"streams": ["/".join(s) for s in ole.listdir()],
           "codepage": (codepage & 0xFFFF) if codepage is not None else None}
    for name in ("title", "subject", "comments", "author"):
        v = getattr(md, name)
        if isinstance(v, bytes):
            v = v.decode(codec_for(codepage), "replace").rstrip("\0")
        out[name] = v
    ole.close()
    return out


# ---- xlrd ------------------------------------------------------------------------------------

def xlrd_view(path, sheet_name):
    import xlrd
    with open(os.devnull, "w") as quiet:  # xlrd writes its warnings to stdout otherwise
        book = xlrd.open_workbook(path, formatting_info=True, logfile=quiet)
    f0 = book.font_list[0]
    out = {"biff_version": book.biff_version, "sheets": book.sheet_names(),
           "default_font": {"name": f0.name, "height_pt": f0.height / 20}}
    if sheet_name not in book.sheet_names():
        out["error"] = f"no sheet named {sheet_name}"
        return out
    sh = book.sheet_by_name(sheet_name)
    out["default_column_width"] = sh.defcolwidth
    out["standard_width"] = sh.standardwidth
    out["columns"] = {col_name(c): {"stored": ci.width, "width": ci.width / 256, "hidden": bool(ci.hidden)}
                      for c, ci in sorted(sh.colinfo_map.items()) if c < 26}
    out["rows"] = runs([(r + 1, {"height_twips": ri.height, "height_pt": ri.height / 20,
                                 "custom": bool(ri.height_mismatch)})
                        for r, ri in sorted(sh.rowinfo_map.items())])
    cells, bottom, top = {}, {}, {}
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            xf = book.xf_list[sh.cell_xf_index(r, c)]
            ref = f"{col_name(c)}{r + 1}"
            if cell.ctype in (xlrd.XL_CELL_TEXT, xlrd.XL_CELL_NUMBER):
                al = xf.alignment
                cells[ref] = {"text": cell.value if cell.ctype == xlrd.XL_CELL_TEXT else None,
                              "number": cell.value if cell.ctype == xlrd.XL_CELL_NUMBER else None,
                              "halign": HALIGN.get(al.hor_align, al.hor_align),
                              "valign": VALIGN.get(al.vert_align, al.vert_align),
                              "wrap": bool(al.text_wrapped), "rotation": al.rotation,
                              "indent": al.indent_level, "shrink": bool(al.shrink_to_fit),
                              "font": book.font_list[xf.font_index].name}
            b = xf.border
            if b.bottom_line_style:
                bottom.setdefault(col_name(c), []).append(
                    (r + 1, {"style": LINES.get(b.bottom_line_style, b.bottom_line_style),
                             "colour": b.bottom_colour_index}))
            if b.top_line_style:
                top.setdefault(col_name(c), []).append(
                    (r + 1, {"style": LINES.get(b.top_line_style, b.top_line_style),
                             "colour": b.top_colour_index}))
    out["cells"] = cells
    out["bottom_borders"] = {c: runs(v) for c, v in sorted(bottom.items())}
    out["top_borders"] = {c: runs(v) for c, v in sorted(top.items())}
    out["merged"] = [f"{col_name(c0)}{r0 + 1}:{col_name(c1 - 1)}{r1}" for r0, r1, c0, c1 in sh.merged_cells]
    return out


# ---- the BIFF8 records themselves ------------------------------------------------------------

def biff_records(data):
    p = 0
    while p + 4 <= len(data):
        t, n = struct.unpack_from("<HH", data, p)
        yield t, data[p + 4:p + 4 + n]
        p += 4 + n


def biff_string(b, off=0, len_bytes=2):
    """An XLUnicodeString: length (1 or 2 bytes), flags, characters."""
    if len(b) < off + len_bytes:
        return ""
    n = b[off] if len_bytes == 1 else struct.unpack_from("<H", b, off)[0]
    flags = b[off + len_bytes]
    s = b[off + len_bytes + 1:]
    return s[:2 * n].decode("utf-16-le") if flags & 1 else s[:n].decode("latin-1")


def biff_view(path, sheet_name):
    import olefile
    ole = olefile.OleFileIO(path)
    if not ole.exists("Workbook"):
        raise RuntimeError("no Workbook stream (not BIFF8)")
    data = ole.openstream("Workbook").read()
    ole.close()
    sheets, offset = [], None
    for t, b in biff_records(data):
        if t == 0x0085:  # BoundSheet8
            sheets.append((struct.unpack_from("<I", b)[0], biff_string(b, 6, 1)))
        if t == 0x002F:
            return {"encrypted": True, "sheets": [n for _, n in sheets]}
    for pos, name in sheets:
        if name == sheet_name:
            offset = pos
    out = {"sheets": [n for _, n in sheets]}
    if offset is None:
        out["error"] = f"no sheet named {sheet_name}"
        return out
    margins = {0x26: "left", 0x27: "right", 0x28: "top", 0x29: "bottom"}
    out["margins_in"] = {}
    out["vertical_breaks"], out["horizontal_breaks"] = [], []
    for t, b in biff_records(data[offset:]):
        if t in margins:
            out["margins_in"][margins[t]] = struct.unpack("<d", b)[0]
        elif t == 0x00A1:  # Setup
            paper, scale, _start, fit_w, fit_h, flags = struct.unpack_from("<HHHHHH", b)
            hdr, ftr = struct.unpack_from("<dd", b, 16)
            no_pls = bool(flags & 0x04)
            out["setup"] = {"paper": None if no_pls else paper, "scale": None if no_pls else scale,
                            "fit_width": fit_w, "fit_height": fit_h,
                            "order": "over_then_down" if flags & 0x01 else "down_then_over",
                            "orientation": None if no_pls or flags & 0x40
                            else ("portrait" if flags & 0x02 else "landscape"),
                            "header_in": hdr, "footer_in": ftr}
        elif t == 0x0014:
            out["header"] = biff_string(b) if b else ""
        elif t == 0x0015:
            out["footer"] = biff_string(b) if b else ""
        elif t in (0x001A, 0x001B):  # VerticalPageBreaks / HorizontalPageBreaks
            n = struct.unpack_from("<H", b)[0]
            key = "vertical_breaks" if t == 0x001A else "horizontal_breaks"
            out[key] = [struct.unpack_from("<H", b, 2 + 6 * i)[0] for i in range(n)]
        elif t == 0x0083:
            out["hcenter"] = bool(struct.unpack_from("<H", b)[0])
        elif t == 0x0084:
            out["vcenter"] = bool(struct.unpack_from("<H", b)[0])
        elif t == 0x002B:
            out["print_gridlines"] = bool(struct.unpack_from("<H", b)[0])
        elif t == 0x000A:  # EOF of the sheet
            break
    # Breaks as the sheet shows them: a vertical break at column index 5 comes before column F.
    out["vertical_breaks_before"] = [col_name(c) for c in out["vertical_breaks"]]
    out["horizontal_breaks_before"] = [r + 1 for r in out["horizontal_breaks"]]
    return out


# ---- Gnumeric --------------------------------------------------------------------------------

def gnumeric_view(path, tmp, sheet_name):
    g = os.path.join(tmp, "g.gnumeric")
    r = subprocess.run(["ssconvert", "-T", "Gnumeric_XmlIO:sax", path, g], capture_output=True, timeout=300)
    if not os.path.exists(g):
        raise RuntimeError(f"ssconvert wrote nothing: {r.stderr.decode('utf-8', 'replace')[-300:]}")
    raw = open(g, "rb").read()
    root = ET.fromstring(gzip.decompress(raw) if raw[:2] == b"\x1f\x8b" else raw)
    names = [s.find("gnm:Name", NS).text for s in root.iter(f"{{{NS['gnm']}}}Sheet")]
    out = {"sheets": names}
    sheet = next((s for s in root.iter(f"{{{NS['gnm']}}}Sheet") if s.find("gnm:Name", NS).text == sheet_name),
                 None)
    if sheet is None:
        out["error"] = f"no sheet named {sheet_name}"
        return out

    def sizes(tag, info):
        el = sheet.find(f"gnm:{tag}", NS)
        default, table = float(el.get("DefaultSizePts")), {}
        for ci in el.findall(f"gnm:{info}", NS):
            for k in range(int(ci.get("Count", "1"))):
                table[int(ci.get("No")) + k] = (float(ci.get("Unit")), ci.get("HardSize") == "1")
        return default, table

    cdef, cols = sizes("Cols", "ColInfo")
    rdef, rows = sizes("Rows", "RowInfo")
    colw = lambda i: cols.get(i, (cdef, False))[0]
    rowh = lambda i: rows.get(i, (rdef, False))[0]
    out["default_column_pt"], out["default_row_pt"] = cdef, rdef
    out["columns_pt"] = {col_name(c): w for c, (w, _) in sorted(cols.items()) if c < 26}
    out["rows"] = runs([(r + 1, {"height_pt": h, "hard": hard}) for r, (h, hard) in sorted(rows.items())])
    out["cells"] = {f"{col_name(int(c.get('Col')))}{int(c.get('Row')) + 1}": c.text
                    for c in sheet.iter(f"{{{NS['gnm']}}}Cell")}
    # 40 a number, 60 a text (Gnumeric's value types).
    out["value_types"] = {f"{col_name(int(c.get('Col')))}{int(c.get('Row')) + 1}": int(c.get("ValueType", "0"))
                          for c in sheet.iter(f"{{{NS['gnm']}}}Cell")}
    out["merged"] = sorted(m.text for m in sheet.iter(f"{{{NS['gnm']}}}Merge"))
    # The look of every cell of A1:Z200 that differs from a plain cell: alignment, wrap, shrink,
    # rotation and its bottom border (line style by the XF's codes, see LINES).
    gnm_lines = {0: "none", 1: "thin", 2: "medium", 3: "dashed", 4: "dotted", 5: "thick", 6: "double",
                 7: "hair", 8: "medium_dashed", 9: "dash_dot", 10: "medium_dash_dot", 11: "dash_dot_dot",
                 12: "medium_dash_dot_dot", 13: "slanted_dash_dot"}
    styles = {}
    for region in sheet.iter(f"{{{NS['gnm']}}}StyleRegion"):
        st = region.find("gnm:Style", NS)
        look = {"halign": st.get("HAlign", "").replace("GNM_HALIGN_", "").lower(),
                "valign": st.get("VAlign", "").replace("GNM_VALIGN_", "").lower(),
                "wrap": st.get("WrapText") == "1", "shrink": st.get("ShrinkToFit") == "1",
                "rotation": int(st.get("Rotation", "0"))}
        bottom = st.find("gnm:StyleBorder/gnm:Bottom", NS)
        look["bottom"] = gnm_lines.get(int(bottom.get("Style")), "other") if bottom is not None else "none"
        plain = look == {"halign": "general", "valign": "bottom", "wrap": False, "shrink": False, "rotation": 0,
                         "bottom": "none"}
        if plain:
            continue
        c0, r0 = int(region.get("startCol")), int(region.get("startRow"))
        c1, r1 = min(int(region.get("endCol")), 25), min(int(region.get("endRow")), 199)
        for r in range(r0, r1 + 1):
            for c in range(c0, c1 + 1):
                styles[f"{col_name(c)}{r + 1}"] = look
    out["styles"] = styles

    def span(size, a, b, fa, fb):
        if a == b:
            return (fb - fa) * size(a)
        return (1 - fa) * size(a) + sum(size(k) for k in range(a + 1, b)) + fb * size(b)

    # Gnumeric draws columns and rows a whole number of pixels wide at 96 dpi; a picture's size is
    # its anchor fractions over those pixels.
    whole_px = lambda size: (lambda i: round(size(i) * 4 / 3) * 0.75)
    pictures = []
    for obj in sheet.iter(f"{{{NS['gnm']}}}SheetObjectImage"):
        if obj.get("ObjectBound") is None:
            # Placed on the sheet, not in cells (absolute): its offsets are its top-left corner from the
            # sheet's and its width and height, in points, as for a one-cell anchor.
            o = [float(v) for v in obj.get("ObjectOffset").split()]
            pictures.append({"anchor": None, "bound": None, "mode": obj.get("AnchorMode"), "offsets": o,
                             "width_pt": round(o[2], 3), "height_pt": round(o[3], 3)})
            continue
        bound = obj.get("ObjectBound").split(":")
        (c0, r0), (c1, r1) = parse_ref(bound[0]), parse_ref(bound[-1])
        o = [float(v) for v in obj.get("ObjectOffset").split()]
        if "ONE_CELL" in (obj.get("AnchorMode") or "") or "ABSOLUTE" in (obj.get("AnchorMode") or ""):
            w = we = o[2]
            h = he = o[3]
        else:
            w, h = span(whole_px(colw), c0, c1, o[0], o[2]), span(whole_px(rowh), r0, r1, o[1], o[3])
            we, he = span(colw, c0, c1, o[0], o[2]), span(rowh, r0, r1, o[1], o[3])
        # The top-left corner lies in cell (c0, r0) at fractions o[0], o[1] of its width and height;
        # Gnumeric may give the end of the cell before (fraction 1): the anchor is the next cell.
        ac, ar = c0, r0
        if o[0] >= 1 - 1e-9:
            ac += 1
        if o[1] >= 1 - 1e-9:
            ar += 1
        pictures.append({"anchor": f"{col_name(ac)}{ar + 1}", "bound": obj.get("ObjectBound"),
                         "mode": obj.get("AnchorMode"), "offsets": o,
                         "width_pt": round(w, 3), "height_pt": round(h, 3),
                         "width_pt_exact": round(we, 3), "height_pt_exact": round(he, 3)})
    out["pictures"] = pictures
    # Every named object (pictures, boxes, text boxes) as Gnumeric places it: its box from the sheet's
    # top left, points, over the whole-pixel columns and rows.
    px_col, px_row = whole_px(colw), whole_px(rowh)
    start = lambda size, i: sum(size(k) for k in range(i))
    objects = []
    for obj in sheet.iter():
        name, offsets = obj.get("Name"), obj.get("ObjectOffset")
        if not name or not offsets:
            continue
        o = [float(v) for v in offsets.split()]
        mode = obj.get("AnchorMode") or ""
        if "ABSOLUTE" in mode:  # its corner from the sheet's, then its width and height
            box = o
        else:
            bound = obj.get("ObjectBound").split(":")
            (c0, r0), (c1, r1) = parse_ref(bound[0]), parse_ref(bound[-1])
            x, y = start(px_col, c0) + o[0] * px_col(c0), start(px_row, r0) + o[1] * px_row(r0)
            if "ONE_CELL" in mode:  # its corner in its cell, then its width and height
                box = [x, y, o[2], o[3]]
            else:
                box = [x, y, start(px_col, c1) + o[2] * px_col(c1) - x, start(px_row, r1) + o[3] * px_row(r1) - y]
        objects.append({"name": name, "mode": mode, "x_pt": box[0], "y_pt": box[1], "width_pt": box[2],
                        "height_pt": box[3]})
    out["objects"] = objects
    pi = sheet.find("gnm:PrintInformation", NS)
    if pi is not None:
        p = {}
        m = pi.find("gnm:Margins", NS)
        if m is not None:
            p["margins_pt"] = {el.tag.split("}")[1]: float(el.get("Points")) for el in m}
        for tag in ("order", "orientation", "paper"):
            el = pi.find(f"gnm:{tag}", NS)
            p[tag] = el.text if el is not None else None
        for tag in ("Header", "Footer"):
            el = pi.find(f"gnm:{tag}", NS)
            p[tag.lower()] = dict(el.attrib) if el is not None else None
        vb = pi.find("gnm:vPageBreaks", NS)
        p["vertical_breaks_before"] = [col_name(int(b.get("pos"))) for b in vb] if vb is not None else []
        hb = pi.find("gnm:hPageBreaks", NS)
        p["horizontal_breaks_before"] = [int(b.get("pos")) + 1 for b in hb] if hb is not None else []
        out["print"] = p
    return out


# ---- LibreOffice (through its Office Open XML export) ----------------------------------------

def libreoffice_view(path, tmp, sheet_name):
    x = soffice_convert(path, "xlsx", tmp)
    z = zipfile.ZipFile(x)
    wb = ET.fromstring(z.read("xl/workbook.xml"))
    rels = {r.get("Id"): r.get("Target") for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))}
    sheets = [(s.get("name"), rels[s.get(f"{{{NS['r']}}}id")]) for s in wb.find("m:sheets", NS)]
    out = {"sheets": [n for n, _ in sheets]}
    target = next((t for n, t in sheets if n == sheet_name), None)
    if target is None:
        out["error"] = f"no sheet named {sheet_name}"
        return out
    sheet_part = "xl/" + target.lstrip("/").removeprefix("xl/")
    sheet = ET.fromstring(z.read(sheet_part))
    shared = []
    if "xl/sharedStrings.xml" in z.namelist():
        for si in ET.fromstring(z.read("xl/sharedStrings.xml")):
            shared.append("".join(t.text or "" for t in si.iter(f"{{{NS['m']}}}t")))
    styles = ET.fromstring(z.read("xl/styles.xml"))
    borders = []
    for b in styles.find("m:borders", NS):
        d = {}
        for edge in ("top", "bottom"):
            el = b.find(f"m:{edge}", NS)
            style = el.get("style") if el is not None else None
            colour = el.find("m:color", NS) if el is not None else None
            d[edge] = {"style": style, "colour": dict(colour.attrib) if colour is not None else None} if style else None
        borders.append(d)
    xfs = []
    for xf in styles.find("m:cellXfs", NS):
        al = xf.find("m:alignment", NS)
        a = dict(al.attrib) if al is not None else {}
        xfs.append({"halign": a.get("horizontal", "general"), "valign": a.get("vertical", "bottom"),
                    "wrap": a.get("wrapText") in ("1", "true"), "rotation": int(a.get("textRotation", 0)),
                    "indent": int(a.get("indent", 0)), "shrink": a.get("shrinkToFit") in ("1", "true"),
                    "border": borders[int(xf.get("borderId", 0))]})
    fmt = sheet.find("m:sheetFormatPr", NS)
    out["sheet_format"] = dict(fmt.attrib) if fmt is not None else None
    out["columns"] = []
    cols = sheet.find("m:cols", NS)
    for c in (cols if cols is not None else []):
        lo, hi = int(c.get("min")), int(c.get("max"))
        out["columns"].append({"columns": f"{col_name(lo - 1)}:{col_name(hi - 1)}" if hi < 257 else
                               f"{col_name(lo - 1)}:", "width": float(c.get("width")),
                               "custom": c.get("customWidth") in ("1", "true")})
    rows, cells, bottom = [], {}, {}
    for row in sheet.find("m:sheetData", NS):
        r = int(row.get("r"))
        if row.get("ht") is not None:
            rows.append((r, {"height_pt": float(row.get("ht")),
                             "custom": row.get("customHeight") in ("1", "true")}))
        for c in row.findall("m:c", NS):
            xf = xfs[int(c.get("s", 0))]
            v = c.find("m:v", NS)
            text = None
            if c.get("t") == "s" and v is not None:
                text = shared[int(v.text)]
            elif c.get("t") == "inlineStr":
                text = "".join(t.text or "" for t in c.iter(f"{{{NS['m']}}}t"))
            elif v is not None:
                text = v.text
            if text is not None:
                cells[c.get("r")] = {k: xf[k] for k in ("halign", "valign", "wrap", "rotation", "indent", "shrink")}
                cells[c.get("r")]["text"] = text
            if xf["border"]["bottom"]:
                col = re.match(r"[A-Z]+", c.get("r")).group(0)
                bottom.setdefault(col, []).append((r, xf["border"]["bottom"]))
    out["rows"] = runs(rows)
    out["cells"] = cells
    out["bottom_borders"] = {c: runs(v) for c, v in sorted(bottom.items())}
    mc = sheet.find("m:mergeCells", NS)
    out["merged"] = [m.get("ref") for m in mc] if mc is not None else []
    for tag, key in (("pageMargins", "margins_in"), ("pageSetup", "page_setup"), ("printOptions", "print_options")):
        el = sheet.find(f"m:{tag}", NS)
        out[key] = {k: (float(v) if tag == "pageMargins" else v) for k, v in el.attrib.items()} \
            if el is not None else None
    hf = sheet.find("m:headerFooter", NS)
    out["header_footer"] = {el.tag.split("}")[1]: el.text for el in hf} if hf is not None else {}
    for tag, key in (("colBreaks", "column_breaks_before"), ("rowBreaks", "row_breaks_after")):
        el = sheet.find(f"m:{tag}", NS)
        items = [(int(b.get("id")), b.get("man") in ("1", "true")) for b in el] if el is not None else []
        out[key] = [{"at": col_name(i) if tag == "colBreaks" else i, "manual": man} for i, man in items]
    out["page_order"] = (out["page_setup"] or {}).get("pageOrder", "downThenOver")
    # Pictures: the sheet's drawing part, its anchors.
    pictures = []
    srels_name = os.path.dirname(sheet_part) + "/_rels/" + os.path.basename(sheet_part) + ".rels"
    if srels_name in z.namelist():
        for rel in ET.fromstring(z.read(srels_name)):
            if not rel.get("Type", "").endswith("/drawing"):
                continue
            dpath = os.path.normpath(os.path.join(os.path.dirname(sheet_part), rel.get("Target")))
            for anc in ET.fromstring(z.read(dpath)):
                pic = anc.find("xdr:pic", NS)
                if pic is None:
                    continue
                fr = anc.find("xdr:from", NS)
                ext = pic.find("xdr:spPr/a:xfrm/a:ext", NS)
                col, row = int(fr.find("xdr:col", NS).text), int(fr.find("xdr:row", NS).text)
                pictures.append({"anchor": f"{col_name(col)}{row + 1}",
                                 "offset_pt": [int(fr.find("xdr:colOff", NS).text) / EMU_PER_PT,
                                               int(fr.find("xdr:rowOff", NS).text) / EMU_PER_PT],
                                 "width_pt": int(ext.get("cx")) / EMU_PER_PT,
                                 "height_pt": int(ext.get("cy")) / EMU_PER_PT,
                                 "anchor_kind": anc.tag.split("}")[1]})
    out["pictures"] = pictures
    return out


# ---- LibreOffice's PDF -----------------------------------------------------------------------

def _mul(a, b):
    """The product of two PDF matrices [a b c d e f]: a first, then b."""
    return [a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
            a[2] * b[1] + a[3] * b[3], a[4] * b[0] + a[5] * b[2] + b[4], a[4] * b[1] + a[5] * b[3] + b[5]]


def _box(m, x0, y0, x1, y1):
    pts = [(x * m[0] + y * m[2] + m[4], x * m[1] + y * m[3] + m[5]) for x, y in ((x0, y0), (x1, y0), (x0, y1), (x1, y1))]
    return [min(p[0] for p in pts), min(p[1] for p in pts), max(p[0] for p in pts), max(p[1] for p in pts)]


def _cut(a, b):
    return [max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3])]


def pdf_images(pdf):
    """Per page, every image drawn: its box and the part of it left visible by the clip, in points from
    the page's top left (pypdf reads the content streams, forms included)."""
    from pypdf import PdfReader
    from pypdf.generic import ContentStream
    reader = PdfReader(pdf)
    pages = []
    for page in reader.pages:
        height = float(page.mediabox.height)
        found = []

        def walk(content, resources, ctm, clip, depth=0):
            if hasattr(resources, "get_object"):
                resources = resources.get_object()
            xobjects = resources.get("/XObject", {}) if resources else {}
            if hasattr(xobjects, "get_object"):
                xobjects = xobjects.get_object()
            stack, path = [], None
            stream = content if isinstance(content, ContentStream) else ContentStream(content, reader)
            for operands, op in stream.operations:
                if op == b"q":
                    stack.append((ctm, clip))
                elif op == b"Q" and stack:
                    ctm, clip = stack.pop()
                elif op == b"cm":
                    ctm = _mul([float(v) for v in operands], ctm)
                elif op == b"re":
                    x, y, w, h = (float(v) for v in operands)
                    path = _box(ctm, x, y, x + w, y + h)
                elif op in (b"W", b"W*") and path:
                    clip = _cut(clip, path)
                elif op == b"n":
                    path = None
                elif op == b"Do":
                    xo = xobjects[operands[0]].get_object()
                    if xo.get("/Subtype") == "/Image":
                        box = _box(ctm, 0, 0, 1, 1)
                        seen = _cut(box, clip)
                        found.append({"x_pt": round(box[0], 2), "y_pt": round(height - box[3], 2),
                                      "width_pt": round(box[2] - box[0], 2), "height_pt": round(box[3] - box[1], 2),
                                      "visible_height_pt": round(max(0.0, seen[3] - seen[1]), 2),
                                      "visible_width_pt": round(max(0.0, seen[2] - seen[0]), 2)})
                    elif xo.get("/Subtype") == "/Form" and depth < 8:
                        m = [float(v) for v in xo.get("/Matrix", [1, 0, 0, 1, 0, 0])]
                        walk(xo, xo.get("/Resources", resources), _mul(m, ctm), clip, depth + 1)

        big = 1e9
        if page.get_contents() is not None:
            walk(page.get_contents(), page.get("/Resources"), [1, 0, 0, 1, 0, 0], [-big, -big, big, big])
        pages.append(found)
    return pages


def pdf_view(path, tmp):
    pdf_dir = os.path.join(tmp, "pdf")
    os.makedirs(pdf_dir, exist_ok=True)
    pdf = soffice_convert(path, "pdf", pdf_dir)
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True, timeout=60).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
    size = re.search(r"^Page size:\s+([\d.]+) x ([\d.]+) pts", info, re.M)
    out = {"pages": pages, "page_size_pt": [float(size.group(1)), float(size.group(2))] if size else None,
           "per_page": []}
    bbox = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True, check=True,
                          timeout=120).stdout
    root = ET.fromstring(re.sub(r"<!DOCTYPE[^>]*>", "", bbox).replace('xmlns="http://www.w3.org/1999/xhtml"', ""))
    page_els = list(root.iter("page"))
    for i in range(pages):
        text = subprocess.run(["pdftotext", "-layout", "-f", str(i + 1), "-l", str(i + 1), pdf, "-"],
                              capture_output=True, text=True, check=True, timeout=60).stdout
        labels = []
        if i < len(page_els):
            for w in page_els[i].iter("word"):
                if LABEL.fullmatch(w.text or ""):
                    labels.append({"text": w.text, "x_pt": float(w.get("xMin")), "y_pt": float(w.get("yMin"))})
        out["per_page"].append({"text": text, "labels": labels})
    for i, images in enumerate(pdf_images(pdf)):
        if i < len(out["per_page"]):
            out["per_page"][i]["images"] = images
    return out


# ---- main ------------------------------------------------------------------------------------

def read_workbook(path, sheet="Sheet1", gnumeric=True, libreoffice=True, pdf=False):
    out = {"file": os.path.abspath(path), "size": os.path.getsize(path), "container": container(path)}
    out["xlrd"] = guarded(xlrd_view, path, sheet)
    out["olefile"] = guarded(olefile_view, path)
    out["biff"] = guarded(biff_view, path, sheet)
    tmp = tempfile.mkdtemp(prefix="read-workbook-")
    try:
        if gnumeric:
            out["gnumeric"] = guarded(gnumeric_view, path, tmp, sheet)
        if libreoffice:
            out["libreoffice"] = guarded(libreoffice_view, path, tmp, sheet)
        if pdf:
            out["pdf"] = guarded(pdf_view, path, tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    return out


def lookup(data, dotted):
    for part in dotted.split("."):
        if isinstance(data, list):
            data = data[int(part)]
        else:
            data = data[part]
    return data


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("file")
    ap.add_argument("--sheet", default="Sheet1")
    ap.add_argument("--no-gnumeric", action="store_true", help="skip Gnumeric (ssconvert)")
    ap.add_argument("--no-libreoffice", action="store_true", help="skip LibreOffice (slow: about 2 s)")
    ap.add_argument("--pdf", action="store_true", help="also print with LibreOffice to PDF (about 2 s)")
    ap.add_argument("--get", metavar="KEY.PATH", help="print only this value")
    a = ap.parse_args()
    if not os.path.isfile(a.file):
        print(f"read_workbook.py: no such file: {a.file}", file=sys.stderr)
        return 2
    data = read_workbook(a.file, a.sheet, not a.no_gnumeric, not a.no_libreoffice, a.pdf)
    if a.get:
        try:
            value = lookup(data, a.get)
        except (KeyError, IndexError, ValueError, TypeError):
            print(f"read_workbook.py: no value at {a.get}", file=sys.stderr)
            return 1
        print(value if isinstance(value, str) else json.dumps(value, ensure_ascii=False))
        return 0
    json.dump(data, sys.stdout, ensure_ascii=False, indent=1)
    print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
