#!/usr/bin/python3
"""Bad input end to end: the batch command on a fresh program folder with photographs, templates,
settings files and output folders that go wrong in every way a user's machine offers. Every run must
end with one message and an exit status, either "終了" and a workbook that LibreOffice reads, or the
message of the run's error path with the output left as it was before the run (absent when there was
no earlier file). Never a crash, a hang, a half-written file or a changed settings file.

    tests/e2e_robust/e2e_robust.py --batch BUILD/tavolen-batch SCENARIO

Scenarios:
  photo-set        every photograph of the shared set (and a generated 14.7-megapixel progressive
                   one), alone and all in one run
  bad-photo        500 photographs with one that is no picture at number 251; other bad photographs
                   (empty, truncated, missing, a folder, a GIF) in the middle of short runs
  templates        list.dat cut at many lengths, with bytes changed, not a workbook, missing, a folder
  output-folder    a read-only folder and a read-only output file (as an unprivileged user), a
                   read-only mount, an output file held open by LibreOffice, a missing folder
  output-file      an output name that is a symbolic link (to a file elsewhere, beside, relative,
                   not there yet), a read-only output file (whoever runs it), kept permissions
  earlier-file     failed runs over an earlier workbook (it stays as it was), names of 250 and 255
                   bytes, two runs on one output, an office program taking the file during a run
  kills            SIGINT, SIGTERM and SIGKILL at random moments of a run over an earlier workbook
  full-disk        a small file system that fills up at the copy and at the save (root only)
  settings         settings files with damaged lines, wrong encodings, values out of range
  limits           32,768 photographs; 32,767 that need rows past 65,536 and 32,767 that fit (65,535
                   rows, read back by Gnumeric); row ranges past row 65,536; exactly 65,536 rows

Exit status: 0 passed, 1 failed (every mismatch is listed), 77 skipped (a scenario that needs
pictures placed while the engine cannot yet place them, or root for mounts).
"""
import gzip
import os
import random
import signal
import time
import shutil
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
from e2e_support import (BATCH_TIMEOUT, DONE, SKIP, SOURCE, TEMPLATE, Program, can_run_as_user, ini_text, main,  # noqa: E402
                         read, write)

XLS_FIXTURES = os.path.join(SOURCE, "tests", "data", "xls")
PHOTOS = os.path.join(SOURCE, "tests", "data", "e2e_robust", "photos")
HANG = 30  # a run that only has to refuse something is over long before this
SOFFICE_TIMEOUT = 300
MESSAGE_70 = "Excelファイルが開かれています。\rExcelファイルを閉じて下さい。\r本ソフトを終了します。"
MESSAGE_76 = "ファイルが存在しません。\rlist.datを同一フォルダに格納下さい。"
MESSAGE_76_OUTPUT = "出力フォルダが存在しません。\r"  # followed by the folder text
MESSAGE_50289 = "プロジェクトが保護されています。\r保護を解除してから選択下さい。\r本ソフトを終了します。"
INPUT_CHECKS = ("フォルダを指定下さい。", "ファイル名を指定下さい。", "ファイルを選択下さい。")


def held(holder=None):
    """The message for an output that a spreadsheet program or another run holds: the known text, the
    file, and who holds it when its lock file says."""
    def test(m):
        return (m is not None and m.startswith(MESSAGE_70 + "\r") and "他のプログラムが開いているため書き込めません。" in m
                and (holder is None or m.endswith("\r使用中: " + holder)))
    return test


def not_writable(cause):
    """The message for an output that nothing holds but that may not be written: its description, which
    names the output file and the cause."""
    def test(m):
        return m is not None and m.startswith("ファイル「") and "out.xls」" in m and m.endswith(cause) and "\r" not in m
    return test


NO_PERMISSION = not_writable("に書き込む権限がありません。")
READ_ONLY = not_writable("は読み取り専用のため書き込めません。")
READ_ONLY_MOUNT = not_writable("は読み取り専用のファイルシステムにあるため書き込めません。")


def matches(want, m):
    return want(m) if callable(want) else m == want
NOT_YET = "まだサポートされていません"


def one_message(f, r, what):
    """The run ended by itself with exactly one message box and a status of the batch command."""
    ok = f.check(r.returncode in (0, 1), f"{what}: no orderly end: {r.describe()}")
    m = r.message or ""
    known = m in (DONE, MESSAGE_76, MESSAGE_50289) + INPUT_CHECKS or settings_message(m)
    known = known or held()(m) or (m.startswith("ファイル「") and "\r" not in m)
    known = known or (m.startswith(MESSAGE_76_OUTPUT) and m.count("\r") == 1)
    one = known or (r.generic() is not None and m.count("ｴﾗｰNo:") == 1)
    ok = f.check(one, f"{what}: not exactly one message: {r.describe()}") and ok
    return ok


def settings_message(text):
    """The message of settings that cannot be read: it names the settings file."""
    return "Ostrel.ini" in text and "ｴﾗｰNo:" not in text


def leftovers(folder, expected):
    """Files in folder beyond the expected names (temporary files left behind)."""
    return sorted(set(os.listdir(folder)) - set(expected))


def good_photos():
    return sorted(os.path.join(PHOTOS, n) for n in os.listdir(PHOTOS))


def big_photo(work):
    """A 5120x2880 progressive 4:4:4 JPEG of about 5 MB, like the largest photograph of the set."""
    path = os.path.join(work, "Volna_like_5120x2880.jpg")
    if not os.path.exists(path):
        subprocess.run(["convert", "-size", "5120x2880", "gradient:#204060-#e0c080", "-seed", "7",
                        "-attenuate", "6", "+noise", "Uniform", "-sampling-factor", "1x1", "-interlace",
                        "JPEG", "-quality", "90", path], check=True, capture_output=True, timeout=120)
    return path


