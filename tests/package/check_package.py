#!/usr/bin/python3
"""The Debian package as a user meets it.

Makes the source and binary packages with scripts/package (dpkg-buildpackage
on the working tree) into a scratch folder, checks the file list, the
conffiles, the control fields, that the version names the commit in the
package, the changelog, the metainfo and both commands' --version, that
dpkg-checkbuilddeps finds the Build-Depends installed (scripts/deps.sh takes
the build step's packages from them), and lintian --pedantic (no error or
warning); unpacks the package with dpkg -x into a scratch root and runs what
it holds there, with HOME and XDG_CONFIG_HOME in a scratch folder:

- tavolen --version and --help without a display, tavolen-batch --version
  and --help;
- the first run makes the user's Ostrel.ini from the shipped one and writes
  the ledger;
- a second run after the user's file was edited by hand uses the edit;
- the user's own template (named LIST.DAT, as from Windows) is the one copied;
- the settings window, offscreen, saves into the user's folder;
- the program itself starts offscreen and makes the user's settings file;
- the site's defaults (the unpacked etc/tavolen/Ostrel.ini), edited, are what
  a new user's first run copies.

Exits 0 when everything holds, 1 otherwise (each failure printed).
"""

import argparse
import glob
import gzip
import os
import re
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
        "etc/tavolen/Ostrel.ini", "etc/tavolen/list.dat",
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
    parser.add_argument("--source", required=True)
    parser.add_argument("--window", required=True, help="the settings_window_save helper")
    args = parser.parse_args()
    f = Checks()
    photo = os.path.join(args.source, "tests", "data", "e2e", "photos", "rose.jpg")

    work = tempfile.mkdtemp(prefix="tavolen-package-")
    try:
        # The packages.
        packages = os.path.join(work, "packages")
        r = run([os.path.join(args.source, "scripts", "package")], timeout=900,
                env=dict(os.environ, TAVOLEN_PACKAGE_DIR=packages))
        debs = glob.glob(os.path.join(packages, "tavolen_*.deb"))
        if not f.check(r.returncode == 0 and len(debs) == 1,
                       f"scripts/package made no package: {r.stdout.decode()[-2000:]}{r.stderr.decode()[-2000:]}"):
            return 1
        deb = debs[0]
        print("package:", os.path.basename(deb), flush=True)
        for pattern in ("tavolen-dbgsym_*.deb", "tavolen_*.dsc", "tavolen_*.tar.xz", "tavolen_*.changes"):
            f.check(len(glob.glob(os.path.join(packages, pattern))) == 1, f"no {pattern}")

        # The version of this commit (cmake/Version.cmake), everywhere.
        version = run(["cmake", "-P", os.path.join(args.source, "cmake", "Version.cmake")]).stdout.decode().split()[0]
        f.check(re.fullmatch(r"\d+(\.\d+)*(\+git\d{8}\.\d{6}\.[0-9a-f]{7,})?", version) is not None, f"version {version}")
        f.check(os.path.basename(deb) == f"tavolen_{version}_amd64.deb", f"{os.path.basename(deb)} is not {version}")
        f.check(run(["dpkg-checkbuilddeps"], cwd=args.source).returncode == 0,
                "dpkg-checkbuilddeps: the Build-Depends are not installed")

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
        control = os.path.join(work, "control")
        run(["dpkg-deb", "-e", deb, control])
        with open(os.path.join(control, "conffiles")) as fh:
            conffiles = fh.read().split()
        f.check(conffiles == ["/etc/tavolen/Ostrel.ini", "/etc/tavolen/list.dat"], f"conffiles {conffiles}")
        for library in ("libc6", "libqt6widgets6", "libturbojpeg0", "libgsf-1-114"):
            f.check(library in fields["Depends"], f"Depends lacks {library}: {fields['Depends']}")

        # The source and binary packages. lintian keeps its scratch files in
        # TMPDIR and leaves some there.
        changes = glob.glob(os.path.join(packages, "tavolen_*.changes"))
        lint = run(["lintian", "--pedantic", "--fail-on", "error,warning"] + changes, timeout=600,
                   env=dict(os.environ, TMPDIR=work))
        report = lint.stdout.decode()
        print(report, end="", flush=True)
        f.check(lint.returncode == 0 and not re.search(r"^[EW]: ", report, re.M), "lintian reports errors or warnings")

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
        with open(metainfo) as fh:
            f.check(f'<release version="{version}"' in fh.read(), "the metainfo's release is not the version")
        with gzip.open(os.path.join(root, "usr/share/doc/tavolen/changelog.gz"), "rt") as fh:
            newest = fh.readline()
        f.check(newest.startswith(f"tavolen ({version}) "), f"changelog: {newest}")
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
        f.check(r.returncode == 0 and r.stdout.decode() == f"tavolen-batch {version}\n", f"--version: {r}")
        # The program answers these without a display, and opens no window.
        no_display = {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        r = run([os.path.join(bin_dir, "tavolen"), "--version"], env=no_display, timeout=30)
        f.check(r.returncode == 0 and r.stdout.decode() == f"tavolen {version}\n", f"tavolen --version: {r}")
        r = run([os.path.join(bin_dir, "tavolen"), "--help"], env=no_display, timeout=30)
        f.check(r.returncode == 0 and "usage: tavolen" in r.stdout.decode() and b"/etc/tavolen/" in r.stdout,
                f"tavolen --help: {r}")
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

        # A site's edit of its defaults is what a new user starts with.
        site_ini = os.path.join(root, "etc", "tavolen", "Ostrel.ini")
        site = shipped.replace(KEY_IMAGES_PER_PAGE + b"=3", KEY_IMAGES_PER_PAGE + b"=1")
        with open(site_ini, "wb") as fh:
            fh.write(site)
        newcomer = dict(env, XDG_CONFIG_HOME=os.path.join(work, "newcomer"))
        r = run([batch, "--folder", out + "/", "--file-name", "site", photo, photo], env=newcomer)
        f.check(r.returncode == 0, f"a new user's run: {r}")
        copied = os.path.join(work, "newcomer", "tavolen", "Ostrel.ini")
        f.check(os.path.exists(copied) and open(copied, "rb").read() == site,
                "a new user's settings are not the site's")
        f.check(page_labels(os.path.join(out, "site.xls")) == 2, "a new user's run: not the site's one photograph a page")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if f.failures:
        print(f"{len(f.failures)} check(s) failed")
        return 1
    print("package: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
