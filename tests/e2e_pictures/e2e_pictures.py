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
TEMPLATE = os.path.join(SOURCE, "templates", "list.dat")
PICTURE_DATA = os.path.join(SOURCE, "tests", "data", "picture")
CHECKER = os.path.join(SOURCE, "tests", "spreadsheet", "engine", "check_pictures.py")
SKIP = 77
INI = "[Soft]\r\n画像縦=5\r\n画像横=6.5\r\nコメント=4\r\n画像行=1\r\nページ行=2\r\n繰返数=3\r\nフォルダ=\r\n"
# Where the worked example's run puts photographs 1, 2, ...: groups of three, the second group in G.
ANCHORS = ["B3", "B12", "B21", "G3", "G12", "G21", "B32", "B41", "B50", "G32", "G41", "G50", "B61", "B70"]


class Run:
    def __init__(self, batch, work):
        self.app = os.path.join(work, "app")
        self.out = os.path.join(work, "out")
        os.makedirs(self.app)
        os.makedirs(self.out)
        shutil.copy(TEMPLATE, os.path.join(self.app, "list.dat"))
        with open(os.path.join(self.app, "Ostrel.ini"), "wb") as f:
            f.write(INI.encode("cp932"))
        self.batch = batch

    def __call__(self, photos, name="写真帳"):
        r = subprocess.run([self.batch, "--program-folder", self.app, "--folder", self.out + "/", "--file-name", name,
                            "--title", "題", "--subtitle", "副題", "--comment", "註", "--"] + photos,
                           capture_output=True, timeout=300)
        return r.returncode, r.stdout.decode("utf-8", "replace")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


def refused(batch, work, problems):
    good = os.path.join(PICTURE_DATA, "rose.jpg")
    jpeg = open(os.path.join(PICTURE_DATA, "placed_244x188.jpg"), "rb").read()
    bad = {
        "missing": os.path.join(work, "photos", "ない.jpg"),
        "empty": write(os.path.join(work, "photos", "empty.jpg"), b""),
        "text": write(os.path.join(work, "photos", "memo.jpg"), "現場メモ\n".encode("utf-8")),
        "workbook": write(os.path.join(work, "photos", "book.jpg"), open(TEMPLATE, "rb").read()),
        "cut in the header": write(os.path.join(work, "photos", "cut.jpg"), jpeg[:40]),
        "folder": os.path.join(work, "photos", "folder.jpg"),
        "missing folder": os.path.join(work, "nowhere", "p.jpg"),
    }
    os.makedirs(bad["folder"])
    template = open(TEMPLATE, "rb").read()
    for i, (what, path) in enumerate(bad.items()):
        run = Run(batch, os.path.join(work, f"run{i}"))
        code, out = run([good, path, good])
        lines = out.splitlines()
        if code != 1:
            problems.append(f"{what}: exit status {code}, want 1: {out!r}")
        if not (lines and lines[0] == "ｴﾗｰNo:1004" and path in out and "内容:" in out):
            problems.append(f"{what}: message {out!r}")
        files = sorted(os.listdir(run.out))
        if files != ["写真帳.xls"]:
            problems.append(f"{what}: output folder holds {files}")
        elif open(os.path.join(run.out, "写真帳.xls"), "rb").read() != template:
            problems.append(f"{what}: the output is not the unchanged template copy")


def every_kind(batch, work, problems):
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
        problems.append(f"run: exit status {code}: {out!r}")
        return
    args = ["/usr/bin/python3", CHECKER,
            os.path.join(run.out, "写真帳.xls"), "--libreoffice", "--pdf"]
    for (path, kind), anchor in zip(kinds, ANCHORS):
        args += ["--picture", f"{anchor}:183:141:{kind}:{path}"]
    r = subprocess.run(args, capture_output=True, timeout=600)
    if r.returncode != 0:
        problems.append("check_pictures.py: " + (r.stdout + r.stderr).decode("utf-8", "replace"))


SCENARIOS = {"refused": refused, "every-kind": every_kind}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--batch", required=True)
    ap.add_argument("scenario", choices=sorted(SCENARIOS))
    a = ap.parse_args()
    if not os.access(a.batch, os.X_OK):
        print(f"skipped: no batch command at {a.batch}")
        return SKIP
    work = tempfile.mkdtemp(prefix=f"e2e-pictures-{a.scenario}-")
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