def pictures_placed(batch, work):
    """Whether the engine places pictures yet: one run with one small photograph."""
    prog = Program(batch, work, "probe")
    r = prog.run([os.path.join(PHOTOS, "rose.jpg")])
    if r.message == DONE:
        return True
    g = r.generic()
    if g and NOT_YET in g[1]:
        return False
    return True  # anything else is a failure that the scenario itself reports


def libreoffice_views(paths, work):
    """Converts every workbook with one LibreOffice start (own profile) and returns, per path, None when
    LibreOffice wrote nothing, else (sheet names, number of pictures)."""
    outdir = tempfile.mkdtemp(prefix="lo-out-", dir=work)
    profile = tempfile.mkdtemp(prefix="lo-profile-", dir=work)
    names = {}
    staged = []
    for i, p in enumerate(paths):
        stem = f"book{i:03d}"
        s = os.path.join(outdir, stem + ".xls")
        shutil.copy(p, s)
        staged.append(s)
        names[p] = os.path.join(outdir, stem + ".xlsx")
    if staged:
        subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless", "--convert-to",
                        "xlsx", "--outdir", outdir] + staged, capture_output=True, timeout=SOFFICE_TIMEOUT)
    views = {}
    for p, x in names.items():
        if not os.path.exists(x) or os.path.getsize(x) == 0:
            views[p] = None
            continue
        with zipfile.ZipFile(x) as z:
            wb = z.read("xl/workbook.xml").decode("utf-8")
            sheets = [part.split('"')[0] for part in wb.split('<sheet name="')[1:]]
            pictures = sum(z.read(n).count(b"<xdr:pic>") for n in z.namelist()
                           if n.startswith("xl/drawings/drawing") and n.endswith(".xml"))
        views[p] = (sheets, pictures)
    return views


def gnumeric_pictures(path, work):
    """The number of pictures Gnumeric reads from the workbook, or None when it reads nothing."""
    out = os.path.join(tempfile.mkdtemp(prefix="gnumeric-", dir=work), "book.gnumeric")
    subprocess.run(["ssconvert", path, out], capture_output=True, timeout=SOFFICE_TIMEOUT)
    if not os.path.exists(out):
        return None
    with gzip.open(out) as g:
        return g.read().count(b"<gnm:SheetObjectImage ")


def check_done(f, r, prog, what, pending):
    """A finished run: "終了", the workbook beside, queued for LibreOffice."""
    if not one_message(f, r, what):
        return
    if f.check(r.message == DONE and r.returncode == 0, f"{what}: not finished: {r.describe()}"):
        out = os.path.join(prog.out, "out.xls")
        if f.check(os.path.exists(out), f"{what}: no workbook"):
            f.check(read(out)[:8] == bytes.fromhex("d0cf11e0a1b11ae1"), f"{what}: the workbook is no compound file")
            pending.append((what, out))
        f.check(not leftovers(prog.out, ["out.xls"]), f"{what}: files left beside: {leftovers(prog.out, ['out.xls'])}")


def check_with_libreoffice(f, pending, work, pictures):
    views = libreoffice_views([p for _, p in pending], work)
    for (what, path), n in zip(pending, pictures):
        v = views[path]
        if not f.check(v is not None, f"{what}: LibreOffice cannot read the workbook"):
            continue
        sheets, count = v
        f.check("Sheet1" in sheets, f"{what}: LibreOffice sees the sheets {sheets}")
        if n is not None:
            f.check(count == n, f"{what}: LibreOffice sees {count} pictures, want {n}")


def check_failed(f, r, prog, what, earlier, code=None, message=None, names=None, others=()):
    """A failed run: the error path's message; the output is the file that was there before the run
    (`earlier`: its bytes, or None for no file), and nothing else was left in the output folder (besides
    the files `others` put there)."""
    if not one_message(f, r, what):
        return
    f.check(r.returncode == 1, f"{what}: exit status {r.returncode}, want 1: {r.describe()}")
    if message is not None:
        f.check(matches(message, r.message), f"{what}: message {r.message!r}, want {message!r}")
    else:
        g = r.generic()
        if f.check(g is not None, f"{what}: not the generic error message: {r.describe()}") and code is not None:
            f.check(g[0] == code, f"{what}: error number {g[0]}, want {code}: {g[1]}")
        if g is not None and names is not None:
            f.check(names in g[1], f"{what}: the description does not name {names!r}: {g[1]}")
    out = os.path.join(prog.out, "out.xls")
    if earlier is None:
        f.check(not os.path.exists(out), f"{what}: an output file was written")
    elif f.check(os.path.exists(out), f"{what}: the earlier file is gone"):
        f.check(read(out) == earlier, f"{what}: the earlier file was changed")
    if os.path.isdir(prog.out):
        left = leftovers(prog.out, ["out.xls", *others])
        f.check(not left, f"{what}: files left in the output folder: {left}")


# ---- scenarios ----------------------------------------------------------------------------------

