#!/usr/bin/python3
"""Pictures end to end: the batch command on a fresh program folder (the shipped list.dat, the worked
example's settings: H 5, W 6.5, C 4, G 1, P 2, k 3).

    tests/e2e_pictures/e2e_pictures.py --batch BUILD/tavolen-batch SCENARIO

Scenarios:
  refused     a list entry that Pictures.Insert refuses (missing, empty, a text file, a workbook, a JPEG
              cut in its header, a folder, a missing folder) in the middle of a list: one message
              "ｴﾗｰNo:1004" naming the file, exit status 1, the output byte for byte the template, nothing
              else left in the output folder
  every-kind  one run over a photograph of every kind (baseline and progressive, 4:2:0, 4:2:2 and 4:4:4,
              grayscale, CMYK, EXIF orientation 6, an upper-case and a Japanese name, a PNG named .jpg,
              one of 14.7 megapixels): "終了", and tests/spreadsheet/engine/check_pictures.py finds every
              picture at its cell and size in Gnumeric and LibreOffice and upright in both prints
  kinds-and-limits  JPEGs the library decodes though unusual (arithmetic coding, 3x1 sampling) are
              placed; 12-bit, lossless, headers claiming more pixels than any ledger needs (JPEG and
              PNG), a progressive header whose decode alone needs more memory than the bound, a 3 GB
              file that starts like a small JPEG: one message naming the file, each run's peak
              memory under 150 MB, never a whole file read
  memory-limits  the same run under address-space limits (prlimit --as) from one that cannot
              start the program to one that succeeds: never a crash or an abort; a failure is one
              message, 7 "メモリが不足しています。" for memory; the largest limit finishes

  upright     photographs of every EXIF orientation 1 to 8 (set with exiftool, on a large baseline, a large
              progressive, a CMYK, a small photo and one of whole sampling units), into .xls and .xlsx:
              every stored picture is the photograph turned by PIL's ImageOps.exif_transpose (compared
              on the decoded pixels, and nearer to it than to the same picture mirrored or half turned),
              carries no orientation of its own, and is the same bytes in both formats; the one of whole
              sampling units is byte for byte jpegtran -perfect -copy none's turn; LibreOffice's and Gnumeric's prints show
              the large ones upright
  keep-proportions  縦横比を保つ on: a 3:4 portrait photo, a 4:3 one stored turned (orientation 6) and a
              4:3 landscape one in the worked example's 5 × 6.5 cm box are drawn 3.75 × 5 cm (within 1 %)
              and 6.5 × 4.875 cm, centred: the .xlsx anchors exactly, Gnumeric and LibreOffice within
              half a point, LibreOffice's PDF within 1 %; the stored pixels follow that size at 220 ppi

Exit status: 0 passed, 1 failed (every mismatch is listed), 77 skipped (no batch command built).
"""
import os
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
from e2e_support import DATA, PICTURE_CHECKER, TEMPLATE, Program, ini_text, main, read, write  # noqa: E402

PICTURE_DATA = os.path.join(DATA, "picture")
# Where the worked example's run puts photographs 1, 2, ...: groups of three, the second group in G.
ANCHORS = ["B3", "B12", "B21", "G3", "G12", "G21", "B32", "B41", "B50", "G32", "G41", "G50", "B61", "B70"]


class Run(Program):
    """A program folder with the worked example's settings; calling it runs the batch command on the
    photographs and returns its exit status and standard output."""

    def __init__(self, batch, work):
        super().__init__(batch, work, ini=ini_text(5, 6.5, 4, 1, 2, 3))

    def __call__(self, photos, name="写真帳"):
        r = self.run(photos, name=name, title="題", subtitle="副題", comment="註", timeout=300)
        return r.returncode, r.stdout


