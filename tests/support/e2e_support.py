"""What the three end-to-end harnesses (tests/e2e, tests/e2e_pictures, tests/e2e_robust) share: the
repository's paths, settings files, a fresh program folder, running the batch command (also as an
unprivileged user), its result, the list of mismatches and the harness's main().

A harness imports it with

    sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
    from e2e_support import ...
"""
import argparse
import os
import pwd
import re
import shutil
import subprocess
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TEMPLATES = os.path.join(SOURCE, "templates")
TEMPLATE = os.path.join(TEMPLATES, "list.dat")
SHIPPED_SETTINGS = os.path.join(TEMPLATES, "Ostrel.ini")
DATA = os.path.join(SOURCE, "tests", "data")
PICTURE_CHECKER = os.path.join(SOURCE, "tests", "spreadsheet", "engine", "check_pictures.py")

SKIP = 77  # the exit status ctest counts as skipped
BATCH_TIMEOUT = 120

# The run's generic error message: "ｴﾗｰNo:N", a CR, this text and the error's description.
GENERIC = "場所、ｴﾗｰNo、内容を控え連絡下さい。内容:"
DONE = "終了"
# The title, subtitle and comment boxes of a run unless a scenario types others.
TITLE = "工事写真帳 ①"
SUBTITLE = "配筋検査～第2工区"
COMMENT = "晴れ、気温 12.5℃"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    """Writes bytes to path (its folder made when missing); returns the path."""
    folder = os.path.dirname(path)
    if folder:
        os.makedirs(folder, exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


def ini_text(H=7.5, W=10, C=5, G=1, P=1, k=3, folder=""):
    """A settings file Ostrel.ini in code page 932. Numbers are written as a person would (5, 6.5);
    a text is written as it stands, for values that are no number."""
    def text(v):
        if isinstance(v, str):
            return v
        return str(int(v)) if float(v).is_integer() else repr(float(v))
    lines = ["[Soft]", f"画像縦={text(H)}", f"画像横={text(W)}", f"コメント={text(C)}", f"画像行={text(G)}",
             f"ページ行={text(P)}", f"繰返数={text(k)}", f"フォルダ={folder}"]
    return ("\r\n".join(lines) + "\r\n").encode("cp932")


class Failures:
    """The mismatches of one scenario, and notes on what it left out."""

    def __init__(self, scenario):
        self.scenario, self.items, self.notes = scenario, [], []

    def check(self, ok, what):
        if not ok:
            self.items.append(what)
        return ok

    def fail(self, what):
        self.items.append(what)

    def equal(self, got, want, what):
        return self.check(got == want, f"{what}: got {got!r}, want {want!r}")

    def near(self, got, want, tol, what):
        return self.check(got is not None and abs(got - want) <= tol,
                          f"{what}: got {got!r}, want {want!r} ± {tol}")

    def note(self, text):
        self.notes.append(text)

    def finish(self):
        for n in self.notes:
            print(f"  note: {n}")
        if self.items:
            print(f"{self.scenario}: {len(self.items)} mismatches")
            for m in self.items:
                print("  " + m)
            return 1
        print(f"{self.scenario}: passed")
        return 0


def can_run_as_user():
    """Whether runs as another user are possible: root, and setpriv at hand."""
    return os.geteuid() == 0 and shutil.which("setpriv") is not None


def readable_copy(path, folder):
    """A copy of path in folder that every user may read (and run, for a program). A run as an
    unprivileged user must not read from the checkout or the build folder: their parents may be
    closed to other users (a clone under a home folder of mode 0700)."""
    os.makedirs(folder, exist_ok=True)
    os.chmod(folder, 0o755)
    target = os.path.join(folder, os.path.basename(path))
    if not os.path.exists(target):
        shutil.copy(path, target)
        os.chmod(target, 0o755 if os.access(path, os.X_OK) else 0o644)
    return target


def batch_command(batch, app, folder, name, title="", subtitle="", comment="", photos=(), listfile=None,
                  user=None, readable=None):
    """The batch command's line for one run. With `user`, it runs as that user through setpriv, and
    the program and the photographs are first copied into `readable`, a folder that user may read."""
    if user:
        batch = readable_copy(batch, readable)
        photos = [readable_copy(p, readable) if os.path.isfile(p) else p for p in photos]
        if listfile:
            listfile = readable_copy(listfile, readable)
    cmd = [batch, "--program-folder", app, "--folder", folder, "--file-name", name, "--title", title,
           "--subtitle", subtitle, "--comment", comment]
    cmd += ["--list", listfile] if listfile else ["--"] + list(photos)
    if user:
        pw = pwd.getpwnam(user)
        cmd = ["setpriv", f"--reuid={pw.pw_uid}", f"--regid={pw.pw_gid}", "--clear-groups", "--"] + cmd
    return cmd


class Result:
    """One run of the batch command: exit status, the text of its message box, its progress."""

    def __init__(self, cmd, timeout=BATCH_TIMEOUT):
        self.cmd = cmd
        try:
            p = subprocess.run(cmd, capture_output=True, timeout=timeout)
            self.returncode, out, err = p.returncode, p.stdout, p.stderr
        except subprocess.TimeoutExpired as e:
            self.returncode, out, err = "timeout", e.stdout or b"", e.stderr or b""
        self.stdout = out.decode("utf-8", "replace")
        self.stderr = err.decode("utf-8", "replace")
        # Standard output holds the text of the run's message box, its CRs as newlines; standard error
        # one progress caption per line (not a terminal here).
        self.message = self.stdout.removesuffix("\n").replace("\n", "\r")
        self.progress = [line for line in self.stderr.split("\n") if re.fullmatch(r"[0-9]+/[0-9]+", line)]

    def generic(self):
        """(code, description) of the generic error message, or None."""
        m = self.message
        if not m.startswith("ｴﾗｰNo:"):
            return None
        head, _, rest = m.partition("\r")
        if not rest.startswith(GENERIC):
            return None
        try:
            return int(head[len("ｴﾗｰNo:"):]), rest[len(GENERIC):]
        except ValueError:
            return None

    def describe(self):
        return f"exit {self.returncode}, message {self.message!r}, stderr {self.stderr[-600:]!r}"


class Program:
    """A fresh program folder (list.dat, Ostrel.ini) and an output folder in `work`/`name`.
    `ini` is the settings file's bytes (default: ini_text()); `template` None leaves list.dat out."""

    def __init__(self, batch, work, name="", template=TEMPLATE, ini=None):
        self.batch = batch
        self.root = os.path.join(work, name) if name else work
        self.app = os.path.join(self.root, "app")
        self.out = os.path.join(self.root, "out")
        os.makedirs(self.app)
        os.makedirs(self.out)
        if template is not None:
            shutil.copy(template, os.path.join(self.app, "list.dat"))
        write(os.path.join(self.app, "Ostrel.ini"), ini_text() if ini is None else ini)

    @property
    def template(self):
        return os.path.join(self.app, "list.dat")

    @property
    def settings(self):
        return os.path.join(self.app, "Ostrel.ini")

    def run(self, photos=None, name="out", path=None, listfile=None, user=None, timeout=BATCH_TIMEOUT,
            title=TITLE, subtitle=SUBTITLE, comment=COMMENT):
        """One run with the output folder box `path` (default: the output folder and its separator)."""
        folder = (self.out + os.sep) if path is None else path
        return Result(batch_command(self.batch, self.app, folder, name, title, subtitle, comment, photos or [],
                                    listfile, user, os.path.join(self.root, "readable")), timeout)


def main(doc, scenarios, prefix, needs_batch=None):
    """Runs the scenario named on the command line: `scenarios` maps names to functions
    f(batch, work, failures) that return SKIP when they cannot run here. `needs_batch` names the
    scenarios that need the batch command built (default: all)."""
    ap = argparse.ArgumentParser(description=doc.splitlines()[0] if doc else None)
    ap.add_argument("--batch", default="")
    ap.add_argument("scenario", choices=sorted(scenarios))
    a = ap.parse_args()
    batch = os.path.abspath(a.batch) if a.batch else ""
    if (needs_batch is None or a.scenario in needs_batch) and not os.access(batch, os.X_OK):
        print(f"{a.scenario}: skipped, no batch command at {a.batch}")
        return SKIP
    work = tempfile.mkdtemp(prefix=f"{prefix}-{a.scenario}-")
    f = Failures(a.scenario)
    try:
        status = scenarios[a.scenario](batch, work, f)
    finally:
        for root, dirs, _ in os.walk(work):
            for d in dirs:
                try:
                    os.chmod(os.path.join(root, d), 0o755)
                except OSError:
                    pass
        shutil.rmtree(work, ignore_errors=True)
    if status == SKIP and not f.items:
        for n in f.notes:
            print(f"  note: {n}")
        print(f"{a.scenario}: skipped")
        return SKIP
    return f.finish()
