#!/usr/bin/python3
"""The Debian package as a user meets it.

Makes the package with cpack from a finished build, checks its file list, its
control fields and lintian (no errors), unpacks it with dpkg -x into a scratch
root and runs what it holds there, with HOME and XDG_CONFIG_HOME in a scratch
folder:

- tavolen-batch --version and --help;
- the first run makes the user's Ostrel.ini from the shipped one and writes
  the ledger;
- a second run after the user's file was edited by hand uses the edit;
- the user's own template (named LIST.DAT, as from Windows) is the one copied;
- the settings window, offscreen, saves into the user's folder;
- the program itself starts offscreen and makes the user's settings file.

Exits 0 when everything holds, 1 otherwise (each failure printed).
"""

import argparse
import glob
import os
import shutil
import struct
import subprocess
import sys
import tempfile

KEY_IMAGES_PER_PAGE = "繰返数".encode("cp932")


class Checks:
    def __init__(self):
        self.failures = []

    def check(self, ok, what):
        if not ok:
            self.failures.append(what)
            print("FAILED: " + what, flush=True)
        return ok


def run(cmd, env=None, timeout=300, **kw):
    return subprocess.run(cmd, env=env, timeout=timeout, capture_output=True, **kw)


def expected_files(source):
    files = {
        "usr/bin/tavolen", "usr/bin/tavolen-batch",
        "usr/share/tavolen/list.dat", "usr/share/tavolen/Ostrel.ini",
        "usr/share/applications/tavolen.desktop",
        "usr/share/metainfo/org.tavolen.Tavolen.metainfo.xml",
        "usr/share/icons/hicolor/scalable/apps/tavolen.svg",
        "usr/share/man/man1/tavolen.1.gz", "usr/share/man/man1/tavolen-batch.1.gz",
        "usr/share/doc/tavolen/copyright", "usr/share/doc/tavolen/changelog.gz",
    }
    files |= {f"usr/share/icons/hicolor/{n}x{n}/apps/tavolen.png" for n in (16, 24, 32, 48, 64, 128, 256)}
    if os.path.exists(os.path.join(source, "templates", "list.xlsx")):
        files.add("usr/share/tavolen/list.xlsx")
    return files


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def page_labels(xls):
    """The page labels ("Ｎｏ．1", ...) that xlrd reads in the workbook's first sheet."""
    code = ("import sys, xlrd\n"
            "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
            "print(sum(1 for r in range(s.nrows) for c in range(s.ncols)"
            " if str(s.cell_value(r, c)).startswith('Ｎｏ．')))\n")
    r = run(["/usr/bin/python3", "-c", code, xls])
    return int(r.stdout) if r.returncode == 0 else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--window", required=True, help="the settings_window_save helper")
    args = parser.parse_args()
    f = Checks()
    photo = os.path.join(args.source, "tests", "data", "e2e", "photos", "rose.jpg")

    work = tempfile.mkdtemp(prefix="tavolen-package-")
    try:
        # The package.
        r = run(["cpack", "-G", "DEB", "--config", os.path.join(args.build, "CPackConfig.cmake"), "-B", work],
                timeout=600)
        debs = glob.glob(os.path.join(work, "tavolen_*.deb"))
        if not f.check(r.returncode == 0 and len(debs) == 1,
                       f"cpack made no package: {r.stdout.decode()[-2000:]}{r.stderr.decode()[-2000:]}"):
            return 1
        deb = debs[0]
        print("package:", os.path.basename(deb), flush=True)

        listing = run(["dpkg-deb", "--contents", deb]).stdout.decode().splitlines()
        files = {line.split()[-1].removeprefix("./") for line in listing if line.startswith("-")}
        f.check(files == expected_files(args.source),
                f"file list: extra {sorted(files - expected_files(args.source))}, "
                f"missing {sorted(expected_files(args.source) - files)}")
        owners = {line.split()[1] for line in listing}
        f.check(owners == {"root/root"}, f"owners {owners}")

        fields = {name: run(["dpkg-deb", "--field", deb, name]).stdout.decode().strip()
                  for name in ("Package", "Depends", "Architecture", "Maintainer")}
        f.check(fields["Package"] == "tavolen", f"Package: {fields['Package']}")
        for library in ("libc6", "libqt6widgets6", "libturbojpeg0", "libgsf-1-114"):
            f.check(library in fields["Depends"], f"Depends lacks {library}: {fields['Depends']}")

        # lintian keeps its scratch files in TMPDIR and leaves some there.
        lint = run(["lintian", "--fail-on", "error", deb], timeout=600, env=dict(os.environ, TMPDIR=work))
        report = lint.stdout.decode()
        print(report, end="", flush=True)
        f.check(lint.returncode == 0 and "\nE: " not in "\n" + report, "lintian reports errors")

        root = os.path.join(work, "root")
        f.check(run(["dpkg", "-x", deb, root]).returncode == 0, "dpkg -x failed")
        bin_dir = os.path.join(root, "usr", "bin")
        data = os.path.join(root, "usr", "share", "tavolen")
        batch = os.path.join(bin_dir, "tavolen-batch")
        for n in (16, 24, 32, 48, 64, 128, 256):
            icon = os.path.join(root, f"usr/share/icons/hicolor/{n}x{n}/apps/tavolen.png")
            if os.path.exists(icon):
                f.check(png_size(icon) == (n, n), f"{n}px icon is {png_size(icon)}")
        desktop = os.path.join(root, "usr/share/applications/tavolen.desktop")
        if shutil.which("desktop-file-validate") and os.path.exists(desktop):
            v = run(["desktop-file-validate", desktop])
            f.check(v.returncode == 0, f"desktop-file-validate: {v.stdout.decode()}{v.stderr.decode()}")
        metainfo = os.path.join(root, "usr/share/metainfo/org.tavolen.Tavolen.metainfo.xml")
        if shutil.which("appstreamcli") and os.path.exists(metainfo):
            v = run(["appstreamcli", "validate", "--no-net", metainfo])
            f.check(v.returncode == 0, f"appstreamcli validate: {v.stdout.decode()}{v.stderr.decode()}")

        # The user's folder in the scratch folder.
        # Qt's runtime folder too, or Qt makes and leaves one in the temporary folder.
        env = dict(os.environ, HOME=os.path.join(work, "home"), XDG_CONFIG_HOME=os.path.join(work, "config"),
                   XDG_RUNTIME_DIR=os.path.join(work, "runtime"))
        os.makedirs(env["HOME"])
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        user = os.path.join(env["XDG_CONFIG_HOME"], "tavolen")
        user_ini = os.path.join(user, "Ostrel.ini")
        out = os.path.join(work, "out")
        os.makedirs(out)

        r = run([batch, "--version"], env=env)
        f.check(r.returncode == 0 and r.stdout.decode().startswith("tavolen-batch "), f"--version: {r}")
        r = run([batch, "--help"], env=env)
        f.check(r.returncode == 0 and "usage: tavolen-batch" in r.stdout.decode(), f"--help: {r}")

        def ledger(name):
            return run([batch, "--folder", out + "/", "--file-name", name, "--title", "package", photo, photo],
                       env=env)

        # First run: the user's settings are made from the shipped ones.
        r = ledger("first")
        f.check(r.returncode == 0 and r.stdout.decode() == "終了\n", f"first run: {r}")
        with open(os.path.join(data, "Ostrel.ini"), "rb") as fh:
            shipped = fh.read()
        f.check(os.path.exists(user_ini) and open(user_ini, "rb").read() == shipped,
                "the user's Ostrel.ini is not the shipped one")
        f.check(page_labels(os.path.join(out, "first.xls")) == 1, "first run: not one page of two photographs")

        # An edit by hand: one photograph a page.
        if os.path.exists(user_ini):
            edited = shipped.replace(KEY_IMAGES_PER_PAGE + b"=3", KEY_IMAGES_PER_PAGE + b"=1")
            f.check(edited != shipped, "the shipped settings have no 繰返数=3")
            with open(user_ini, "wb") as fh:
                fh.write(edited)
            r = ledger("second")
            f.check(r.returncode == 0, f"second run: {r}")
            f.check(page_labels(os.path.join(out, "second.xls")) == 2, "second run: the user's edit was not used")

        # The user's own template, in a Windows user's letter case.
        with open(os.path.join(user, "LIST.DAT"), "wb") as fh:
            fh.write(b"the user's own template")
        r = ledger("own")
        # It is no workbook: the run's message names it, and a failed run leaves no output behind.
        own = os.path.join(out, "own.xls")
        f.check(r.returncode == 1 and os.path.join(user, "LIST.DAT").encode() in r.stdout and not os.path.exists(own),
                f"the user's template was not the one copied: {r}")
        os.remove(os.path.join(user, "LIST.DAT"))

        # The settings window saves into the user's folder.
        r = run([args.window, bin_dir, "4"], env=dict(env, QT_QPA_PLATFORM="offscreen"))
        f.check(r.returncode == 0 and r.stdout.decode().startswith(user_ini + "\n"), f"settings window: {r}")
        f.check(KEY_IMAGES_PER_PAGE + b"=4\r\n" in open(user_ini, "rb").read(),
                "the settings window did not save into the user's folder")
        f.check(open(os.path.join(data, "Ostrel.ini"), "rb").read() == shipped, "the shipped settings changed")

        # The program starts, and makes the settings of a new user.
        fresh = dict(env, XDG_CONFIG_HOME=os.path.join(work, "fresh"), QT_QPA_PLATFORM="offscreen")
        try:
            r = run([os.path.join(bin_dir, "tavolen")], env=fresh, timeout=5)
            f.check(False, f"tavolen ended at once: {r}")
        except subprocess.TimeoutExpired:
            pass  # still running: it started
        f.check(os.path.exists(os.path.join(work, "fresh", "tavolen", "Ostrel.ini")),
                "tavolen made no settings file in the new user's folder")
        f.check(sorted(os.listdir(bin_dir)) == ["tavolen", "tavolen-batch"], f"usr/bin: {os.listdir(bin_dir)}")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if f.failures:
        print(f"{len(f.failures)} check(s) failed")
        return 1
    print("package: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