def refused(batch, work, f):
    good = os.path.join(PICTURE_DATA, "rose.jpg")
    jpeg = open(os.path.join(PICTURE_DATA, "placed_244x188.jpg"), "rb").read()
    bad = {
        "missing": os.path.join(work, "photos", "ない.jpg"),
        "empty": write(os.path.join(work, "photos", "empty.jpg"), b""),
        "text": write(os.path.join(work, "photos", "memo.jpg"), "現場メモ\n".encode("utf-8")),
        "workbook": write(os.path.join(work, "photos", "book.jpg"), read(TEMPLATE)),
        "cut in the header": write(os.path.join(work, "photos", "cut.jpg"), jpeg[:40]),
        "folder": os.path.join(work, "photos", "folder.jpg"),
        "missing folder": os.path.join(work, "nowhere", "p.jpg"),
    }
    os.makedirs(bad["folder"])
    for i, (what, path) in enumerate(bad.items()):
        run = Run(batch, os.path.join(work, f"run{i}"))
        code, out = run([good, path, good])
        lines = out.splitlines()
        if code != 1:
            f.fail(f"{what}: exit status {code}, want 1: {out!r}")
        if not (lines and lines[0] == "ｴﾗｰNo:1004" and path in out and "内容:" in out):
            f.fail(f"{what}: message {out!r}")
        files = sorted(os.listdir(run.out))
        if files:
            f.fail(f"{what}: output folder holds {files}, want nothing (there was no earlier file)")


def every_kind(batch, work, f):
    # (file, image type as stored); made from the picture fixtures and ImageMagick where needed.
    photos_dir = os.path.join(work, "photos")
    os.makedirs(photos_dir)
    placed = os.path.join(PICTURE_DATA, "placed_244x188.jpg")

    def convert(name, *args, source=placed):
        out = os.path.join(photos_dir, name)
        subprocess.run(["convert", source, *args, out], check=True, timeout=120)
        return out

    kinds = [
        (placed, "jpeg"),
        (convert("progressive.jpg", "-interlace", "JPEG", "-sampling-factor", "2x1"), "jpeg"),
        (convert("s444.jpg", "-sampling-factor", "1x1", "-quality", "95"), "jpeg"),
        (os.path.join(PICTURE_DATA, "tower_grayscale.jpg"), "jpeg"),
        (os.path.join(PICTURE_DATA, "video-001.cmyk.jpg"), "jpeg"),
        (os.path.join(PICTURE_DATA, "has-lens-info.jpg"), "jpeg"),
        (shutil.copy(os.path.join(PICTURE_DATA, "rose.jpg"), os.path.join(photos_dir, "IMG_0001.JPG")), "jpeg"),
        (os.path.join(PICTURE_DATA, "現場写真01.jpg"), "jpeg"),
        (os.path.join(PICTURE_DATA, "checkershadow_illusion4med_proof.jpg"), "png"),
        (convert("large.jpg", "-resize", "5120x2880!", "-interlace", "JPEG", "-quality", "92",
                 source=os.path.join(PICTURE_DATA, "現場写真01.jpg")), "jpeg"),
    ]
    run = Run(batch, os.path.join(work, "run"))
    code, out = run([k[0] for k in kinds])
    if code != 0 or out != "終了\n":
        f.fail(f"run: exit status {code}: {out!r}")
        return
    args = ["/usr/bin/python3", PICTURE_CHECKER,
            os.path.join(run.out, "写真帳.xls"), "--libreoffice", "--pdf"]
    for (path, kind), anchor in zip(kinds, ANCHORS):
        args += ["--picture", f"{anchor}:183:141:{kind}:{path}"]
    r = subprocess.run(args, capture_output=True, timeout=600)
    if r.returncode != 0:
        f.fail("check_pictures.py: " + (r.stdout + r.stderr).decode("utf-8", "replace"))


def peak_run(run, photos):
    """A run under /usr/bin/time: exit status, message, peak memory in MB."""
    r = subprocess.run(["/usr/bin/time", "-f", "%M", run.batch, "--program-folder", run.app, "--folder", run.out + "/",
                        "--file-name", "写真帳", "--"] + photos, capture_output=True, timeout=300)
    peak = int(r.stderr.decode().strip().splitlines()[-1]) / 1024
    return r.returncode, r.stdout.decode("utf-8", "replace"), peak


