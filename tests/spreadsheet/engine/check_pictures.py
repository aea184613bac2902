#!/usr/bin/python3
"""Checks the pictures of a workbook against what independent readers show.

    check_pictures.py RESULT.xls --picture ANCHOR:WIDTH_PT:HEIGHT_PT:TYPE:SOURCE ... [--libreoffice]
                      [--pdf] [--pages N,N,...] [--gnumeric-tol PT] [--lo-width-tol FRACTION]

Each --picture is one picture in the order of the sheet's drawing: its anchor cell (top-left corner, with
"+LEFT+TOP" in points when the picture stands that far into the cell: B3+38.625+0), its size in points, the
image type the workbook should carry ("jpeg" or "png") and its source file.

  Gnumeric     (ssconvert to .gnumeric) every picture at its anchor cell, width and height within
               --gnumeric-tol (0.5 pt), of its image type; Gnumeric takes 0.7 px a digit per point of the
               default font's size, so on a template whose default font is not 11.4 pt its columns and the
               pictures in them are scaled: --gnumeric-width-scale gives its digit width over the model's
               (by default 0.7 px a point of the workbook's default font over the model's 8 px)
  LibreOffice  (--libreoffice; to .xlsx) every picture at its anchor cell, height within 0.5 pt, width
               within --lo-width-tol (10 %); every picture's image decodes
  PDF          (--pdf; LibreOffice's print and Gnumeric's, ssconvert to .pdf) every picture is on the
               page, and shows its own source upright (turned as its EXIF orientation says, by PIL's
               ImageOps.exif_transpose): the printed box matches the upright source better than the
               source turned by 90, 180 or 270 degrees; LibreOffice prints every
               source whole somewhere, and --pages gives the number of pictures on each of its pages

--kept N: the sheet's first N pictures are the template's own (a template that has pictures of its own);
they are skipped here, only the pictures after them are compared.

Prints each mismatch and exits 1 if there is any.
"""
import argparse
import base64
import gzip
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

from PIL import Image, ImageChops, ImageOps, ImageStat

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import read_workbook  # noqa: E402

problems = []


def check(ok, what):
    if not ok:
        problems.append(what)
    return ok


def near(got, want, tol, what):
    return check(got is not None and abs(got - want) <= tol, f"{what}: got {got!r}, want {want!r} ± {tol:g}")


def gnumeric_images(path, tmp):
    """The pictures of the sheet as Gnumeric reads them, in its order: (image type, decoded image or
    the decoding error)."""
    g = os.path.join(tmp, "types.gnumeric")
    subprocess.run(["ssconvert", "-T", "Gnumeric_XmlIO:sax", path, g], capture_output=True, timeout=300)
    raw = open(g, "rb").read()
    root = ET.fromstring(gzip.decompress(raw) if raw[:2] == b"\x1f\x8b" else raw)
    data = {im.get("name"): im.text or "" for im in root.iter() if im.tag.endswith("GOImage")}
    out = []
    # Sheet1's pictures only (other sheets may have pictures of their own).
    sheet = next((sh for sh in root.iter() if sh.tag.endswith("}Sheet") and
                  any(n.tag.endswith("}Name") and n.text == "Sheet1" for n in sh)), root)
    for obj in sheet.iter():
        if not obj.tag.endswith("SheetObjectImage"):
            continue
        content = next((c for c in obj if c.tag.endswith("Content")), None)
        if content is None:
            out.append((None, "no content"))
            continue
        try:
            img = Image.open(io.BytesIO(base64.b64decode(data.get(content.get("name"), content.text or ""))))
            img.load()
        except Exception as e:  # noqa: BLE001 - reported as a mismatch
            img = f"{type(e).__name__}: {e}"
        out.append((content.get("image-type"), img))
    return out


def check_identity(tag, shown, pictures, sources):
    """Every picture shows its own photograph, not another one of the list: the picture at the place
    of photograph i is closer to photograph i than to any other (photographs that look alike, the
    same pixels in other encodings, count as one)."""
    for want, ((anchor, img), p) in enumerate(zip(shown, pictures)):
        if not check(not isinstance(img, str), f"{tag}: the picture at {anchor} does not decode: {img}"):
            continue
        diffs = [difference(img, s) for s in sources]
        best = min(range(len(sources)), key=lambda k: diffs[k])
        check(diffs[want] <= diffs[best] + 1.5,
              f"{tag}: the picture at {anchor} shows {pictures[best]['source']} "
              f"(difference {diffs[best]:.1f}), want {p['source']} ({diffs[want]:.1f})")


