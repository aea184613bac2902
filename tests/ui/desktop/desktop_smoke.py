#!/usr/bin/python3
"""The program on a desktop, as a user meets it: under a virtual X server with
a window manager (Xvfb, openbox), driven by the mouse and keyboard (xdotool).

    desktop_smoke.py --program build/tavolen --dragger build/tests/drag_files
                     --photos tests/data/ui/main/photos [--shots FOLDER]

It installs the program into a scratch folder as a package lays it out
(bin/tavolen, share/tavolen/Ostrel.ini and list.dat), with HOME and the XDG
folders in the scratch folder too, starts it, and then:
  1. drops two photographs on the image list from another program that offers
     copy, move and link, as file managers do, and stays open;
  2. drops a folder from a program that offers only copy and ends as soon as
     the drop is sent, before the list could read anything more from it;
  3. drags the list's first entry below the last, inside the list;
  4. copies a photograph named .JPEG into the folder the file list shows and
     adds it by keyboard (a click on the list, End, Enter): the list follows
     its folder and takes every ending a run takes;
  5. types the output folder and the file name, clicks "ファイル生成", waits
     for the message box and closes it with Enter;
  6. drops a folder of 100 more photographs, saves again and, while the run
     works, covers the window with a file manager (pcmanfm) and uncovers it:
     the screenshot then shows the window painted, lists and all;
  7. types a value no run can use into the settings window and presses
     "情報の更新": refused with a message, the settings file unchanged;
  8. maximises the window (wmctrl) and ends the program with "終　了": the
     state file beside the settings holds the folder, the fields and the size.
The window's first size is its smallest, and maximising it grows it. The
workbook is then read by xlrd (the page labels) and Gnumeric (each
picture's stored image, in the sheet's order, told apart by its size).

Always runs on a display of its own (xvfb-run -a), whatever DISPLAY says.
Exit status 0 passed, 1 failed, 77 skipped (xvfb-run, openbox, xdotool or
ssconvert missing; pcmanfm and wmctrl only skip their steps). --shots keeps screenshots of the steps there (on a
failure, one of the moment it failed)."""

import argparse
import gzip
import os
import selectors
import shutil
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

SKIP = 77
INSIDE = "TAVOLEN_DESKTOP_SMOKE_DISPLAY"
STARTED = "TAVOLEN_DESKTOP_SMOKE_STARTED"
TOOLS = ("xvfb-run", "xauth", "openbox", "xdotool", "ssconvert", "import", "convert")
GNM = "{http://www.gnumeric.org/v10.dtd}"

# The main window's controls in twips (left, top, width, height), as the
# window lays them out; at 96 dpi a pixel is 15 twips.
LAYOUT = {
    "window": (0, 0, 7170, 8460),
    "filList": (120, 2340, 2295, 3150),
    "cmdSetup": (5460, 120, 1515, 435),
    "lstGazo": (3240, 2340, 3735, 2865),
    "cmdExcelMake": (5460, 1020, 1515, 435),
    "cmdEnd": (5460, 1860, 1515, 435),
    "txtPath": (1320, 5580, 5715, 315),
    "txtFileName": (1320, 5940, 5715, 315),
}

# The photographs and their sizes in pixels, which tell the pictures apart.
SIZES = {"rose.jpg": (70, 46), "IMG_0001.JPG": (640, 480), "tower_grayscale.jpg": (512, 512),
         "has-lens-info.jpg": (102, 205)}  # 205 x 102 stored, turned upright (EXIF orientation 6)


class Failure(Exception):
    pass


# The settings window's controls.
SETUP = {
    "txtYoko": (3300, 960, 555, 315),
    "cmdSave": (3480, 3780, 1215, 555),
    "cmdCansel": (3480, 4440, 1215, 555),
}


def px(twips):
    return round(twips * 96 / 1440)