def patched(data, offset, new):
    return data[:offset] + new + data[offset + len(new):]


def sof_offset(data):
    """Where the first frame header's marker is."""
    i = 2
    while i + 4 <= len(data):
        marker = data[i + 1]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            return i
        i += 2 + int.from_bytes(data[i + 2:i + 4], "big")
    raise ValueError("no frame header")


def kinds_and_limits(batch, work, f):
    photos = os.path.join(work, "photos")
    os.makedirs(photos)
    good = os.path.join(PICTURE_DATA, "rose.jpg")
    big = os.path.join(photos, "big.ppm")
    subprocess.run(["convert", os.path.join(PICTURE_DATA, "placed_244x188.jpg"), "-resize", "1600x1200!", big],
                   check=True, timeout=120)

    def jpeg(name, *args):
        out = os.path.join(photos, name)
        with open(big, "rb") as src, open(out, "wb") as dst:
            subprocess.run(["cjpeg", *args], stdin=src, stdout=dst, check=True, timeout=120)
        return out

    baseline = open(jpeg("baseline.jpg"), "rb").read()
    progressive = open(jpeg("progressive.jpg", "-progressive"), "rb").read()
    arithmetic = open(jpeg("arith-progressive.jpg", "-progressive", "-arithmetic"), "rb").read()
    sof = sof_offset(baseline)
    psof = sof_offset(progressive)
    asof = sof_offset(arithmetic)
    png = open(os.path.join(PICTURE_DATA, "checkershadow_illusion4med_proof.jpg"), "rb").read()
    huge = write(os.path.join(photos, "huge.jpg"), baseline[:4096])
    with open(huge, "r+b") as fh:
        fh.truncate(3 * 1024 ** 3)  # sparse: 3 GB that start like a 1600 x 1200 JPEG
    placed = "placed"
    cases = [
        ("arithmetic coding", jpeg("arith.jpg", "-arithmetic"), placed),
        ("3x1 sampling", jpeg("s31.jpg", "-sample", "3x1"), placed),
        ("12-bit", write(os.path.join(photos, "b12.jpg"), patched(baseline, sof + 4, b"\x0c")), "対応していない画像形式です"),
        ("lossless", write(os.path.join(photos, "ll.jpg"), patched(baseline, sof + 1, b"\xc3")), "対応していない画像形式です"),
        ("JPEG claiming 40000 x 40000",
         write(os.path.join(photos, "j40k.jpg"), patched(baseline, sof + 5, (40000).to_bytes(2, "big") * 2)),
         "画像が大きすぎます：40000×40000 ピクセル"),
        ("progressive claiming 16000 x 16000",
         write(os.path.join(photos, "p16k.jpg"), patched(progressive[:600], psof + 5, (16000).to_bytes(2, "big") * 2)),
         "画像が大きすぎます：16000×16000 ピクセル"),
        # Huffman-coded coefficients are held packed, bounded by the file's size: a small file
        # claiming 81 megapixels fits (the missing data decodes grey).
        ("progressive claiming 9000 x 9000",
         write(os.path.join(photos, "p9k.jpg"), patched(progressive, psof + 5, (9000).to_bytes(2, "big") * 2)),
         placed),
        # Arithmetic coding bounds nothing: its coefficients may take full blocks.
        ("arithmetic progressive needing more than the bound",
         write(os.path.join(photos, "a9k.jpg"), patched(arithmetic, asof + 5, (9000).to_bytes(2, "big") * 2)),
         "画像が大きすぎます：9000×9000 ピクセル"),
        ("PNG claiming 30000 x 30000", write(os.path.join(photos, "n30k.png"), patched(png, 16, (30000).to_bytes(4, "big") * 2)),
         "画像が大きすぎます：30000×30000 ピクセル"),
        ("PNG claiming 100000 x 100000",
         write(os.path.join(photos, "n100k.png"), patched(png, 16, (100000).to_bytes(4, "big") * 2)),
         "画像が大きすぎます：100000×100000 ピクセル"),
        ("3 GB starting like a JPEG", huge, "画像データが壊れています"),
    ]
    for i, (what, path, want) in enumerate(cases):
        run = Run(batch, os.path.join(work, f"run{i}"))
        start = time.monotonic()
        code, out, peak = peak_run(run, [good, path, good])
        if peak >= 150:
            f.fail(f"{what}: peak memory {peak:.0f} MB")
        if want == placed:
            if code != 0 or out != "終了\n":
                f.fail(f"{what}: exit status {code}: {out!r}")
            continue
        if code != 1 or not out.startswith("ｴﾗｰNo:1004\n") or want not in out or path not in out:
            f.fail(f"{what}: exit status {code}, message {out!r}, want {want!r} naming {path}")
        if time.monotonic() - start > 60:
            f.fail(f"{what}: took {time.monotonic() - start:.0f} s")


