#!/usr/bin/python3
"""End-to-end tests: run the batch command on a fresh program folder and check the workbook it writes
with independent readers (xlrd, olefile, Gnumeric, LibreOffice and LibreOffice's PDF), through
tests/tools/read_workbook.py.

    tests/e2e/e2e.py --batch BUILD/tavolen-batch SCENARIO

Scenarios:
  template          the shipped list.dat and Ostrel.ini as the readers see them, and the page arithmetic
  checker           read_workbook.py itself on the fixtures
  worked-example    H 5, W 6.5, C 4, G 1, P 2, k 3, seven photographs, the shipped template
  shipped-settings  the shipped Ostrel.ini and list.dat, fourteen photographs: one group per A4 page
  other-templates   templates saved by LibreOffice and by Gnumeric (two sheets each) as list.dat
  bad-templates     every broken template fixture: one error message, the copy left as it was
  run-edges         file-name rules, a folder without its separator, an existing file replaced, gaps
                    too small for the first page label

Exit status: 0 passed, 1 failed (every mismatch is listed), 77 skipped (no batch command built;
template and checker need none).
"""
import filecmp
import math
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tools"))
import read_workbook  # noqa: E402
from e2e_support import (BATCH_TIMEOUT, PICTURE_CHECKER, SHIPPED_SETTINGS, SOURCE, TEMPLATE,  # noqa: E402
                         TEMPLATES, Program, ini_text, main, read)

FIXTURES = os.path.join(SOURCE, "tests", "data", "xls")
PHOTOS = os.path.join(SOURCE, "tests", "data", "e2e", "photos")
# Copies of photographs of the shared set (three cut down to 480x304 to keep the repository small).
SET_PHOTOS = os.path.join(SOURCE, "tests", "data", "e2e_robust", "photos")
WORKED_EXAMPLE_PHOTOS = ["ColorfulCups_crop480x304.jpg", "video-001.cmyk.jpg", "tower_grayscale.jpg",
                         "has-lens-info.jpg", "IMG_0001.JPG", "現場写真01_crop400x304.jpg", "Dune_crop480x304.jpg"]

TITLE = "工事写真帳 ①"
SUBTITLE = "配筋検査～第2工区"
COMMENT = "晴れ、気温 12.5℃。撮影：山田"


# ---- what the layout must produce, computed here from the settings alone ------------------------