def inside(control, dx=None, dy=None, layout=LAYOUT):
    """A point inside a control of the main window, in the window's own pixels;
    by default its middle, else dx/dy pixels from its left and top."""
    left, top, width, height = (px(v) for v in layout[control])
    return (left + (width // 2 if dx is None else dx), top + (height // 2 if dy is None else dy))


def xdotool(*args, check=True):
    r = subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True, timeout=20)
    if check and r.returncode != 0:
        raise Failure(f"xdotool {' '.join(map(str, args))}: {r.stderr.strip()}")
    return r.stdout


def wait_for(what, test, seconds=20):
    deadline = time.monotonic() + seconds
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"{what}: not within {seconds} s")
        time.sleep(0.05)


def windows(pid, name):
    r = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", name],
                       capture_output=True, text=True, timeout=20)
    return r.stdout.split()


class Desktop:
    def __init__(self, work, shots):
        self.work, self.shots, self.procs, self.shot_number = work, shots, [], 0

    def start(self, args, **kw):
        p = subprocess.Popen(args, **kw)
        self.procs.append(p)
        return p

    def shot(self, name):
        if self.shots:
            self.shot_number += 1
            path = os.path.join(self.shots, f"{self.shot_number:02d}-{name}.png")
            subprocess.run(["import", "-window", "root", path], capture_output=True, timeout=30)

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


def point(window, x, y):
    """The mouse to x, y of a window's client area; returns the point on the screen."""
    xdotool("mousemove", "--sync", "--window", window, x, y)
    loc = dict(item.split(":") for item in xdotool("getmouselocation").split())
    return int(loc["x"]), int(loc["y"])