def memory_limits(batch, work, f):
    ldd = subprocess.run(["ldd", batch], capture_output=True, text=True).stdout
    if "libasan" in ldd:
        print("memory-limits: skipped under the address sanitizer (it needs the address space)")
        return
    photos = os.path.join(work, "photos")
    os.makedirs(photos)
    listed = []
    for i in range(8):
        out = os.path.join(photos, f"p{i}.jpg")
        subprocess.run(["convert", os.path.join(PICTURE_DATA, "placed_244x188.jpg"), "-resize", "3000x2250!",
                        "-roll", f"+{i * 97}+{i * 53}", "-quality", "90", "-interlace", "JPEG" if i % 2 else "None",
                        out], check=True, timeout=120)
        listed.append(out)
    limits = [24, 48, 96, 160, 240, 400, 1024]
    for limit in limits:
        run = Run(batch, os.path.join(work, f"limit{limit}"))
        r = subprocess.run(["prlimit", f"--as={limit * 1024 * 1024}", batch, "--program-folder", run.app,
                            "--folder", run.out + "/", "--file-name", "写真帳", "--"] + listed,
                           capture_output=True, timeout=300)
        out = r.stdout.decode("utf-8", "replace")
        what = f"{limit} MB: exit status {r.returncode}, message {out!r}"
        if r.returncode == 127 and not out:
            continue  # the program could not even be loaded
        if r.returncode not in (0, 1) or not out:
            f.fail(what)
            continue
        if r.returncode == 1:
            lines = out.split("\n")
            if lines[0] == "ｴﾗｰNo:7" and "メモリが不足しています。" not in out:
                f.fail(f"{what}: number 7 without its text")
            if not lines[0].startswith("ｴﾗｰNo:"):
                f.fail(f"{what}: not one error message")
        stray = [n for n in os.listdir(run.out) if n != "写真帳.xls"]
        if stray:
            f.fail(f"{limit} MB: left behind {stray}")
        if limit == limits[-1] and (r.returncode != 0 or out != "終了\n"):
            f.fail(f"{what}: the largest limit must finish")


def exif_oriented(source, orientation, out):
    shutil.copy(source, out)
    subprocess.run(["exiftool", "-q", "-q", "-overwrite_original", f"-Orientation#={orientation}", out],
                   check=True, timeout=60)
    return out