def lo_media(path, tmp):
    """The images of the .xlsx that LibreOffice exported into `tmp`: (name, size or the decoding error).
    LibreOffice keeps one image for pictures that decode to the same pixels (a progressive JPEG and its
    baseline twin), so there may be fewer images than pictures."""
    x = os.path.join(tmp, os.path.splitext(os.path.basename(path))[0] + ".xlsx")
    out = []
    with zipfile.ZipFile(x) as z:
        for name in sorted(n for n in z.namelist() if n.startswith("xl/media/")):
            try:
                with z.open(name) as f:
                    img = Image.open(f)
                    img.load()
                    out.append((name, img.size))
            except Exception as e:  # noqa: BLE001 - reported as a mismatch
                out.append((name, f"{type(e).__name__}: {e}"))
    return out


def visible_rows(crop):
    """The rows of a printed box down to its last one that is not blank paper: a print that cuts a
    picture at its page's printable area leaves the rest of the box white."""
    g = ImageOps.grayscale(crop)
    w, h = g.size
    rows = h
    while rows > 0 and g.crop((0, rows - 1, w, rows)).getextrema()[0] > 250:
        rows -= 1
    return rows


def difference(crop, img, rows=None):
    """Mean grey-level difference (0-255) of a printed box and an image scaled to it, over the box's
    first `rows` rows (all of them by default)."""
    a = ImageOps.grayscale(crop)
    b = ImageOps.grayscale(img.convert("RGB")).resize(a.size, Image.BILINEAR)
    if rows is not None and rows < a.size[1]:
        a = a.crop((0, 0, a.size[0], rows))
        b = b.crop((0, 0, b.size[0], rows))
    return ImageStat.Stat(ImageChops.difference(a, b)).mean[0]


TURNS = (Image.ROTATE_90, Image.ROTATE_180, Image.ROTATE_270)


def pdf_pictures(pdf, tmp, tag):
    """The image boxes of each page (pdftohtml, points) and the page renderings at 144 dpi."""
    base = os.path.join(tmp, tag)
    subprocess.run(["pdftohtml", "-xml", "-zoom", "1", "-q", pdf, base], check=True, timeout=120,
                   capture_output=True)
    root = ET.parse(base + ".xml").getroot()
    pages = [[tuple(float(im.get(k)) for k in ("left", "top", "width", "height")) for im in page.iter("image")]
             for page in root.iter("page")]
    subprocess.run(["pdftoppm", "-r", "144", "-png", pdf, base + "-page"], check=True, timeout=120)
    renders = sorted(f for f in os.listdir(tmp) if f.startswith(tag + "-page") and f.endswith(".png"))
    return pages, [Image.open(os.path.join(tmp, f)).convert("RGB") for f in renders]


def check_pdf(tag, pdf, tmp, pictures, sources, per_page=None, every_source=True):
    pages, renders = pdf_pictures(pdf, tmp, tag)
    check(len(pages) == len(renders) and pages, f"{tag} pdf: no pages")
    min_w = min(p["w"] for p in pictures)
    min_h = min(p["h"] for p in pictures)
    matched = set()
    for n, (boxes, render) in enumerate(zip(pages, renders)):
        # Only whole pictures count: a reader that cuts a picture at a page break prints two parts, or
        # one box that runs off the page.
        page_w, page_h = render.size[0] / 2, render.size[1] / 2
        whole = [b for b in boxes if b[2] >= 0.9 * min_w and b[3] >= 0.95 * min_h and
                 b[0] >= 0 and b[1] >= 0 and b[0] + b[2] <= page_w + 1 and b[1] + b[3] <= page_h + 1]
        if per_page is not None and n < len(per_page):
            check(len(whole) == per_page[n], f"{tag} pdf page {n + 1}: {len(whole)} pictures, want {per_page[n]}")
        for (left, top, w, h) in whole:
            crop = render.crop((round(left * 2) + 2, round(top * 2) + 2, round((left + w) * 2) - 2,
                                round((top + h) * 2) - 2))
            rows = visible_rows(crop)
            if rows < 0.3 * crop.size[1]:
                continue  # the most of it on another page
            diffs = [difference(crop, s, rows) for s in sources]
            best = min(range(len(sources)), key=lambda k: diffs[k])
            turned = min(difference(crop, sources[best].transpose(t), rows) for t in TURNS)
            where = f"{tag} pdf page {n + 1}, the picture at {left:.0f},{top:.0f} pt"
            if check(diffs[best] < 40, f"{where} shows none of the photographs (difference {diffs[best]:.1f})"):
                check(diffs[best] < turned, f"{where}: {pictures[best]['source']} is turned "
                                            f"(difference {diffs[best]:.1f} upright, {turned:.1f} turned)")
                # Photographs that look alike (the same pixels in other encodings) match together.
                matched.update(pictures[k]["source"] for k in range(len(sources)) if diffs[k] <= diffs[best] + 1.5)
    check(matched, f"{tag} pdf: no whole picture printed")
    if every_source:
        missing = sorted({p["source"] for p in pictures} - matched)
        check(not missing, f"{tag} pdf: not printed whole: {missing}")