class Layout:
    """The sheet that a run must build for settings and n photographs."""

    def __init__(self, H, W, C, G, P, k, n):
        self.H, self.W, self.C, self.G, self.P, self.k, self.n = H, W, C, G, P, k, n
        self.picture_col = math.floor(W * 4.78) + 1
        self.comment_col = math.floor(C * 4.78) + 1
        self.R = round(H * 28.25 / 18) + 1  # Python rounds halves to even
        self.N = (2 * n // k + 1) * k * self.R
        self.pic_h = math.floor(H * 28.25)
        self.pic_w = math.floor(W * 28.25)
        self.labels, self.anchors, self.ruled = {}, [], set()
        for i in range(n):
            q, j, g = i // (2 * k), i % k, i // k
            left = g % 2 == 0
            a = (q + 1) * P + (q * k + j) * self.R + G
            if j == 0:
                self.labels[f"{'D' if left else 'I'}{a - 1}"] = f"Ｎｏ．{g + 1}"
            self.anchors.append(f"{'B' if left else 'G'}{a}")
            for r in range(a, a + self.R - G):
                self.ruled.add(r)
        self.bands = math.ceil(n / (2 * k))

    def widths(self):
        w = {c: 2 for c in "ACEFHJ"}
        w.update({"B": self.picture_col, "G": self.picture_col, "D": self.comment_col, "I": self.comment_col})
        return w


def stored_width(width, mdw=8):
    """The stored ColInfo width of a column `width` characters wide (digits of mdw pixels)."""
    padding = 2 * max(math.ceil(mdw / 4), 2) + 1
    return math.trunc((width * mdw + padding) / mdw * 256)


def expand(run_list):
    """read_workbook's row runs -> {row: run}."""
    out = {}
    for r in run_list:
        for row in range(r["first"], r["last"] + 1):
            out[row] = r
    return out



# ---- running the batch ----------------------------------------------------------------------------

class Run(Program):
    """A program folder with the shipped settings unless `ini` is given. Calling it runs the batch
    command with the worked example's boxes; the run's returncode, message, stderr and describe()
    are then the Run's own."""

    def __init__(self, batch, work, template=None, ini=None):
        super().__init__(batch, work, template=template or TEMPLATE, ini=read(SHIPPED_SETTINGS) if ini is None else ini)
        self.out_dir = self.out

    def __call__(self, name, photos, title=TITLE, subtitle=SUBTITLE, comment=COMMENT, folder=None):
        self.last = self.run(photos, name=name, path=folder, title=title, subtitle=subtitle, comment=comment)
        return self

    def __getattr__(self, name):
        last = self.__dict__.get("last")
        if last is None:
            raise AttributeError(name)
        return getattr(last, name)


def photos(n):
    names = sorted(os.listdir(PHOTOS))
    return [os.path.join(PHOTOS, names[i % len(names)]) for i in range(n)]


# ---- the checks --------------------------------------------------------------------------------

def check_sheet(f, view, lay, template_pages, mdw=8, exact_widths=True, lo_width_tol=0.07,
                gnumeric_width_tol=0.0):
    """Everything the readers must agree on for a finished run."""
    f.equal(view["container"], "cfb", "container")
    x = view["xlrd"]
    if not f.check("error" not in x, f"xlrd: {x.get('error')}"):
        return
    f.equal(x["biff_version"], 80, "xlrd BIFF version")
    # Column widths.
    for col, w in lay.widths().items():
        ci = x["columns"].get(col)
        if not f.check(ci is not None, f"xlrd: no width for column {col}"):
            continue
        if exact_widths:
            f.equal(ci["stored"], stored_width(w, mdw), f"xlrd column {col} stored width ({w} characters)")
        else:
            f.check(w < ci["width"] < w + 1.5, f"xlrd column {col}: {ci['width']} characters for {w}")
    # Row heights: 1..N at 18 pt, custom; nothing else at 18 pt by accident beyond N.
    rows = expand(x["rows"])
    bad = [r for r in range(1, lay.N + 1) if r not in rows or rows[r]["height_twips"] != 360 or not rows[r]["custom"]]
    f.check(not bad, f"xlrd: rows not 18 pt custom among 1..{lay.N}: {bad[:10]}{'...' if len(bad) > 10 else ''}")
    beyond = [r for r, v in rows.items() if r > lay.N and v["height_twips"] == 360]
    f.check(not beyond, f"xlrd: rows beyond {lay.N} at 18 pt: {beyond[:10]}")
    # Texts: the labels and nothing else, right/bottom, no wrap, no rotation, indent or shrink.
    texts = {ref: c["text"] for ref, c in x["cells"].items()}
    f.equal(texts, lay.labels, "xlrd texts of Sheet1")
    for ref in lay.labels:
        c = x["cells"].get(ref)
        if c:
            got = (c["halign"], c["valign"], c["wrap"], c["rotation"], c["indent"], c["shrink"])
            f.equal(got, ("right", "bottom", False, 0, 0, False), f"xlrd format of {ref}")
    f.equal(x["merged"], [], "xlrd merged cells")
    # Borders: hair, automatic colour, below every ruled row of D and I, nowhere else.
    for col in "DI":
        got = {r: (v["style"], v["colour"]) for r, v in expand(x["bottom_borders"].get(col, [])).items()}
        f.equal(sorted(got), sorted(lay.ruled), f"xlrd rows ruled below in column {col}")
        styles = set(got.values())
        f.equal(styles, {("hair", 64)} if got else set(), f"xlrd bottom border style/colour in {col}")
    others = sorted(c for c in x["bottom_borders"] if c not in "DI")
    f.equal(others, [], "xlrd columns with bottom borders besides D and I")
    # Properties.
    o = view["olefile"]
    if f.check("error" not in o, f"olefile: {o.get('error')}"):
        f.equal((o["title"], o["subject"], o["comments"]), (TITLE, SUBTITLE, COMMENT), "olefile title/subject/comments")
    # The sheet's page setup as stored: the template's, with the order over, then down.
    b = view["biff"]
    if f.check("error" not in b and not b.get("encrypted"), f"biff: {b}"):
        f.equal(b["setup"]["order"], "over_then_down", "page order")
        for key in ("margins_in", "header", "footer", "vertical_breaks_before", "hcenter"):
            f.equal(b.get(key), template_pages.get(key), f"page setup {key} kept from the template")
        for key in ("paper", "scale", "orientation", "header_in", "footer_in"):
            f.equal(b["setup"].get(key), template_pages["setup"].get(key), f"page setup {key} kept")
    check_gnumeric(f, view.get("gnumeric"), lay, gnumeric_width_tol)
    check_libreoffice(f, view.get("libreoffice"), lay, template_pages, lo_width_tol)


def cell_order(ref):
    col, row = read_workbook.parse_ref(ref)
    return row, col


def check_pictures(f, reader, pics, lay, width_tol, width_abs=0.0):
    # Readers list pictures in an order of their own; the pictures do not overlap, so compare by place.
    pics = sorted(pics, key=lambda p: cell_order(p["anchor"]))
    anchors = sorted(lay.anchors, key=cell_order)
    f.equal([p["anchor"] for p in pics], anchors, f"{reader} picture anchors")
    for p, anchor in zip(pics, anchors):
        f.near(p["height_pt"], lay.pic_h, 0.5, f"{reader} height of the picture at {anchor}")
        f.near(p["width_pt"], lay.pic_w, max(lay.pic_w * width_tol, width_abs),
               f"{reader} width of the picture at {anchor}")


def check_gnumeric(f, g, lay, gnumeric_width_tol=0.0):
    if g is None or not f.check("error" not in g, f"gnumeric: {g and g.get('error')}"):
        return
    rows = expand(g["rows"])
    bad = [r for r in range(1, lay.N + 1) if abs(rows.get(r, {"height_pt": g["default_row_pt"]})["height_pt"] - 18) > 0.01]
    f.check(not bad, f"gnumeric: rows not 18 pt: {bad[:10]}")
    f.equal(g["cells"], lay.labels, "gnumeric texts")
    # Gnumeric takes 0.7 px a digit per point of the default font's size; at the template's 11.4 pt that
    # is the model's 8 px, so every picture keeps its size to half a point.
    check_pictures(f, "gnumeric", g["pictures"], lay, gnumeric_width_tol, 0.5)
    f.equal(g["print"]["order"], "r_then_d", "gnumeric page order")
    f.equal(g["print"]["vertical_breaks_before"], ["F"], "gnumeric manual break")


def check_libreoffice(f, lo, lay, template_pages, width_tol):
    if lo is None or not f.check("error" not in lo, f"libreoffice: {lo and lo.get('error')}"):
        return
    rows = expand(lo["rows"])
    bad = [r for r in range(1, lay.N + 1) if r not in rows or rows[r]["height_pt"] != 18 or not rows[r]["custom"]]
    f.check(not bad, f"libreoffice: rows not 18 pt custom: {bad[:10]}")
    f.equal({ref: c["text"] for ref, c in lo["cells"].items()}, lay.labels, "libreoffice texts")
    for ref in lay.labels:
        c = lo["cells"].get(ref)
        if c:
            f.equal((c["halign"], c["valign"], c["wrap"]), ("right", "bottom", False), f"libreoffice format of {ref}")
    for col in "DI":
        got = expand(lo["bottom_borders"].get(col, []))
        f.equal(sorted(got), sorted(lay.ruled), f"libreoffice rows ruled below in {col}")
        f.equal({v["style"] for v in got.values()}, {"hair"} if got else set(), f"libreoffice border style in {col}")
    # LibreOffice measures the default font itself (Noto Sans CJK JP 11.4 pt: 5.9 % wider).
    check_pictures(f, "libreoffice", lo["pictures"], lay, width_tol)
    f.equal(lo["page_order"], "overThenDown", "libreoffice page order")
    f.equal([b["at"] for b in lo["column_breaks_before"] if b["manual"]], ["F"], "libreoffice manual break")
    f.equal(lo["header_footer"], template_pages["lo_header_footer"], "libreoffice header and footer")
    f.equal((lo["page_setup"] or {}).get("paperSize"), "9", "libreoffice paper A4")
    f.equal((lo["page_setup"] or {}).get("orientation"), "portrait", "libreoffice orientation")


def check_pdf(f, pdf, expected_pages, file_name):
    """expected_pages: one list of labels per page."""
    if not f.check("error" not in pdf, f"pdf: {pdf.get('error')}"):
        return
    f.equal(pdf["pages"], len(expected_pages), "pdf page count")
    f.near(pdf["page_size_pt"][0], 595.3, 1, "pdf page width (A4)")
    f.near(pdf["page_size_pt"][1], 841.9, 1, "pdf page height (A4)")
    for i, (page, want) in enumerate(zip(pdf["per_page"], expected_pages)):
        f.equal([lb["text"] for lb in page["labels"]], want, f"pdf labels on page {i + 1}")
        text = "".join(page["text"].split())  # pdftotext drops or adds spaces between glyphs
        f.check(file_name in text, f"pdf page {i + 1}: header without the file name {file_name}")
        f.check(f"{i + 1}/{pdf['pages']}" in text, f"pdf page {i + 1}: footer without '{i + 1} / {pdf['pages']}'")
    return pdf


def template_pages(path):
    """The page setup a template carries, as the checks compare it."""
    v = read_workbook.read_workbook(path, gnumeric=False, libreoffice=True)
    b = v["biff"]
    b["lo_header_footer"] = v["libreoffice"]["header_footer"]
    return b


# ---- scenarios -----------------------------------------------------------------------------------

def worked_example(batch, work, f):
    lay = Layout(5, 6.5, 4, 1, 2, 3, 7)
    # The closed forms above against the published worked example, so the expectations are right.
    assert (lay.picture_col, lay.comment_col, lay.R, lay.N, lay.pic_h, lay.pic_w) == (32, 20, 9, 135, 141, 183)
    assert lay.anchors == ["B3", "B12", "B21", "G3", "G12", "G21", "B32"]
    assert lay.labels == {"D2": "Ｎｏ．1", "I2": "Ｎｏ．2", "D31": "Ｎｏ．3"}
    # Seven different photographs of the shared set (CMYK, grayscale, EXIF-rotated, upper-case and
    # Japanese names among them), so that each picture can be told from the others by its place.
    seven = [os.path.join(SET_PHOTOS, name) for name in WORKED_EXAMPLE_PHOTOS]
    run = Run(batch, work, ini=ini_text(5, 6.5, 4, 1, 2, 3))("例題", seven)
    out = os.path.join(run.out_dir, "例題.xls")
    if not f.check(run.returncode == 0 and run.message == "終了", f"run: {run.describe()}"):
        return
    # One line per photograph; then, while the save prepares and writes them, how many are ready,
    # ending with all seven, the last line (the message "終了" on standard output follows).
    placing = "".join(f"{i}/7\n" for i in range(1, 8))
    saving = run.stderr[len(placing):].split("\n")
    f.check(run.stderr.startswith(placing) and saving[-2:] == ["保存中 7/7", ""]
            and all(re.fullmatch(r"保存中 [0-7]/7", line) for line in saving[:-1]),
            f"progress on standard error: {run.stderr!r}")
    view = read_workbook.read_workbook(out, pdf=True)
    check_sheet(f, view, lay, template_pages(os.path.join(TEMPLATES, "list.dat")))
    # Printed: every group starts a page under its label (a break before row 31), A-E over F-J; the
    # second band's right page holds column I's ruled rows alone.
    check_pdf(f, view["pdf"], [["Ｎｏ．1"], ["Ｎｏ．2"], ["Ｎｏ．3"], []], "例題.xls")
    # Photograph i of the list at anchor i, its own image the right way up as stored, in both readers.
    args = ["/usr/bin/python3", PICTURE_CHECKER, out, "--libreoffice", "--pdf"]
    for path, anchor in zip(seven, lay.anchors):
        args += ["--picture", f"{anchor}:{lay.pic_w}:{lay.pic_h}:jpeg:{path}"]
    r = subprocess.run(args, capture_output=True, timeout=600)
    f.check(r.returncode == 0, "check_pictures.py: " + (r.stdout + r.stderr).decode("utf-8", "replace"))


def shipped_settings(batch, work, f):
    with open(os.path.join(TEMPLATES, "Ostrel.ini"), "rb") as fh:
        raw = fh.read()
    f.check(b"\r\n" in raw and b"\n" not in raw.replace(b"\r\n", b""), "Ostrel.ini: CRLF line ends")
    text = raw.decode("cp932")
    f.equal(text.splitlines()[0], "[Soft]", "Ostrel.ini section")
    values = dict(line.split("=", 1) for line in text.splitlines()[1:] if "=" in line)
    f.equal(sorted(values), sorted(["画像縦", "画像横", "コメント", "画像行", "ページ行", "繰返数", "フォルダ"]), "Ostrel.ini keys")
    f.equal(values.get("フォルダ"), "", "Ostrel.ini フォルダ")
    H, W, C = (float(values[k]) for k in ("画像縦", "画像横", "コメント"))
    G, P, k = (int(values[k]) for k in ("画像行", "ページ行", "繰返数"))
    n = 14  # groups of 3, 3, 3, 3, 2: three bands
    lay = Layout(H, W, C, G, P, k, n)
    run = Run(batch, work)("台帳", photos(n))
    out = os.path.join(run.out_dir, "台帳.xls")
    if not f.check(run.returncode == 0 and run.message == "終了", f"run: {run.describe()}"):
        return
    view = read_workbook.read_workbook(out, pdf=True)
    check_sheet(f, view, lay, template_pages(os.path.join(TEMPLATES, "list.dat")))
    # One group per page, in group order; the third band has no right group, but its left photographs
    # rule column I too, so its right page prints with the ruled lines alone.
    groups = math.ceil(n / k)
    pages = [[f"Ｎｏ．{g + 1}"] if g < groups else [] for g in range(2 * lay.bands)]
    pdf = check_pdf(f, view["pdf"], pages, "台帳.xls")
    if pdf and pdf["pages"] == len(pages):
        # Every label at the same height on its page: a page one row longer or shorter than a band
        # would move the labels down or up from page to page.
        ys = [p["labels"][0]["y_pt"] for p in pdf["per_page"] if p["labels"]]
        f.check(max(ys) - min(ys) < 1, f"pdf: labels at different heights on their pages: {ys}")
        f.check(ys[0] < 56.7 + 18, f"pdf: first label not in the first row below the top margin: y {ys[0]}")


def other_templates(batch, work, f):
    lay = Layout(5, 6.5, 4, 1, 2, 3, 4)
    # LibreOffice draws both default fonts, ＭＳ Ｐゴシック 11 pt and Gnumeric's own "Sans" 10 pt, with
    # DejaVu Sans here and so the photographs 17 % and 21 % wider than the application's model.
    cases = [("lo-template.xls", ["Sheet1", "メモ"], "メモ", {"A1": "撮影メモ"}, 8, 0.25),
             ("gnumeric-template.xls", ["表紙", "Sheet1"], "表紙", {"A1": "工事写真帳", "A2": "現場名"}, None, 0.25)]
    for i, (name, sheets, other, other_texts, mdw, lo_tol) in enumerate(cases):
        fixture = os.path.join(FIXTURES, name)
        run = Run(batch, os.path.join(work, str(i)), template=fixture, ini=ini_text(5, 6.5, 4, 1, 2, 3))("out", photos(4))
        out = os.path.join(run.out_dir, "out.xls")
        if not f.check(run.returncode == 0 and run.message == "終了", f"{name}: run: {run.describe()}"):
            continue
        view = read_workbook.read_workbook(out)
        f.equal(view["xlrd"].get("sheets"), sheets, f"{name}: sheets kept in order")
        # Their 11-pt and 10-pt default fonts are not at Gnumeric's 8-px size: 3.6 % narrower there.
        check_sheet(f, view, lay, template_pages(fixture), mdw=mdw or 8, exact_widths=mdw is not None,
                    lo_width_tol=lo_tol, gnumeric_width_tol=0.05)
        kept = read_workbook.read_workbook(out, sheet=other, gnumeric=False, libreoffice=False)["xlrd"]
        f.equal({r: c["text"] for r, c in kept.get("cells", {}).items() if c["text"] is not None}, other_texts,
                f"{name}: texts of the sheet {other} kept")


def bad_templates(batch, work, f):
    # An .xlsx package saved under an .xls name is a template like any other (the .xlsx suite runs it).
    names = sorted(n for n in os.listdir(FIXTURES)
                   if n.endswith(".xls") and not n.endswith("-template.xls") and n != "xlsx-renamed.xls")
    f.check(len(names) >= 10, f"bad template fixtures missing: {names}")
    for i, name in enumerate(names):
        fixture = os.path.join(FIXTURES, name)
        try:
            run = Run(batch, os.path.join(work, str(i)), template=fixture)("bad", photos(1))
        except subprocess.TimeoutExpired:
            f.check(False, f"{name}: the run did not end within {BATCH_TIMEOUT} s")
            continue
        out = os.path.join(run.out_dir, "bad.xls")
        if name == "truncated-last-byte.xls" and run.returncode == 0:
            # Every stream lies before the cut: a reader may accept it; then the result must be whole.
            f.equal(read_workbook.read_workbook(out, gnumeric=False, libreoffice=False)["xlrd"].get("sheets"),
                    ["Sheet1", "メモ"], f"{name}: accepted, the result readable")
            continue
        f.check(run.returncode == 1, f"{name}: want exit 1 after an error message: {run.describe()}")
        ok = run.message.startswith("ｴﾗｰNo:") and run.message.count("ｴﾗｰNo:") == 1
        f.check(ok, f"{name}: want one generic error message: {run.describe()}")
        if ok:
            text = run.message
            f.check("\r場所、ｴﾗｰNo、内容を控え連絡下さい。内容:" in text and not text.endswith("内容:"),
                    f"{name}: message without its description: {text!r}")
            # A message about the template names list.dat, never a copy the user did not make.
            f.check("bad.xls" not in text and ".~tv" not in text, f"{name}: the message names a copy: {text!r}")
            if "/" in text:
                f.check("list.dat" in text, f"{name}: the message does not name list.dat: {text!r}")
        f.check(os.listdir(run.out_dir) == [], f"{name}: files left: {os.listdir(run.out_dir)}")


def shipped_values():
    with open(os.path.join(TEMPLATES, "Ostrel.ini"), "rb") as fh:
        text = fh.read().decode("cp932")
    v = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
    return (float(v["画像縦"]), float(v["画像横"]), float(v["コメント"]),
            int(v["画像行"]), int(v["ページ行"]), int(v["繰返数"]))


def px(width, mdw=8):
    return math.trunc(stored_width(width, mdw) / 256 * mdw)


def template(batch, work, f):
    """The shipped template and settings, without a run: what the readers see in list.dat, and the
    page arithmetic that makes one band of photographs exactly one A4 page."""
    path = os.path.join(TEMPLATES, "list.dat")
    v = read_workbook.read_workbook(path, gnumeric=True, libreoffice=True)
    f.equal(v["container"], "cfb", "list.dat container")
    x, b, g, lo = v["xlrd"], v["biff"], v["gnumeric"], v["libreoffice"]
    f.equal(x.get("biff_version"), 80, "list.dat BIFF version")
    f.equal(x.get("sheets"), ["Sheet1"], "list.dat sheets")
    f.equal(x.get("default_font"), {"name": "Noto Sans CJK JP", "height_pt": 11.4}, "list.dat default font")
    f.equal(x.get("cells"), {}, "list.dat cells")
    setup = b.get("setup", {})
    f.equal((setup.get("paper"), setup.get("orientation"), setup.get("scale")), (9, "portrait", 100), "A4 portrait 100 %")
    f.equal(b.get("vertical_breaks_before"), ["F"], "manual break before F")
    f.equal(b.get("horizontal_breaks_before"), [], "no manual row breaks")
    f.check("&F" in b.get("header", ""), f"header without the file name: {b.get('header')!r}")
    f.check("&P" in b.get("footer", "") and "&N" in b.get("footer", ""), f"footer without page numbers: {b.get('footer')!r}")
    f.equal(b.get("print_gridlines"), False, "gridlines not printed")
    m = b.get("margins_in", {})
    for reader, got in (("gnumeric", {k: g["print"]["margins_pt"][k] / 72 for k in ("top", "bottom", "left", "right")}),
                        ("libreoffice", {k: lo["margins_in"][k] for k in ("top", "bottom", "left", "right")})):
        for k in ("top", "bottom", "left", "right"):
            f.near(got[k], m.get(k, 0), 0.002, f"{reader} {k} margin")
    f.equal(g["print"]["vertical_breaks_before"], ["F"], "gnumeric manual break")
    f.equal([c["at"] for c in lo["column_breaks_before"]], ["F"], "libreoffice manual break")
    f.equal(lo["page_setup"].get("paperSize"), "9", "libreoffice A4")
    # The arithmetic of templates/README.md, from the values in the files.
    H, W, C, G, P, k = shipped_values()
    lay = Layout(H, W, C, G, P, k, 1)
    printable_h = 841.89 - 72 * (m["top"] + m["bottom"])
    band = k * lay.R + P
    f.check(band * 18 <= printable_h < (band + 1) * 18,
            f"a band of {band} rows ({band * 18} pt) does not exactly fill the printable height {printable_h:.2f} pt")
    printable_w_px = (595.28 - 72 * (m["left"] + m["right"])) * 4 / 3
    block = 3 * px(2) + px(lay.picture_col) + px(lay.comment_col)
    f.check(block <= printable_w_px, f"A-E is {block} px, wider than the printable {printable_w_px:.1f} px")
    f.check(block * 1.02 <= printable_w_px, f"A-E leaves LibreOffice (1.8 % wider) no room: {block} px")
    f.check(P + G >= 2, "the first label would stand above row 1")
    f.check(lay.R - G >= math.ceil(lay.pic_h / 18), "the ruled rows are shorter than the photograph")
    f.check(lay.pic_w * 4 / 3 <= px(lay.picture_col), "the photograph is wider than its column")
    last_row = P + G + (k - 1) * lay.R + math.ceil(lay.pic_h / 18) - 1  # of the band's last photograph
    f.check(last_row <= band, f"the last photograph of a band ends in row {last_row} of a {band}-row page")


def checker(batch, work, f):
    """read_workbook.py on the fixtures: every reader reports the good templates, and a broken file
    gives an error in each section instead of stopping the checker."""
    v = read_workbook.read_workbook(os.path.join(FIXTURES, "gnumeric-template.xls"), libreoffice=False)
    f.equal(v["xlrd"]["sheets"], ["表紙", "Sheet1"], "gnumeric-template sheets")
    f.equal(v["gnumeric"]["sheets"], ["表紙", "Sheet1"], "gnumeric-template sheets in Gnumeric")
    f.equal(v["biff"]["vertical_breaks_before"], ["F"], "gnumeric-template break")
    f.equal(v["biff"]["setup"]["order"], "down_then_over", "gnumeric-template order")
    cover = read_workbook.read_workbook(os.path.join(FIXTURES, "gnumeric-template.xls"), sheet="表紙",
                                        libreoffice=False)
    f.equal({r: c["text"] if c["text"] is not None else c["number"] for r, c in cover["xlrd"]["cells"].items()},
            {"A1": "工事写真帳", "A2": "現場名", "B2": 42.0}, "xlrd cells of 表紙")
    f.equal(cover["gnumeric"]["cells"], {"A1": "工事写真帳", "A2": "現場名", "B2": "42"}, "gnumeric cells of 表紙")
    v = read_workbook.read_workbook(os.path.join(FIXTURES, "lo-template.xls"), libreoffice=False)
    f.equal(v["xlrd"]["default_font"], {"name": "ＭＳ Ｐゴシック", "height_pt": 11.0}, "lo-template font")
    f.equal(v["biff"]["header"], "&C&10&F", "lo-template header")
    f.equal(v["biff"]["hcenter"], True, "lo-template centred")
    enc = read_workbook.read_workbook(os.path.join(FIXTURES, "encrypted.xls"), gnumeric=False, libreoffice=False)
    f.equal(enc["biff"].get("encrypted"), True, "encrypted.xls seen as encrypted")
    f.check("error" in enc["xlrd"], "xlrd reads encrypted.xls")
    b5 = read_workbook.read_workbook(os.path.join(FIXTURES, "biff5.xls"), gnumeric=False, libreoffice=False)
    f.equal(b5["xlrd"].get("biff_version"), 50, "biff5.xls seen as BIFF5")
    f.check("error" in b5["biff"], "biff5.xls: the BIFF8 reader gives no error")
    for name in ("empty.xls", "text.xls", "truncated-in-header.xls", "truncated-two-sectors.xls",
                 "xlsx-renamed.xls", "no-sheet1.xls"):
        v = read_workbook.read_workbook(os.path.join(FIXTURES, name), libreoffice=False)
        for reader in ("xlrd", "biff"):
            f.check("error" in v[reader], f"{name}: {reader} gives no error: {v[reader]}")
    f.equal(read_workbook.container(os.path.join(FIXTURES, "xlsx-renamed.xls")), "zip", "xlsx-renamed container")
    f.equal(read_workbook.container(os.path.join(FIXTURES, "text.xls")), "unknown", "text container")
    # The command line: --get prints one value, exit 1 for a missing path.
    tool = os.path.join(SOURCE, "tests", "tools", "read_workbook.py")
    p = subprocess.run(["/usr/bin/python3", tool, os.path.join(FIXTURES, "lo-template.xls"), "--no-gnumeric",
                        "--no-libreoffice", "--get", "xlrd.default_font.name"], capture_output=True, text=True)
    f.equal((p.returncode, p.stdout), (0, "ＭＳ Ｐゴシック\n"), "--get a value")
    p = subprocess.run(["/usr/bin/python3", tool, os.path.join(FIXTURES, "lo-template.xls"), "--no-gnumeric",
                        "--no-libreoffice", "--get", "xlrd.nothing"], capture_output=True, text=True)
    f.equal(p.returncode, 1, "--get a missing value")


def run_edges(batch, work, f):
    """The run's name rules and edge cases on the real engine: every file where its name says, each a
    finished workbook with its picture; an existing file replaced; gaps too small for the first label."""
    lay = Layout(5, 6.5, 4, 1, 2, 3, 1)
    template = os.path.join(TEMPLATES, "list.dat")
    run = Run(batch, os.path.join(work, "names"), ini=ini_text(5, 6.5, 4, 1, 2, 3))
    # (typed file name, the file the run writes)
    names = [("abc.XLS", "abc.XLS"), ("abd.XlS", "abd.XlS"), ("abe", "abe.xls"), ("abf.xlsx", "abf.xlsx.xls"),
             ("xls", "xls.xls"), ("   ", "   .xls"), ("台帳.ｘｌｓ", "台帳.ｘｌｓ.xls"), ("replaced", "replaced.xls")]
    with open(os.path.join(run.out_dir, "replaced.xls"), "wb") as fh:
        fh.write(b"an older workbook of the same name")
    written = [w for _, w in names]
    for typed, name in names:
        r = run(typed, photos(1))
        if not f.check(r.returncode == 0 and r.message == "終了", f"{typed!r}: run: {r.describe()}"):
            continue
        path = os.path.join(run.out_dir, name)
        if not f.check(os.path.isfile(path), f"{typed!r}: no file {name!r}"):
            continue
        v = read_workbook.read_workbook(path, libreoffice=False)
        f.equal({ref: c["text"] for ref, c in v["xlrd"].get("cells", {}).items()}, lay.labels, f"{name!r}: texts")
        f.equal([p["anchor"] for p in (v.get("gnumeric") or {}).get("pictures", [])], lay.anchors,
                f"{name!r}: gnumeric picture anchors")
    f.equal(sorted(os.listdir(run.out_dir)), sorted(written), "files in the output folder")

    # A folder text without its separator is joined to the file name as it stands.
    r = run("list", photos(1), folder=run.out_dir)
    beside = run.out_dir + "list.xls"
    f.check(r.returncode == 0 and r.message == "終了" and os.path.isfile(beside),
            f"folder without separator: {r.describe()}, files {sorted(os.listdir(os.path.dirname(beside)))}")

    # Page and picture gaps of 0 and 1: the first label's row is -1 or 0, which the sheet refuses at
    # the first photograph; no output file is left (there was none before).
    for G, P, cell in ((0, 0, "D-1"), (1, 0, "D0"), (0, 1, "D0")):
        gaps = Run(batch, os.path.join(work, f"gaps{G}{P}"), ini=ini_text(5, 6.5, 4, G, P, 3))
        r = gaps("gaps", photos(2))
        out = os.path.join(gaps.out_dir, "gaps.xls")
        f.check(r.returncode == 1 and r.message.startswith("ｴﾗｰNo:1004\r場所、ｴﾗｰNo、内容を控え連絡下さい。内容:"),
                f"G {G} P {P}: {r.describe()}")
        f.check(cell in r.message, f"G {G} P {P}: the description does not name {cell}: {r.message!r}")
        f.equal(r.stderr, "1/2\n", f"G {G} P {P}: progress")
        f.check(os.listdir(gaps.out_dir) == [], f"G {G} P {P}: files left: {os.listdir(gaps.out_dir)}")


def print_ready(batch, work, f):
    """Settings other than the shipped ones on both shipped templates, 30 photographs each: LibreOffice's
    PDF shows every photograph once and whole, every page label at the top of its page, on as many pages
    as the main window's count line says (tests/ui/main/image_list_test.cpp holds the same figures)."""
    cases = [((5, 6.5, 4, 1, 2, 3), 10), ((7, 9, 5, 1, 1, 4), 16), ((4, 5, 3, 1, 1, 6), 12),
             ((9, 12, 6, 2, 3, 2), 31), ((7.5, 10, 5, 1, 1, 3), 10)]
    n = 30
    for t, template in enumerate([TEMPLATE, os.path.join(TEMPLATES, "list.xlsx")]):
        for c, (settings, pages) in enumerate(cases):
            what = f"{os.path.basename(template)} {'/'.join(str(v) for v in settings)}"
            run = Run(batch, os.path.join(work, f"{t}-{c}"), template=template, ini=ini_text(*settings))("台帳", photos(n))
            if not f.check(run.returncode == 0 and run.message == "終了", f"{what}: run: {run.describe()}"):
                continue
            out = os.path.join(run.out_dir, os.listdir(run.out_dir)[0])
            pdf = read_workbook.read_workbook(out, gnumeric=False, libreoffice=False, pdf=True)["pdf"]
            if not f.check("error" not in pdf, f"{what}: pdf: {pdf.get('error')}"):
                continue
            f.equal(pdf["pages"], pages, f"{what}: pdf pages (the count line's)")
            whole, cut = 0, []
            labels = []
            for i, page in enumerate(pdf["per_page"]):
                for im in page.get("images", []):
                    # LibreOffice hands a page the picture that starts right below it, clipped to nothing.
                    if im["visible_height_pt"] < 0.5:
                        continue
                    if im["visible_height_pt"] >= im["height_pt"] - 0.5 and im["visible_width_pt"] >= im["width_pt"] - 0.5:
                        whole += 1
                    else:
                        cut.append((i + 1, im["visible_height_pt"], im["height_pt"]))
                for lb in page["labels"]:
                    labels.append(lb["text"])
                    # The label's row is the page's first, right below the top margin (1.9 cm); on the
                    # first pages the template's own rows above the first photographs' gap come first.
                    first_band = int(lb["text"][len("Ｎｏ．"):]) <= 2
                    row = settings[3] + settings[4] - 1 if first_band else 1
                    f.check(53.9 + 18 * (row - 1) < lb["y_pt"] < 53.9 + 18 * row,
                            f"{what}: {lb['text']} at {lb['y_pt']} pt on page {i + 1}, not in row {row} of it")
            f.equal(whole, n, f"{what}: photographs printed whole")
            f.equal(cut, [], f"{what}: photographs cut by a page break")
            groups = -(-n // settings[5])
            f.equal(sorted(labels), sorted(f"Ｎｏ．{g + 1}" for g in range(groups)), f"{what}: page labels")


NEEDS_BATCH ={"print-ready", "run-edges", "worked-example", "shipped-settings", "other-templates", "bad-templates"}
SCENARIOS = {"template": template, "checker": checker, "worked-example": worked_example, "shipped-settings": shipped_settings,
             "other-templates": other_templates, "bad-templates": bad_templates, "run-edges": run_edges,
             "print-ready": print_ready}


if __name__ == "__main__":
    sys.exit(main(__doc__, SCENARIOS, "e2e", needs_batch=NEEDS_BATCH))