def xls_blips(path):
    """The JPEG and PNG pictures an .xls workbook stores, in the order of its picture store."""
    import olefile
    data = olefile.OleFileIO(path).openstream("Workbook").read()
    # MSODRAWINGGROUP and the CONTINUE records after it hold one OfficeArt stream.
    art, at, inside = b"", 0, False
    while at + 4 <= len(data):
        kind, size = int.from_bytes(data[at:at + 2], "little"), int.from_bytes(data[at + 2:at + 4], "little")
        body = data[at + 4:at + 4 + size]
        if kind == 0x00EB:
            art += body
            inside = True
        elif kind == 0x003C and inside:
            art += body
        else:
            inside = False
        at += 4 + size
    out = []

    def walk(b):
        i = 0
        while i + 8 <= len(b):
            verinst = int.from_bytes(b[i:i + 2], "little")
            rec = int.from_bytes(b[i + 2:i + 4], "little")
            n = int.from_bytes(b[i + 4:i + 8], "little")
            body = b[i + 8:i + 8 + n]
            if verinst & 0xF == 0xF:
                walk(body)
            elif rec == 0xF007:  # a picture's entry: 36 bytes, its name, then the picture
                walk(body[36 + body[33]:])
            elif rec in (0xF01D, 0xF01E, 0xF02A):
                two_uids = (verinst >> 4) in (0x46B, 0x6E1, 0x6E3)
                out.append(body[(33 if two_uids else 17):])
            i += 8 + n
    walk(art)
    return out


def xlsx_media(path):
    """The pictures an .xlsx workbook's drawing shows, in the drawing's order."""
    import re
    import zipfile
    z = zipfile.ZipFile(path)
    drawing = z.read("xl/drawings/drawing1.xml").decode()
    rels = z.read("xl/drawings/_rels/drawing1.xml.rels").decode()
    target = dict(re.findall(r'Id="([^"]+)"[^>]*Target="\.\./media/([^"]+)"', rels))
    target.update({k: v for v, k in re.findall(r'Target="\.\./media/([^"]+)"[^>]*Id="([^"]+)"', rels)})
    return [z.read("xl/media/" + target[r]) for r in re.findall(r'r:embed="([^"]+)"', drawing)]


def upright_mismatch(stored, source):
    """Why the stored picture is not the source turned upright by PIL (None when it is)."""
    import io
    from PIL import Image, ImageChops, ImageOps, ImageStat
    got = Image.open(io.BytesIO(stored))
    if (got.getexif() or {}).get(0x0112, 1) != 1:
        return "the stored picture carries an orientation"
    got = got.convert("RGB")
    want = ImageOps.exif_transpose(Image.open(source)).convert("RGB")
    if (got.width > got.height) != (want.width > want.height):
        return f"stored {got.size}, upright {want.size}"

    def diff(img):
        img = img.resize(got.size, Image.LANCZOS)
        return sum(ImageStat.Stat(ImageChops.difference(got, img)).mean) / 3
    upright = diff(want)
    others = [diff(want.transpose(t)) for t in (Image.FLIP_LEFT_RIGHT, Image.FLIP_TOP_BOTTOM, Image.ROTATE_180)]
    if upright > 8 or upright >= min(others):
        return f"difference {upright:.1f} upright, {min(others):.1f} mirrored or half turned"
    return None


def site_photo_maker(work):
    """WORK/photos, made, and a function that makes there a photograph named NAME from the site
    photo with ImageMagick's ARGS and gives its path."""
    photos_dir = os.path.join(work, "photos")
    os.makedirs(photos_dir)
    site = os.path.join(PICTURE_DATA, "現場写真01.jpg")

    def convert(name, *args):
        out = os.path.join(photos_dir, name)
        subprocess.run(["convert", site, *args, out], check=True, timeout=120)
        return out
    return photos_dir, convert