def drag(start, end, steps=12):
    """Presses the left button at `start` (screen), moves in steps to `end` and
    lets go there, as a hand does: toolkits start a drag only after the
    pointer moved a few pixels, and look for the target as it moves."""
    (sx, sy), (ex, ey) = start, end
    xdotool("mousemove", "--sync", sx, sy)
    xdotool("mousedown", 1)
    for i in range(1, steps + 1):
        xdotool("mousemove", sx + (ex - sx) * i // steps, sy + (ey - sy) * i // steps)
        time.sleep(0.03)
    xdotool("mousemove", "--sync", ex + 1, ey + 1)  # one more move over the target
    time.sleep(0.1)
    xdotool("mouseup", 1)


def size_of(window):
    """The window's client size in pixels."""
    for line in xdotool("getwindowgeometry", window).splitlines():
        if "Geometry:" in line:
            w, h = line.split(":")[1].strip().split("x")
            return int(w), int(h)
    raise Failure(f"no geometry for window {window}")


def read_line(proc, seconds):
    """The next line the process prints, waiting at most `seconds`."""
    sel = selectors.DefaultSelector()
    sel.register(proc.stdout, selectors.EVENT_READ)
    if not sel.select(seconds):
        raise Failure("the drag source said nothing about its drop")
    return proc.stdout.readline().strip()


def install(program, work):
    """bin/tavolen beside share/tavolen/ with the shipped settings and template."""
    bin_dir, data = os.path.join(work, "bin"), os.path.join(work, "share", "tavolen")
    os.makedirs(bin_dir)
    os.makedirs(data)
    shutil.copy2(program, bin_dir)
    for name in ("Ostrel.ini", "list.dat"):
        shutil.copy2(os.path.join(os.path.dirname(program), name), data)
    return os.path.join(bin_dir, os.path.basename(program))


def pictures(workbook, tmp):
    """Gnumeric's reading: for each picture in the sheet's order, its anchor and
    the size in pixels of the image it holds."""
    out = os.path.join(tmp, "read.gnumeric")
    r = subprocess.run(["ssconvert", "-T", "Gnumeric_XmlIO:sax", workbook, out], capture_output=True, timeout=120)
    if not os.path.exists(out):
        raise Failure(f"ssconvert could not read the workbook: {r.stderr.decode('utf-8', 'replace')[-300:]}")
    raw = open(out, "rb").read()
    root = ET.fromstring(gzip.decompress(raw) if raw[:2] == b"\x1f\x8b" else raw)
    images = {i.get("name"): (int(i.get("width")), int(i.get("height"))) for i in root.iter("GOImage")}
    found = []
    for obj in root.iter(f"{GNM}SheetObjectImage"):
        content = obj.find("Content")
        found.append((obj.get("ObjectBound"), images.get(content.get("name")) if content is not None else None))
    return found


def page_labels(workbook):
    import xlrd
    sheet = xlrd.open_workbook(workbook).sheet_by_name("Sheet1")
    return sorted(str(sheet.cell_value(r, c)) for r in range(sheet.nrows) for c in range(sheet.ncols)
                  if str(sheet.cell_value(r, c)).startswith("Ｎｏ．"))


def review_while_nothing_opens(desk, env, main, tavolen, grown, cover):
    """--review-wait: "Excelで確認" with a desktop program for workbooks that
    never shows a window. While the review waits for it (up to a minute), the
    window is covered and uncovered and keeps painting; afterwards the review
    tries the next program (Gnumeric) or says why not, and the program ends."""
    apps = os.path.join(env["XDG_DATA_HOME"], "applications")
    os.makedirs(apps, exist_ok=True)
    with open(os.path.join(apps, "never-opens.desktop"), "w") as f:
        f.write("[Desktop Entry]\nType=Application\nName=Never opens\nExec=sh -c \"sleep 300\" never-opens %f\n"
                "MimeType=application/vnd.ms-excel;\n")
    with open(os.path.join(env["XDG_CONFIG_HOME"], "mimeapps.list"), "w") as f:
        f.write("[Default Applications]\napplication/vnd.ms-excel=never-opens.desktop\n"
                "application/x-ole-storage=never-opens.desktop\napplication/CDFV2=never-opens.desktop\n")
    x, y = inside("cmdExcelMake")
    point(main, x + grown, y + px(1440 - 1020))  # Excelで確認 stands below ファイル生成
    xdotool("click", 1)
    time.sleep(3)
    desk.shot("review-waiting")
    if cover:
        xdotool("windowactivate", "--sync", cover, check=False)
        xdotool("windowmove", "--sync", cover, 0, 0, check=False)
        time.sleep(0.5)
        desk.shot("review-covered")
        xdotool("windowmove", "--sync", cover, 600, 300, check=False)
        time.sleep(0.5)
        desk.shot("review-uncovered")
    others = lambda: [w for w in windows(tavolen.pid, "^Tavolen$") if w != main]
    wait_for("the review to end", lambda: tavolen.poll() is not None or others(), 90)
    desk.shot("review-done")
    for box in others():
        xdotool("windowactivate", "--sync", box, check=False)
        xdotool("key", "Return", check=False)
        time.sleep(0.2)
        x, y = inside("cmdEnd")
        point(main, x + grown, y)
        xdotool("click", 1)


def smoke(args, desk, work):
    program = install(os.path.abspath(args.program), work)
    home = os.path.join(work, "home")
    runtime = os.path.join(work, "runtime")
    for folder in (home, runtime):
        os.makedirs(folder, mode=0o700)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_DATA_HOME=os.path.join(home, ".local", "share"),
               XDG_RUNTIME_DIR=runtime, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("SESSION_MANAGER", None)
    photos = os.path.join(work, "photos")
    day = os.path.join(photos, "day")
    os.makedirs(day)
    for name in SIZES:
        shutil.copy2(os.path.join(args.photos, name), day if name in ("tower_grayscale.jpg", "has-lens-info.jpg")
                     else photos)
    out_dir = os.path.join(work, "out") + "/"
    os.makedirs(out_dir)

    desk.start(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The window manager is there once it has published its desktops.
    wait_for("openbox", lambda: subprocess.run(["xdotool", "get_num_desktops"], capture_output=True).returncode == 0)

    log = open(os.path.join(work, "tavolen.log"), "w+b")
    tavolen = desk.start([program], cwd=photos, env=env, stdout=log, stderr=subprocess.STDOUT)
    main = wait_for("the main window", lambda: (windows(tavolen.pid, "^Tavolen$") or [None])[0])
    xdotool("windowmove", "--sync", main, 0, 0)
    settings = os.path.join(env["XDG_CONFIG_HOME"], "tavolen", "Ostrel.ini")
    if not os.path.isfile(settings):
        raise Failure(f"the program made no settings file of its own in {settings}")
    desk.shot("started")
    first = (px(LAYOUT["window"][2]), px(LAYOUT["window"][3]))
    if size_of(main) != first:
        raise Failure(f"the main window opened at {size_of(main)}, not {first}")
    # Never smaller than at first.
    xdotool("windowsize", "--sync", main, 200, 200, check=False)
    time.sleep(0.3)
    if size_of(main)[0] < first[0] or size_of(main)[1] < first[1]:
        raise Failure(f"the main window shrank to {size_of(main)}")
    xdotool("windowsize", "--sync", main, *first, check=False)

    def source(title, files, *options, top):
        p = desk.start([args.dragger, "--title", title, *options, *files], env=env, stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, text=True)
        w = wait_for(f"the window of {title}", lambda: (windows(p.pid, f"^{title}$") or [None])[0])
        xdotool("windowmove", "--sync", w, 620, top)
        return p, w

    list_middle = inside("lstGazo")
    # 1. From a program that offers copy, move and link and stays open.
    manager, window = source("file-manager", [os.path.join(photos, "rose.jpg"), os.path.join(photos, "IMG_0001.JPG")],
                             top=60)
    drag(point(window, 80, 60), point(main, *list_middle))
    answer = read_line(manager, 20)
    if answer != "dropped 1":  # Qt::CopyAction
        raise Failure(f"the list answered the file manager's drop with {answer!r}, not a copy")
    # 2. From a program that offers only copy and ends as soon as the drop is sent.
    brief, window = source("quick-source", [day], "--offer", "copy", "--end-after-drop", top=300)
    drag(point(window, 80, 60), point(main, *list_middle))
    answer = read_line(brief, 20)
    if answer != "dropped 1":
        raise Failure(f"the list answered the second program's drop with {answer!r}, not a copy")
    try:
        # Its exit status is left alone: in the sanitizer build LeakSanitizer sets it
        # for memory that a library under Qt (libdbus) keeps until the end.
        brief.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("the second drag source did not end")
    desk.shot("dropped")
    # 3. Inside the list: the first entry (at the list's top whatever the font)
    # below the last one, into the empty part of the list.
    top = point(main, *inside("lstGazo", dy=6))
    bottom = point(main, *inside("lstGazo", dy=px(LAYOUT["lstGazo"][3]) - 12))
    drag(top, bottom)
    time.sleep(0.2)
    desk.shot("moved")

    # 4. A photograph copied into the folder shows in the file list, and the
    # keyboard adds it: it sorts last, End reaches it, Enter adds it.
    shutil.copy2(os.path.join(args.photos, "has-lens-info.jpg"), os.path.join(photos, "zz-new.JPEG"))
    time.sleep(1.0)
    point(main, *inside("filList", dy=6))
    xdotool("click", 1)
    xdotool("key", "End")
    xdotool("key", "Return")
    time.sleep(0.2)

    # 5. The boxes, the run, the message.
    for control, text in (("txtPath", out_dir), ("txtFileName", "smoke")):
        point(main, *inside(control))
        xdotool("click", 1)
        xdotool("key", "--clearmodifiers", "ctrl+a")
        xdotool("type", "--delay", 5, text)
    desk.shot("typed")
    point(main, *inside("cmdExcelMake"))
    xdotool("click", 1)
    # The box is a second window of the program under its name; Enter on it
    # (its OK button has the focus) closes it.
    others = lambda: [w for w in windows(tavolen.pid, "^Tavolen$") if w != main]
    boxes = others
    wait_for("the message box at the end of the run", boxes, 60)
    desk.shot("message")

    def close_box():
        for box in boxes():
            xdotool("windowactivate", "--sync", box, check=False)
            xdotool("key", "Return", check=False)
            time.sleep(0.1)
        return not boxes()

    wait_for("the message box to close", close_box)
    workbook = os.path.join(out_dir, "smoke.xls")
    smoke_copy = os.path.join(work, "smoke.xls")
    wait_for("the workbook", lambda: os.path.isfile(workbook))
    shutil.copy2(workbook, smoke_copy)

    # 6. A hundred photographs more, saved while a file manager covers the
    # window and uncovers it again.
    many = os.path.join(work, "many")
    os.makedirs(many)
    # A 12-megapixel progressive photograph, as site cameras take them: the
    # save takes long enough to cover and uncover the window meanwhile.
    big = os.path.join(work, "big.jpg")
    subprocess.run(["convert", "-size", "4000x3000", "plasma:fractal", "-blur", "0x1", "-quality", "90",
                    "-interlace", "Plane", big], check=True, capture_output=True, timeout=60)
    base = open(big, "rb").read()
    for i in range(100):
        # Each a file of its own content: bytes after the picture's end.
        with open(os.path.join(many, f"写真{i + 1}.jpg"), "wb") as f:
            f.write(base + f"{i}".encode() * 64)
    brief, window = source("many-source", [many], "--offer", "copy", "--end-after-drop", top=300)
    drag(point(window, 80, 60), point(main, *list_middle))
    if read_line(brief, 20) != "dropped 1":
        raise Failure("the folder of 100 photographs was not taken")
    brief.wait(timeout=20)
    point(main, *inside("txtFileName"))
    xdotool("click", 1)
    xdotool("key", "--clearmodifiers", "ctrl+a")
    xdotool("type", "--delay", 5, "many")
    manager_window = None
    if shutil.which("pcmanfm"):
        pcmanfm = desk.start(["pcmanfm", "--no-desktop", many], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        manager_window = wait_for("the file manager", lambda: (windows(pcmanfm.pid, ".") or [None])[0], 30)
        xdotool("windowmove", "--sync", manager_window, 600, 0, check=False)
    point(main, *inside("cmdExcelMake"))
    xdotool("click", 1)
    during = "after"
    if manager_window:
        xdotool("windowactivate", "--sync", manager_window, check=False)
        xdotool("windowmove", "--sync", manager_window, 0, 0, check=False)
        time.sleep(0.3)
        desk.shot("save-covered")
        xdotool("windowmove", "--sync", manager_window, 600, 0, check=False)
        time.sleep(0.3)
        during = "during" if not boxes() else "after"
        desk.shot("save-uncovered")
    wait_for("the message box at the end of the second run", boxes, 120)
    desk.shot("save-done")
    wait_for("the message box to close", close_box)
    if not os.path.isfile(os.path.join(out_dir, "many.xls")):
        raise Failure("no workbook many.xls")
    many_found = pictures(os.path.join(out_dir, "many.xls"), work)
    if len(many_found) != 105:
        raise Failure(f"many.xls holds {len(many_found)} pictures, not 105")

    # 7. A value no run can use is refused; the settings file stays as it was.
    settings_before = open(settings, "rb").read()
    point(main, *inside("cmdSetup"))
    xdotool("click", 1)
    setup = wait_for("the settings window", lambda: (others() or [None])[0])
    point(setup, *inside("txtYoko", layout=SETUP))
    xdotool("click", 1)
    xdotool("key", "--clearmodifiers", "ctrl+a")
    xdotool("type", "--delay", 5, "--", "-3")
    point(setup, *inside("cmdSave", layout=SETUP))
    xdotool("click", 1)
    boxes = lambda: [w for w in others() if w != setup]
    wait_for("the message refusing -3", boxes)
    desk.shot("refused")
    wait_for("the message box to close", close_box)
    if open(settings, "rb").read() != settings_before:
        raise Failure("the settings file changed after a refused value")
    point(setup, *inside("cmdCansel", layout=SETUP))
    xdotool("click", 1)
    wait_for("the settings window to close", lambda: not others())
    boxes = others

    # 8. Maximised, the window fills the screen; then the end.
    maximised = None
    if shutil.which("wmctrl"):
        subprocess.run(["wmctrl", "-i", "-r", main, "-b", "add,maximized_vert,maximized_horz"], env=env,
                       capture_output=True, timeout=20)
        maximised = wait_for("the window to grow", lambda: size_of(main)[0] > 900 and size_of(main))
        time.sleep(0.5)
        desk.shot("maximised")
    # The buttons keep to the right edge as the window grows.
    grown = size_of(main)[0] - first[0]
    if args.review_wait:
        review_while_nothing_opens(desk, env, main, tavolen, grown, manager_window)
    else:
        end_x, end_y = inside("cmdEnd")
        point(main, end_x + grown, end_y)
        xdotool("click", 1)
    try:
        tavolen.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("the program did not end from 終　了")
    if tavolen.returncode != 0:
        log.seek(0)
        raise Failure(f"the program ended with status {tavolen.returncode}: "
                      f"{log.read().decode('utf-8', 'replace')[-500:]}")

    # Dropped: rose, IMG_0001, then the folder by name: has-lens-info, tower;
    # then rose moved to the end; then the new file added by keyboard.
    order = ["IMG_0001.JPG", "has-lens-info.jpg", "tower_grayscale.jpg", "rose.jpg", "has-lens-info.jpg"]
    found = pictures(smoke_copy, work)
    if [size for _, size in found] != [SIZES[name] for name in order]:
        named = {size: name for name, size in SIZES.items()}
        raise Failure(f"pictures in the sheet: {[(a, named.get(s, s)) for a, s in found]}; wanted {order}")
    if len({anchor for anchor, _ in found}) != len(found):
        raise Failure(f"pictures share an anchor: {found}")
    labels = page_labels(smoke_copy)
    if labels != ["Ｎｏ．1", "Ｎｏ．2"]:  # 3 a page with the shipped settings
        raise Failure(f"page labels {labels}")
    # What the next start finds: the folder, the fields, the size.
    state = os.path.join(env["XDG_CONFIG_HOME"], "tavolen", "tavolen-window.ini")
    if not os.path.isfile(state):
        raise Failure(f"no state file {state}")
    remembered = open(state, encoding="utf-8").read()
    for wanted in (f"folder={photos}", f"path={out_dir}", "fileName=many"):
        if wanted not in remembered:
            raise Failure(f"the state file lacks {wanted!r}: {remembered}")
    print("ok: dropped from two programs, moved inside the list, added by keyboard, generated; the workbook holds",
          ", ".join(order), f"; 105 pictures saved with the window uncovered {during} the save;",
          "a refused setting left the settings file alone;",
          f"maximised to {maximised}" if maximised else "wmctrl missing: not maximised")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--dragger", required=True)
    parser.add_argument("--photos", required=True)
    parser.add_argument("--shots")
    # Slow (a minute): the review waiting for a program that never opens.
    parser.add_argument("--review-wait", action="store_true")
    args = parser.parse_args()

    if os.environ.get(INSIDE) != "1":
        missing = [t for t in TOOLS if shutil.which(t) is None]
        if missing:
            print("skipped: missing " + ", ".join(missing))
            return SKIP
        try:
            import xlrd  # noqa: F401
        except ImportError:
            print("skipped: missing python3-xlrd")
            return SKIP
        command = ["xvfb-run", "-a", "-s", "-screen 0 1024x768x24 -dpi 96 -nolisten tcp",
                   sys.executable, os.path.abspath(__file__), *sys.argv[1:]]
        # xvfb-run -a can lose the race for a display number to another X
        # server starting at the same moment; then this script never ran.
        with tempfile.TemporaryDirectory(prefix="tavolen-desktop-run-") as run:
            started = os.path.join(run, "started")
            for _ in range(3):
                status = subprocess.run(command, env=dict(os.environ, **{INSIDE: "1", STARTED: started})).returncode
                if os.path.exists(started):
                    return status
                print(f"xvfb-run ended with {status} before the test started; again")
        return 1

    open(os.environ[STARTED], "w").close()
    started = time.monotonic()
    if args.shots:
        shutil.rmtree(args.shots, ignore_errors=True)
        os.makedirs(args.shots)
    work = tempfile.mkdtemp(prefix="tavolen-desktop-")
    desk = Desktop(work, args.shots)
    try:
        smoke(args, desk, work)
        print(f"({time.monotonic() - started:.1f} s)")
        return 0
    except Failure as failure:
        desk.shot("failed")
        print(f"FAIL: {failure}")
        return 1
    finally:
        desk.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