def scenario_photo_set(batch, work, f):
    if not pictures_placed(batch, work):
        return SKIP
    photos = good_photos() + [big_photo(work)]
    pending, counts = [], []
    for i, p in enumerate(photos):
        prog = Program(batch, work, f"one{i}")
        r = prog.run([p])
        check_done(f, r, prog, os.path.basename(p), pending)
        counts.append(1)
    prog = Program(batch, work, "all")
    r = prog.run(photos)
    check_done(f, r, prog, "all photographs in one run", pending)
    counts.append(len(photos))
    f.check(r.progress[-1:] == [f"{len(photos)}/{len(photos)}"], f"progress of the whole set: {r.progress}")
    check_with_libreoffice(f, pending, work, counts)


def scenario_bad_photo(batch, work, f):
    if not pictures_placed(batch, work):
        return SKIP
    template = read(TEMPLATE)
    good = [os.path.join(PHOTOS, n) for n in ("rose.jpg", "has-lens-info.jpg", "video-001.cmyk.jpg",
                                              "checkershadow_illusion4med_proof.jpg")]
    bad_dir = os.path.join(work, "bad")
    os.makedirs(bad_dir)
    not_picture = os.path.join(bad_dir, "写真251.jpg")
    write(not_picture, "これは写真ではありません。\r\n".encode("cp932"))

    # 500 photographs, number 251 no picture at all.
    prog = Program(batch, work, "five-hundred")
    entries = [good[i % len(good)] for i in range(500)]
    entries[250] = not_picture
    listfile = os.path.join(prog.root, "list.txt")
    write(listfile, ("\n".join(entries) + "\n").encode("utf-8"))
    r = prog.run(listfile=listfile)
    check_failed(f, r, prog, "500 photographs, number 251 bad", None, code=1004, names=not_picture)
    f.check(r.progress[-1:] == ["251/500"], f"the run did not stop at number 251: {r.progress[-3:]}")

    # Other bad photographs in the middle of a short run.
    jpeg = read(os.path.join(PHOTOS, "IMG_0001.JPG"))
    made = {
        "empty.jpg": b"",
        "header-only.jpg": jpeg[:200],
        "cut-in-scan.jpg": jpeg[:len(jpeg) // 3],
        "no-frame.jpg": bytes.fromhex("ffd8ffe000104a46494600010100000100010000ffd9"),
        "animation.jpg": b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                         b"\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
        "zeros.jpg": bytes(4096),
    }
    cases = []
    for name, data in made.items():
        p = os.path.join(bad_dir, name)
        write(p, data)
        cases.append(p)
    folder = os.path.join(bad_dir, "folder.jpg")
    os.makedirs(folder)
    pipe = os.path.join(bad_dir, "pipe.jpg")
    os.mkfifo(pipe)
    device = os.path.join(bad_dir, "zero.jpg")
    os.symlink("/dev/zero", device)
    cases += [folder, os.path.join(bad_dir, "missing.jpg"), pipe, device]
    pending, counts = [], []
    for i, p in enumerate(cases):
        prog = Program(batch, work, f"bad{i}")
        r = prog.run([good[0], p, good[1]], timeout=HANG)
        what = f"bad photograph {os.path.basename(p)}"
        if r.message == DONE:
            # A JPEG that merely ends early may be placed with its missing part grey.
            f.check(os.path.basename(p) == "cut-in-scan.jpg", f"{what}: accepted")
            check_done(f, r, prog, what, pending)
            counts.append(3)
            continue
        check_failed(f, r, prog, what, None, code=1004, names=p)
        f.check(r.progress[-1:] == ["2/3"], f"{what}: the run did not stop at number 2: {r.progress}")
    check_with_libreoffice(f, pending, work, counts)


def scenario_templates(batch, work, f):
    original = read(TEMPLATE)
    photo = os.path.join(PHOTOS, "rose.jpg")
    variants = []
    for n in (1, 8, 100, 511, 512, 513, 1024, 1536, 2048, 2560, 3072, 4096, 4608, 5120, len(original) - 512,
              len(original) - 1):
        variants.append((f"cut at {n} bytes", original[:n]))
    rnd = random.Random(20261220)
    for i in range(40):
        data = bytearray(original)
        for _ in range(rnd.randint(1, 8)):
            at = rnd.randrange(len(data))
            data[at] = rnd.randrange(256)
        variants.append((f"changed bytes #{i}", bytes(data)))
    # Changes inside the workbook records themselves (the stream lies in one piece in the file,
    # from its first record, BOF, on).
    start = original.find(bytes.fromhex("0908100000060500"))
    stream = workbook_stream_size(TEMPLATE)
    if f.check(start > 0 and stream, "the shipped template's workbook stream was not found"):
        for i in range(40):
            data = bytearray(original)
            for _ in range(rnd.randint(1, 4)):
                at = start + rnd.randrange(stream)
                data[at] = rnd.choice([0x00, 0xFF, 0x01, 0x80, data[at] ^ 0x10, rnd.randrange(256)])
            variants.append((f"changed records #{i}", bytes(data)))
    for name in ("text.xls", "biff5.xls", "encrypted.xls", "no-sheet1.xls", "empty.xls"):
        variants.append((f"fixture {name}", read(os.path.join(XLS_FIXTURES, name))))
    variants.append(("a photograph as template", read(photo)))
    variants.append(("a settings file as template", ini_text()))

    pending, counts = [], []
    finished = 0
    for i, (what, data) in enumerate(variants):
        prog = Program(batch, work, f"t{i}", template=None)
        write(prog.template, data)
        r = prog.run([photo], timeout=HANG)
        if r.message == DONE:
            finished += 1
            check_done(f, r, prog, what, pending)
            counts.append(1)
        else:
            check_failed(f, r, prog, what, None)
        f.check(read(prog.template) == data, f"{what}: the template itself was changed")
    f.note(f"{finished} of {len(variants)} damaged templates gave a finished workbook")
    check_with_libreoffice(f, pending, work, counts)

    # A named pipe and a device in its place: refused at once, never waited on or read for ever.
    for name, what, make in (("pipe-template", "a named pipe as list.dat", os.mkfifo),
                             ("device-template", "/dev/zero as list.dat", lambda p: os.symlink("/dev/zero", p))):
        prog = Program(batch, work, name, template=None)
        make(prog.template)
        r = prog.run([photo], timeout=HANG)
        check_failed(f, r, prog, what, None)

    # No template, and a folder in its place.
    prog = Program(batch, work, "no-template", template=None)
    r = prog.run([photo])
    check_failed(f, r, prog, "no list.dat", None, message=MESSAGE_76)
    prog = Program(batch, work, "folder-template", template=None)
    os.makedirs(prog.template)
    r = prog.run([photo])
    check_failed(f, r, prog, "a folder named list.dat", None)


def workbook_stream_size(path):
    import olefile
    with olefile.OleFileIO(path) as o:
        return o.get_size("Workbook") if o.exists("Workbook") else 0


def scenario_output_folder(batch, work, f):
    template = read(TEMPLATE)
    photo = os.path.join(PHOTOS, "rose.jpg")
    old = b"an older workbook of the same name\n"
    placed = pictures_placed(batch, work)

    def finished_or_picture_refusal(r, prog, what):
        if placed:
            check_done(f, r, prog, what, [])
        else:
            check_failed(f, r, prog, what, None)

    # Missing output folder: the copy's 76.
    prog = Program(batch, work, "missing")
    missing = os.path.join(prog.root, "no-such-folder") + os.sep
    r = prog.run([photo], path=missing)
    check_failed(f, r, prog, "missing output folder", None, message=MESSAGE_76_OUTPUT + missing)

    # An output file held open by LibreOffice: its lock file stands beside it.
    prog = Program(batch, work, "locked")
    out = os.path.join(prog.out, "out.xls")
    write(out, old)
    lock = os.path.join(prog.out, ".~lock.out.xls#")
    write(lock, b",someone,host,20.12.2026 09:00,file:///home/someone/.config/libreoffice/4;")
    r = prog.run([photo])
    if one_message(f, r, "locked output"):
        f.check(held("someone@host")(r.message), f"locked output: {r.describe()}")
    f.check(read(out) == old, "locked output: the open file was changed")
    f.check(not leftovers(prog.out, ["out.xls", ".~lock.out.xls#"]), f"locked output: {leftovers(prog.out, ['out.xls', '.~lock.out.xls#'])}")

    # Output folder that is a file.
    prog = Program(batch, work, "file-as-folder")
    write(os.path.join(prog.root, "plain"), b"x")
    r = prog.run([photo], path=os.path.join(prog.root, "plain") + os.sep)
    one_message(f, r, "a file as output folder")
    f.check(r.returncode == 1, f"a file as output folder: {r.describe()}")

    if can_run_as_user():
        # Read-only folder, as a user who may not write there.
        prog = Program(batch, work, "readonly-folder")
        for d in (work, prog.root, prog.app):
            os.chmod(d, 0o755)
        os.chmod(prog.out, 0o555)
        r = prog.run([photo], user="nobody")
        check_failed(f, r, prog, "read-only folder (as nobody)", None, message=NO_PERMISSION)
        f.check(os.listdir(prog.out) == [], f"read-only folder: files appeared: {os.listdir(prog.out)}")

        # A read-only output file in a folder the user may write.
        prog = Program(batch, work, "readonly-file")
        for d in (work, prog.root, prog.app):
            os.chmod(d, 0o755)
        os.chmod(prog.out, 0o777)
        out = os.path.join(prog.out, "out.xls")
        write(out, old)
        os.chmod(out, 0o444)
        r = prog.run([photo], user="nobody")
        if one_message(f, r, "read-only output file (as nobody)"):
            f.check(READ_ONLY(r.message), f"read-only output file: {r.describe()}")
        f.check(read(out) == old, "read-only output file: it was changed")
        f.check(not leftovers(prog.out, ["out.xls"]), f"read-only output file: {leftovers(prog.out, ['out.xls'])}")

        # Writable folder, unprivileged user: the normal run works there as well.
        prog = Program(batch, work, "as-nobody")
        for d in (work, prog.root, prog.app):
            os.chmod(d, 0o755)
        os.chmod(prog.out, 0o777)
        r = prog.run([photo], user="nobody")
        finished_or_picture_refusal(r, prog, "writable folder (as nobody)")
    else:
        f.note("not root or no setpriv: the unprivileged-user cases were left out")

    if os.geteuid() == 0:
        # A read-only mount: refused even for the superuser.
        prog = Program(batch, work, "readonly-mount")
        if mount(["--bind", prog.out, prog.out]) and mount(["-o", "remount,bind,ro", prog.out]):
            try:
                r = prog.run([photo])
                check_failed(f, r, prog, "read-only mount", None, message=READ_ONLY_MOUNT)
            finally:
                umount(prog.out)
        else:
            umount(prog.out)
            f.note("read-only bind mount not possible here")


def scenario_output_file(batch, work, f):
    """What the output name already is: a symbolic link, a read-only file, a file with its own permissions.
    Each case: (what, prepare(prog) -> None, the message wanted, check(prog) -> list of mismatches)."""
    photo = os.path.join(PHOTOS, "rose.jpg")
    old = b"an older workbook of the same name\n"
    OLE = bytes.fromhex("d0cf11e0a1b11ae1")

    def is_workbook(path):
        return os.path.isfile(path) and read(path)[:8] == OLE

    def link_to(target):
        def prepare(prog):
            os.symlink(target(prog), os.path.join(prog.out, "out.xls"))
        return prepare

    def elsewhere(prog):
        os.makedirs(os.path.join(prog.root, "real"), exist_ok=True)
        path = os.path.join(prog.root, "real", "book.xls")
        if not os.path.exists(path):
            write(path, old)
        return path

    def beside(prog):
        path = os.path.join(prog.out, "book.xls")
        if not os.path.exists(path):
            write(path, old)
        return path

    def read_only(target):
        def prepare(prog):
            path = target(prog)
            os.chmod(path, 0o444)
        return prepare

    def out(prog):
        path = os.path.join(prog.out, "out.xls")
        if not os.path.exists(path):
            write(path, old)
        return path

    def both(*steps):
        def prepare(prog):
            for s in steps:
                s(prog)
        return prepare

    def mode(path):
        return os.stat(path).st_mode & 0o7777

    def reached(target, link=True, names=("out.xls",)):
        def check(prog):
            bad = []
            o = os.path.join(prog.out, "out.xls")
            if link and not os.path.islink(o):
                bad.append("out.xls is no longer a symbolic link")
            if not is_workbook(target(prog)):
                bad.append("the link's target does not hold the workbook")
            left = leftovers(prog.out, names)
            if left:
                bad.append(f"files left: {left}")
            return bad
        return check

    def unchanged(path_of, want_mode=0o444, names=("out.xls",)):
        def check(prog):
            bad = []
            p = path_of(prog)
            if read(p) != old:
                bad.append("the read-only file was changed")
            if mode(p) != want_mode:
                bad.append(f"its mode is {oct(mode(p))}")
            left = leftovers(prog.out, names)
            if left:
                bad.append(f"files left: {left}")
            return bad
        return check

    def keeps_mode(want):
        def check(prog):
            p = os.path.join(prog.out, "out.xls")
            bad = [] if is_workbook(p) else ["no workbook"]
            if mode(p) != want:
                bad.append(f"mode {oct(mode(p))}, want {oct(want)}")
            return bad
        return check

    def dangling_target(prog):
        return os.path.join(prog.root, "real", "new.xls")

    def dangling(prog):
        os.makedirs(os.path.join(prog.root, "real"), exist_ok=True)
        os.symlink(dangling_target(prog), os.path.join(prog.out, "out.xls"))

    def relative(prog):
        elsewhere(prog)
        os.symlink(os.path.join("..", "real", "book.xls"), os.path.join(prog.out, "out.xls"))

    def private(prog):
        os.chmod(out(prog), 0o600)

    cases = [
        ("link to a file in another folder", link_to(elsewhere), DONE, reached(elsewhere)),
        ("link to a file in the same folder", link_to(beside), DONE, reached(beside, names=("out.xls", "book.xls"))),
        ("relative link", relative, DONE, reached(elsewhere)),
        ("link to a file not there yet", dangling, DONE, reached(dangling_target)),
        ("read-only output file", read_only(out), READ_ONLY, unchanged(out)),
        ("link to a read-only file", both(link_to(elsewhere), read_only(elsewhere)), READ_ONLY, unchanged(elsewhere)),
        ("output file of mode 0600", private, DONE, keeps_mode(0o600)),
    ]
    for i, (what, prepare, message, check) in enumerate(cases):
        prog = Program(batch, work, f"case{i}")
        prepare(prog)
        r = prog.run([photo])
        if one_message(f, r, what):
            f.check(matches(message, r.message), f"{what}: message {r.message!r}, want {message!r}")
            f.check(r.returncode == (0 if message == DONE else 1), f"{what}: exit {r.returncode}")
        for m in check(prog):
            f.check(False, f"{what}: {m}")

    # A new output file gets the usual permissions of the user's umask, whatever threads the run starts.
    prog = Program(batch, work, "umask")
    saved = os.umask(0o027)
    try:
        r = prog.run([photo])
    finally:
        os.umask(saved)
    if one_message(f, r, "umask 027"):
        f.check(r.message == DONE, f"umask 027: {r.describe()}")
        p = os.path.join(prog.out, "out.xls")
        f.check(os.path.exists(p) and mode(p) == 0o640, f"umask 027: mode {oct(mode(p)) if os.path.exists(p) else None}")


def scenario_earlier_file(batch, work, f):
    """A run that fails leaves the user's earlier workbook of that name as it was, and nothing where there
    was none; long names work; a second run on the same output, or an office program that takes the file
    during a run, gets the 70 message."""
    photo = os.path.join(PHOTOS, "rose.jpg")
    old = b"the user's earlier ledger\n"
    bad = os.path.join(work, "not-a-photo.jpg")
    write(bad, b"no picture at all")
    damaged = read(TEMPLATE)[:3000]

    # Each: (what, ini, template bytes or None for the shipped one, photos, earlier file or None, want code).
    cases = [
        ("a bad photograph, earlier file", None, None, [photo, bad], old, 1004),
        ("a bad photograph, no earlier file", None, None, [photo, bad], None, 1004),
        ("繰返数=0, earlier file", ini_text(k=0), None, [photo], old, 11),
        ("a damaged template, earlier file", None, damaged, [photo], old, 1004),
    ]
    for i, (what, ini, template, photos, earlier, code) in enumerate(cases):
        prog = Program(batch, work, f"fail{i}", ini=ini)
        if template is not None:
            write(prog.template, template)
        if earlier is not None:
            write(os.path.join(prog.out, "out.xls"), earlier)
        r = prog.run(photos)
        check_failed(f, r, prog, what, earlier, code=code)
        g = r.generic()
        if template is not None and g:
            f.check("list.dat" in g[1] and ".~tv" not in g[1], f"{what}: the message does not name list.dat: {g[1]}")

    # Names as long as the file system takes: 82 kanji and ".xls" (250 bytes), 251 letters and ".xls".
    for what, name in (("82 kanji", "写" * 82 + ".xls"), ("255 bytes", "a" * 251 + ".xls")):
        prog = Program(batch, work, f"long{len(name)}")
        r = prog.run([photo], name=name)
        if one_message(f, r, what):
            f.check(r.message == DONE, f"{what}: {r.describe()}")
        f.check(os.listdir(prog.out) == [name], f"{what}: the folder holds {sorted(os.listdir(prog.out))}")

    # Two runs on one output: the second is refused while the first works; the first finishes.
    slow = [big_photo(work)] * 24
    prog = Program(batch, work, "two-runs")
    write(os.path.join(prog.out, "out.xls"), old)
    first = start(prog, slow)
    if wait_for_progress(first):
        second = prog.run([photo])
        if one_message(f, second, "the second run"):
            f.check(held()(second.message), f"the second run: {second.describe()}")
    out, _ = first.communicate(timeout=BATCH_TIMEOUT)
    f.check(first.returncode == 0 and out.decode().strip() == DONE, f"the first run: {first.returncode} {out!r}")
    f.check(read(os.path.join(prog.out, "out.xls"))[:8] == OLE, "two runs: the output is not the first run's workbook")
    f.check(os.listdir(prog.out) == ["out.xls"], f"two runs: the folder holds {sorted(os.listdir(prog.out))}")

    # An office program opens the file in spite of the run's lock (its lock file takes the place of ours).
    prog = Program(batch, work, "office-opens")
    write(os.path.join(prog.out, "out.xls"), old)
    lock = os.path.join(prog.out, ".~lock.out.xls#")
    first = start(prog, slow)
    if wait_for_progress(first):
        os.unlink(lock)
        write(lock, b",someone,host,20.12.2026 09:00,file:///home/someone/.config/libreoffice/4;")
    out, _ = first.communicate(timeout=BATCH_TIMEOUT)
    f.check(first.returncode == 1 and held("someone@host")(out.decode().rstrip("\n").replace("\n", "\r")),
            f"office program mid-run: {first.returncode} {out!r}")
    f.check(read(os.path.join(prog.out, "out.xls")) == old, "office program mid-run: the earlier file was changed")
    f.check(sorted(os.listdir(prog.out)) == [".~lock.out.xls#", "out.xls"],
            f"office program mid-run: the folder holds {sorted(os.listdir(prog.out))}")


OLE = bytes.fromhex("d0cf11e0a1b11ae1")


def start(prog, photos, name="out"):
    """The batch command started in the background, its progress on a pipe. Without the prepared-picture
    cache: these runs are timed or interrupted, so each must do the whole preparation, which entries left
    by an earlier case (the same photograph) would skip."""
    cmd = [prog.batch, "--program-folder", prog.app, "--folder", prog.out + os.sep, "--file-name", name,
           "--title", "t", "--no-cache", "--"] + list(photos)
    return subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def wait_for_progress(p, caption="1/"):
    """Reads the run's progress until a caption starting with `caption` appears (False: it ended first)."""
    while True:
        line = p.stderr.readline()
        if not line:
            return False
        if line.decode(errors="replace").startswith(caption):
            return True


def scenario_kills(batch, work, f):
    """Interrupts, terminations and kills at random moments of a run over an earlier file: the output is
    always the earlier file or the finished workbook; after SIGINT or SIGTERM nothing else is left, after a
    kill the next run in that folder removes what is left."""
    photos = [big_photo(work)] * 12
    old = b"the user's earlier ledger\n"
    reference = Program(batch, work, "reference")
    p = start(reference, photos)
    out, _ = p.communicate(timeout=BATCH_TIMEOUT)
    if not f.check(p.returncode == 0 and out.decode().strip() == DONE, f"reference run: {p.returncode} {out!r}"):
        return
    finished = read(os.path.join(reference.out, "out.xls"))
    started = time.monotonic()
    start(reference, photos).communicate(timeout=BATCH_TIMEOUT)
    length = time.monotonic() - started
    rnd = random.Random(18)
    outcomes = {"earlier": 0, "finished": 0}
    for i in range(24):
        sig = (signal.SIGINT, signal.SIGTERM, signal.SIGKILL)[i % 3]
        prog = Program(batch, work, f"k{i}")
        out = os.path.join(prog.out, "out.xls")
        write(out, old)
        p = start(prog, photos)
        time.sleep(rnd.uniform(0, length * 1.1))
        p.send_signal(sig)
        p.communicate(timeout=BATCH_TIMEOUT)
        what = f"{signal.Signals(sig).name} after {i}"
        now = read(out)
        if now == old:
            outcomes["earlier"] += 1
        elif f.check(now[:8] == OLE and len(now) == len(finished), f"{what}: the output is neither file"):
            outcomes["finished"] += 1
        left = leftovers(prog.out, ["out.xls"])
        if sig != signal.SIGKILL:
            f.check(not left, f"{what}: files left: {left}")
        # The next run in that folder clears what a killed run left, and finishes.
        r = prog.run([os.path.join(PHOTOS, "rose.jpg")], name="next")
        f.check(r.message == DONE, f"{what}: the next run: {r.describe()}")
        left = leftovers(prog.out, ["out.xls", "next.xls"])
        f.check(not left, f"{what}: files left after the next run: {left}")
    f.note(f"outcomes: {outcomes}, run length {length:.2f} s")


def mount(args):
    return subprocess.run(["mount"] + args, capture_output=True).returncode == 0


def umount(path):
    subprocess.run(["umount", path], capture_output=True)


def scenario_full_disk(batch, work, f):
    if os.geteuid() != 0:
        return SKIP
    template = read(TEMPLATE)
    photo = os.path.join(PHOTOS, "rose.jpg")
    placed = pictures_placed(batch, work)

    # Full before the copy: nothing may be left behind.
    prog = Program(batch, work, "full-at-copy")
    if not mount(["-t", "tmpfs", "-o", "size=8k,nr_inodes=64", "tmpfs", prog.out]):
        f.note("tmpfs cannot be mounted here")
        return SKIP
    try:
        fill(prog.out)
        r = prog.run([photo])
        check_failed(f, r, prog, "disk full at the copy", None, code=61, others=["filler"],
                     names=f"フォルダ「{prog.out}」のあるディスクがいっぱいです")
    finally:
        umount(prog.out)

    # Room for the copy, not for the saved workbook with its photograph.
    if not placed:
        f.note("pictures are not placed yet: the full disk at saving was left out")
        return
    prog = Program(batch, work, "full-at-save")
    big = os.path.join(PHOTOS, "IMG_0001.JPG")
    size = (len(template) + 4095) // 4096 * 4096 + 4096
    mount(["-t", "tmpfs", "-o", f"size={size},nr_inodes=64", "tmpfs", prog.out])
    try:
        r = prog.run([big])
        check_failed(f, r, prog, "disk full at the save", None, code=61,
                     names=f"フォルダ「{prog.out}」のあるディスクがいっぱいです")
    finally:
        umount(prog.out)


def fill(folder):
    """Fills the file system of folder to the last byte with one file, "filler"."""
    try:
        with open(os.path.join(folder, "filler"), "wb", buffering=0) as out:
            while True:
                out.write(b"\0" * 1024)
    except OSError:
        pass


def scenario_settings(batch, work, f):
    template = read(TEMPLATE)
    photo = os.path.join(PHOTOS, "rose.jpg")
    good = ini_text()
    lines = good.split(b"\r\n")
    rnd = random.Random(7)
    refused = {
        "empty file": b"",
        "binary garbage": bytes(rnd.randrange(256) for _ in range(2048)),
        "cut inside the 繰返数 line": good[:good.index("繰返数".encode("cp932")) + 2],
        "a value that is no number": good.replace(b"=7.5", b"=abc"),
        "a value with a unit": good.replace(b"=7.5", "=7.5cm".encode("cp932")),
        "a decimal comma": good.replace(b"=7.5", b"=7,5"),
        "a byte value of 300": good.replace("繰返数=3".encode("cp932"), "繰返数=300".encode("cp932")),
        "a negative byte value": good.replace("画像行=1".encode("cp932"), "画像行=-2".encode("cp932")),
        "a number too large": good.replace(b"=7.5", b"=1e400"),
        "saved as UTF-8 with a byte order mark": b"\xef\xbb\xbf" + good.decode("cp932").encode("utf-8"),
        "saved as UTF-16": good.decode("cp932").encode("utf-16"),
        "saved as UTF-8 without a byte order mark": good.decode("cp932").encode("utf-8"),
        "the section missing": b"\r\n".join(lines[1:]),
        "a key missing": b"\r\n".join(l for l in lines if not l.startswith("ページ行".encode("cp932"))),
        "a key split over two lines": good.replace("画像横=10".encode("cp932"), "画像横\r\n=10".encode("cp932")),
        "keys in another section": good.replace(b"[Soft]", b"[Hard]"),
    }
    accepted = {
        "comments, blanks and other sections around": b"; note\r\n[Other]\r\nx=1\r\n\r\n  [ SOFT ]  \r\n" +
        b"\r\n".join(b"  " + l.replace(b"=", b" = ") + b"\t" for l in lines[1:] if l) + b"\r\n[More]\r\ny=2\r\n",
        "line feeds only, no end at the last line": good.replace(b"\r\n", b"\n").rstrip(b"\n"),
        "a garbage line inside the section": good.replace(b"[Soft]\r\n", b"[Soft]\r\n\x81\x5b]]==\x00\xff\r\n"),
        "a second Soft section later": good + b"[Soft]\r\n" + "画像縦=99".encode("cp932") + b"\r\n",
        "a folder value with trail bytes": good.replace("フォルダ=".encode("cp932"), "フォルダ=/表/ソ/能/".encode("cp932")),
        # As Windows reads them: a value ends at a NUL, a CR alone ends a line, quotes around a value go.
        "NUL inside a value": good.replace(b"=7.5", b"=7\x005"),
        "lone carriage returns": good.replace(b"\r\n", b"\r"),
        "values in double quotes": good.replace(b"=7.5", b'="7.5"').replace("フォルダ=".encode("cp932"), "フォルダ=\"\"".encode("cp932")),
    }
    for i, (what, data) in enumerate(refused.items()):
        prog = Program(batch, work, f"refused{i}", ini=data)
        r = prog.run([photo], timeout=HANG)
        if one_message(f, r, what):
            f.check(r.returncode == 1 and settings_message(r.message) and "設定ファイル" in r.message,
                    f"{what}: not refused as a settings failure: {r.describe()}")
            if "UTF" in what:
                f.check("Shift_JIS" in r.message, f"{what}: the message does not name Shift_JIS: {r.message}")
        f.check(read(prog.settings) == data, f"{what}: the settings file was changed")
        f.check(not os.path.exists(os.path.join(prog.out, "out.xls")), f"{what}: a workbook was written")
        f.check(sorted(os.listdir(prog.app)) == ["Ostrel.ini", "list.dat"], f"{what}: {os.listdir(prog.app)}")
    for name, what, make in (("pipe-ini", "a named pipe as Ostrel.ini", os.mkfifo),
                             ("device-ini", "/dev/zero as Ostrel.ini", lambda p: os.symlink("/dev/zero", p))):
        prog = Program(batch, work, name)
        os.remove(prog.settings)
        make(prog.settings)
        r = prog.run([photo], timeout=HANG)
        if one_message(f, r, what):
            f.check(r.returncode == 1 and settings_message(r.message),
                    f"{what}: not refused as a settings failure: {r.describe()}")
        f.check(not os.path.exists(os.path.join(prog.out, "out.xls")), f"{what}: a workbook was written")
    placed = pictures_placed(batch, work)
    for i, (what, data) in enumerate(accepted.items()):
        prog = Program(batch, work, f"accepted{i}", ini=data)
        r = prog.run([photo])
        if placed:
            check_done(f, r, prog, what, [])
        else:
            check_failed(f, r, prog, what, None)
        f.check(read(prog.settings) == data, f"{what}: the settings file was changed")
        f.check(sorted(os.listdir(prog.app)) == ["Ostrel.ini", "list.dat"], f"{what}: {os.listdir(prog.app)}")

    # Zero photographs per page: the layout divides by zero after the copy.
    prog = Program(batch, work, "k0", ini=ini_text(k=0))
    r = prog.run([photo])
    check_failed(f, r, prog, "繰返数=0", None, code=11)


def scenario_limits(batch, work, f):
    template = read(TEMPLATE)
    photo = os.path.join(PHOTOS, "rose.jpg")

    # 32,768 photographs: more than a list holds; the count overflows before the copy.
    prog = Program(batch, work, "32768")
    listfile = os.path.join(prog.root, "list.txt")
    write(listfile, ((photo + "\n") * 32768).encode("utf-8"))
    r = prog.run(listfile=listfile)
    check_failed(f, r, prog, "32,768 photographs", None, code=6)
    f.check(r.progress == [], f"32,768 photographs: progress shown: {r.progress[:3]}")

    # 32,767 photographs with the shipped layout: 851,955 rows, refused before any photograph.
    prog = Program(batch, work, "32767")
    listfile = os.path.join(prog.root, "list.txt")
    write(listfile, ((photo + "\n") * 32767).encode("utf-8"))
    r = prog.run(listfile=listfile)
    check_failed(f, r, prog, "32,767 photographs (rows 1:851955)", None, code=1004)
    f.check(r.progress == [], f"32,767 photographs: progress shown: {r.progress[:3]}")

    # The largest run the rules allow: 32,767 photographs, 255 to a page, one row each (H = 0.3 cm
    # gives R = 1): 65,535 rows. Gnumeric reads it in seconds (LibreOffice needs minutes).
    prog = Program(batch, work, "32767-fits", ini=ini_text(H=0.3, W=0.5, C=1, G=1, P=1, k=255))
    listfile = os.path.join(prog.root, "list.txt")
    write(listfile, ((photo + "\n") * 32767).encode("utf-8"))
    r = prog.run(listfile=listfile)
    check_done(f, r, prog, "32,767 photographs on 65,535 rows", [])
    f.check(r.progress[-1:] == ["32767/32767"], f"32,767 photographs: last progress {r.progress[-1:]}")
    if r.message == DONE:
        count = gnumeric_pictures(os.path.join(prog.out, "out.xls"), work)
        f.check(count == 32767, f"32,767 photographs: Gnumeric sees {count} pictures")

    # One photograph, 128 per page: 128 × R rows. R = 513 gives 65,664 rows (past the sheet),
    # R = 512 exactly 65,536 (the whole sheet).
    prog = Program(batch, work, "rows-65664", ini=ini_text(H=326.3, k=128))
    r = prog.run([photo])
    check_failed(f, r, prog, "rows 1:65664", None, code=1004)
    prog = Program(batch, work, "rows-65536", ini=ini_text(H=325.6, k=128))
    r = prog.run([photo])
    g = r.generic()
    if pictures_placed(batch, work):
        pending = []
        check_done(f, r, prog, "rows 1:65536", pending)
        check_with_libreoffice(f, pending, work, [1])
    else:
        check_failed(f, r, prog, "rows 1:65536", None)
        f.check(g is not None and NOT_YET in g[1], f"rows 1:65536 stopped before the picture: {r.describe()}")


SCENARIOS = {
    "photo-set": scenario_photo_set,
    "bad-photo": scenario_bad_photo,
    "templates": scenario_templates,
    "output-folder": scenario_output_folder,
    "output-file": scenario_output_file,
    "earlier-file": scenario_earlier_file,
    "kills": scenario_kills,
    "full-disk": scenario_full_disk,
    "settings": scenario_settings,
    "limits": scenario_limits,
}


if __name__ == "__main__":
    sys.exit(main(__doc__, SCENARIOS, "e2e-robust"))