def upright(batch, work, f):
    photos_dir, convert = site_photo_maker(work)
    kinds = {
        "large": convert("large.jpg", "-resize", "2400x1800!", "-quality", "92"),            # reduced to 1/2
        "progressive": convert("prog.jpg", "-resize", "2400x1800!", "-interlace", "JPEG"),  # reduced
        "cmyk": os.path.join(PICTURE_DATA, "video-001.cmyk.jpg"),                           # own size
        "small": os.path.join(PICTURE_DATA, "placed_244x188.jpg"),                          # own size
        # Own size in whole 16 x 16 sampling units: every turn is the lossless one.
        "blocks": convert("blocks.jpg", "-resize", "320x240!", "-sampling-factor", "2x2", "-quality", "90"),
    }
    photos = []
    for kind, source in kinds.items():
        for n in range(1, 9):
            photos.append(exif_oriented(source, n, os.path.join(photos_dir, f"{kind}-{n}.jpg")))
    stored = {}
    for template, ext in ((TEMPLATE, "xls"), (os.path.join(os.path.dirname(TEMPLATE), "list.xlsx"), "xlsx")):
        run = Program(batch, os.path.join(work, ext), template=template, ini=ini_text(5, 6.5, 4, 1, 2, 3))
        r = run.run(photos, name="台帳")
        out = os.path.join(run.out, f"台帳.{ext}")
        if r.returncode != 0 or r.stdout != "終了\n":
            f.fail(f"{ext}: exit status {r.returncode}: {r.stdout!r}")
            continue
        stored[ext] = xls_blips(out) if ext == "xls" else xlsx_media(out)
        f.equal(len(stored[ext]), len(photos), f"{ext}: pictures stored")
        for photo, data in zip(photos, stored[ext]):
            why = upright_mismatch(data, photo)
            f.check(why is None, f"{ext}: {os.path.basename(photo)}: {why}")
            n = int(os.path.basename(photo).split("-")[1].split(".")[0])
            if os.path.basename(photo).startswith("blocks-") and n != 1:
                # Byte for byte what jpegtran's lossless transform writes.
                turn = {2: ["-flip", "horizontal"], 3: ["-rotate", "180"], 4: ["-flip", "vertical"], 5: ["-transpose"],
                        6: ["-rotate", "90"], 7: ["-transverse"], 8: ["-rotate", "270"]}[n]
                ref = subprocess.run(["jpegtran", "-perfect", "-copy", "none", *turn, photo], capture_output=True,
                                     check=True, timeout=60).stdout
                f.check(data == ref, f"{ext}: {os.path.basename(photo)} is not jpegtran {' '.join(turn)}'s")
    if len(stored) == 2:
        f.check(stored["xls"] == stored["xlsx"], "the same pictures in both formats")
    # The large ones alone, as the readers show and print them: upright in LibreOffice and Gnumeric.
    large = photos[:8]
    run = Program(batch, os.path.join(work, "print"), ini=ini_text(5, 6.5, 4, 1, 2, 3))
    r = run.run(large, name="台帳")
    if r.returncode != 0 or r.stdout != "終了\n":
        f.fail(f"print: exit status {r.returncode}: {r.stdout!r}")
        return
    args = [a for pair in zip(["--picture"] * len(large), [f"{a}:183:141:jpeg:{p}" for a, p in zip(ANCHORS, large)])
            for a in pair]
    r = subprocess.run(["/usr/bin/python3", PICTURE_CHECKER, os.path.join(run.out, "台帳.xls"), "--libreoffice",
                        "--pdf", *args], capture_output=True, timeout=900)
    if r.returncode != 0:
        f.fail("check_pictures.py: " + (r.stdout + r.stderr).decode("utf-8", "replace"))