def load_sources(pictures):
    sources = []
    for p in pictures:
        img = Image.open(p["source"])
        img.load()
        sources.append(ImageOps.exif_transpose(img))
    return sources


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("result")
    ap.add_argument("--picture", action="append", default=[])
    ap.add_argument("--libreoffice", action="store_true")
    ap.add_argument("--pdf", action="store_true")
    ap.add_argument("--pages")
    ap.add_argument("--gnumeric-tol", type=float, default=0.5)
    ap.add_argument("--gnumeric-width-scale", default="auto",
                    help="Gnumeric's digit width over the model's; auto: 0.7 px a point of the workbook's "
                         "default font over --mdw")
    ap.add_argument("--mdw", type=float, default=8, help="the model's digit width in pixels")
    ap.add_argument("--lo-width-tol", type=float, default=0.10)
    ap.add_argument("--kept", type=int, default=0,
                    help="the sheet's first N pictures are the template's own: skipped here")
    a = ap.parse_args()
    pictures = []
    for spec in a.picture:
        anchor, w, h, kind, source = spec.split(":", 4)
        anchor, *offset = anchor.split("+")
        offset = [float(v) for v in offset] if offset else [0.0, 0.0]
        pictures.append({"anchor": anchor, "w": float(w), "h": float(h), "type": kind, "source": source,
                         "offset": offset})

    sources = load_sources(pictures)
    view = read_workbook.read_workbook(a.result, libreoffice=False)
    tmp = tempfile.mkdtemp(prefix="check-pictures-")
    try:
        if a.libreoffice:
            view["libreoffice"] = read_workbook.guarded(read_workbook.libreoffice_view, a.result, tmp, "Sheet1")
        if a.gnumeric_width_scale == "auto":
            font = (view.get("xlrd") or {}).get("default_font") or {}
            scale = 0.7 * font.get("height_pt", 0) / a.mdw if font.get("height_pt") else 1.0
        else:
            scale = float(a.gnumeric_width_scale)
        g = view.get("gnumeric") or {}
        if check("error" not in g, f"gnumeric: {g.get('error')}"):
            got = g["pictures"][a.kept:]
            check(len(got) == len(pictures), f"gnumeric: {len(got)} pictures, want {len(pictures)}")
            images = gnumeric_images(a.result, tmp)[a.kept:]
            types = [t for t, _ in images]
            check(types == [p["type"] for p in pictures], f"gnumeric image types {types}")
            # Gnumeric lists the pictures in the order that its picture view above has them.
            check_identity("gnumeric", [(q["anchor"], img) for q, (_, img) in zip(got, images)], pictures,
                           sources)
            for p, q in zip(pictures, got):
                check(q["anchor"] == p["anchor"], f"gnumeric anchor {q['anchor']}, want {p['anchor']}")
                near(q["width_pt"], p["w"] * scale, a.gnumeric_tol, f"gnumeric width at {p['anchor']}")
                near(q["height_pt"], p["h"], a.gnumeric_tol, f"gnumeric height at {p['anchor']}")
        if a.libreoffice:
            lo = view.get("libreoffice") or {}
            if check("error" not in lo, f"libreoffice: {lo.get('error')}"):
                got = lo["pictures"][a.kept:]
                check(len(got) == len(pictures), f"libreoffice: {len(got)} pictures, want {len(pictures)}")
                for p, q in zip(pictures, got):
                    # Across, LibreOffice scales an offset as it scales the width.
                    check(q["anchor"] == p["anchor"] and len(q["offset_pt"]) == 2 and
                          abs(q["offset_pt"][0] - p["offset"][0]) <= 0.5 + p["offset"][0] * a.lo_width_tol and
                          abs(q["offset_pt"][1] - p["offset"][1]) <= 0.5,
                          f"libreoffice anchor {q['anchor']} {q['offset_pt']}, want {p['anchor']} {p['offset']}")
                    near(q["height_pt"], p["h"], 0.5, f"libreoffice height at {p['anchor']}")
                    near(q["width_pt"], p["w"], p["w"] * a.lo_width_tol, f"libreoffice width at {p['anchor']}")
                media = lo_media(a.result, tmp)
                check(media, "libreoffice: no images")
                for name, size in media:
                    check(isinstance(size, tuple), f"libreoffice: {name} does not decode: {size}")
        if a.pdf:
            per_page = [int(n) for n in a.pages.split(",")] if a.pages else None
            if a.libreoffice:
                pdf = read_workbook.soffice_convert(a.result, "pdf", os.path.join(tmp, "lo-pdf"))
                check_pdf("libreoffice", pdf, tmp, pictures, sources, per_page)
            gpdf = os.path.join(tmp, "gnumeric.pdf")
            subprocess.run(["ssconvert", a.result, gpdf], capture_output=True, timeout=300)
            if check(os.path.exists(gpdf), "gnumeric wrote no pdf"):
                # Gnumeric's print breaks pages where its own row model says: pictures cut at a
                # page break are left out, the whole ones must show their photographs upright.
                check_pdf("gnumeric", gpdf, tmp, pictures, sources, every_source=False)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
