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


SCENARIOS = {"refused": refused, "every-kind": every_kind, "kinds-and-limits": kinds_and_limits,
             "memory-limits": memory_limits}

if __name__ == "__main__":
    sys.exit(main(__doc__, SCENARIOS, "e2e-pictures"))