def keep_proportions(batch, work, f):
    import io
    import re
    import tempfile
    import zipfile
    from PIL import Image
    sys.path.insert(0, os.path.dirname(PICTURE_CHECKER))
    sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tools"))
    import check_pictures
    import read_workbook
    photos_dir, convert = site_photo_maker(work)
    portrait = convert("portrait.jpg", "-resize", "800x600!", "-rotate", "90")          # 600 x 800
    turned = exif_oriented(convert("turned.jpg", "-resize", "800x600!", "-flop"), 6,
                           os.path.join(photos_dir, "turned6.jpg"))                     # 600 x 800 upright
    landscape = convert("landscape.jpg", "-resize", "800x600!")                         # 800 x 600
    # The worked example's box is 141 x 183 pt (5 x 6.5 cm): a 3:4 picture is as high and 105.75 pt
    # (3.74 cm) wide, 38.625 pt in; a 4:3 one as wide and 137.25 pt high, 1.875 pt down. Stored at 220
    # ppi of that size: 5/8 of 600 x 800 (375 x 500), 3/4 of 800 x 600 (600 x 450).
    want = [("B3", 38.625, 0, 105.75, 141, (375, 500), portrait), ("B12", 38.625, 0, 105.75, 141, (375, 500), turned),
            ("B21", 0, 1.875, 183, 137.25, (600, 450), landscape)]
    ini = ini_text(5, 6.5, 4, 1, 2, 3) + "縦横比を保つ=1\r\n".encode("cp932")
    for template, ext in ((TEMPLATE, "xls"), (os.path.join(os.path.dirname(TEMPLATE), "list.xlsx"), "xlsx")):
        run = Program(batch, os.path.join(work, ext), template=template, ini=ini)
        r = run.run([w[-1] for w in want], name="台帳")
        out = os.path.join(run.out, f"台帳.{ext}")
        if r.returncode != 0 or r.stdout != "終了\n":
            f.fail(f"{ext}: exit status {r.returncode}: {r.stdout!r}")
            continue
        stored = xls_blips(out) if ext == "xls" else xlsx_media(out)
        f.equal([Image.open(io.BytesIO(b)).size for b in stored], [w[5] for w in want], f"{ext}: stored pixels")
        if ext == "xlsx":
            drawing = zipfile.ZipFile(out).read("xl/drawings/drawing1.xml").decode()
            anchors = re.findall(r"<xdr:from><xdr:col>(\d+)</xdr:col><xdr:colOff>(\d+)</xdr:colOff><xdr:row>(\d+)"
                                 r"</xdr:row><xdr:rowOff>(\d+)</xdr:rowOff></xdr:from><xdr:ext cx=\"(\d+)\" "
                                 r"cy=\"(\d+)\"", drawing)
            emu = lambda pt: int(pt * 12700 + 0.5)  # noqa: E731
            f.equal([tuple(int(v) for v in a) for a in anchors],
                    [(1, emu(l), int(c[1:]) - 1, emu(t), emu(w), emu(h)) for c, l, t, w, h, _, _ in want],
                    "xlsx anchors (col, colOff, row, rowOff, cx, cy)")
        args = [a for c, l, t, w, h, _, p in want for a in ("--picture", f"{c}+{l}+{t}:{w}:{h}:jpeg:{p}")]
        if ext == "xls":
            # Gnumeric draws whole pixels; LibreOffice draws an .xls ledger's columns, and so the
            # pictures' widths and offsets across, by its own font (see the README): its print is
            # measured on the .xlsx ledger. (Gnumeric lists an .xlsx drawing's pictures in an order
            # of its own, which the checker cannot follow, so the .xlsx anchors are read directly.)
            r = subprocess.run(["/usr/bin/python3", PICTURE_CHECKER, out, "--libreoffice", "--gnumeric-tol", "1",
                                "--pdf", *args], capture_output=True, timeout=900)
            if r.returncode != 0:
                f.fail(f"{ext}: check_pictures.py: " + (r.stdout + r.stderr).decode("utf-8", "replace"))
            continue
        # LibreOffice's print: 3.75 x 5 cm and 6.5 x 4.875 cm within 1 %.
        tmp = tempfile.mkdtemp(prefix="keep-", dir=work)
        pdf = read_workbook.soffice_convert(out, "pdf", tmp)
        pages, _ = check_pictures.pdf_pictures(pdf, tmp, "lo")
        boxes = sorted((round(b[2], 2), round(b[3], 2)) for page in pages for b in page)
        for _, _, _, w, h, _, p in want:
            f.check(any(abs(bw - w) <= 0.01 * w and abs(bh - h) <= 0.01 * h for bw, bh in boxes),
                    f"{ext}: LibreOffice's print has no {w} x {h} pt picture for {os.path.basename(p)}: {boxes}")


SCENARIOS = {"refused": refused, "every-kind": every_kind, "kinds-and-limits": kinds_and_limits,
             "memory-limits": memory_limits,
             "upright": upright, "keep-proportions": keep_proportions}

if __name__ == "__main__":
    sys.exit(main(__doc__, SCENARIOS, "e2e-pictures"))
