#!/usr/bin/python3
"""Starts zorva with a control port on the current display and drives it over the channel."""
import contextlib
import ctypes
import ctypes.util
import hashlib
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

from ocr import text_in

# How many times longer the waits are: the build sets it for sanitized code, which runs several
# times slower (ZORVA_TEST_TIME_SCALE in CMakeLists.txt).
TIME_SCALE = max(1, int(os.environ.get("ZORVA_TEST_TIME_SCALE", "1")))


def scaled(seconds):
    """A time limit of `seconds` in a plain build, in this one."""
    return seconds * TIME_SCALE


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def need(*tools):
    for tool in tools:
        if shutil.which(tool) is None:
            fail(f"{tool} is not installed (scripts/install-deps installs it)")


def words_in(png, scratch, crop=None, enlarge="300%"):
    """The text tesseract reads in a picture (or the part `crop`, [x, y, width, height] in
    pixels), enlarged (by `enlarge`) and turned light on dark to dark on light."""
    box = [round(v) for v in crop] if crop else None
    part = ["-crop", "{2}x{3}+{0}+{1}".format(*box), "+repage"] if crop else []
    # An opaque part goes to tesseract as an 8-bit PNM (grey when ImageMagick would have written
    # a grey PNG, else colour): the same samples as the PNG, which took ImageMagick more than
    # half of its time for the enlarged picture to write. A PNM has no alpha, and tesseract lays
    # a PNG's translucent pixels on white, so any other part stays a PNG, deflated at zlib's
    # fastest level.
    if opaque_part(png, box):
        big = os.path.join(scratch, "ocr.pnm")
        kind = ["-depth", "8", "pnm:" + big]
    else:
        big = os.path.join(scratch, "ocr.png")
        kind = ["-define", "png:compression-level=1", big]
    subprocess.run(["convert", png, *part, "-resize", enlarge, "-negate", *kind], check=True)
    return text_in(big)


def opaque_part(png, box):
    """Whether the part `box` ([x, y, width, height] in pixels, None for all) of a picture has
    no translucent pixel. A part reaching out of the picture or of no area counts as not
    opaque: ImageMagick's cropping of it is left as it was."""
    from PIL import Image
    with Image.open(png) as picture:
        width, height = picture.size
        if box is None:
            box = [0, 0, width, height]
        x, y, w, h = box
        if x < 0 or y < 0 or w <= 0 or h <= 0 or x + w > width or y + h > height:
            return False
        if "A" not in picture.getbands():
            return True
        return picture.getchannel("A").crop((x, y, x + w, y + h)).getextrema()[0] == 255


def exiftool_each(commands):
    """Runs exiftool's command lines (each a list of its arguments) one after another in one
    exiftool, as if each ran alone: Perl and exiftool start once instead of once for each. Any
    command that fails fails the whole."""
    arguments = []
    for command in commands:
        arguments += [*(["-execute"] if arguments else []), *command]
    if arguments:
        subprocess.run(["exiftool", *arguments], check=True)


def peak_kib(pid):
    """The process's peak resident set (VmHWM) in KiB."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    fail(f"no VmHWM in /proc/{pid}/status")


def refused_within_memory(client, process, method, params, wanted):
    """`method` with `params` answers an error starting with `wanted`, and the process's peak
    resident set grows by at most 256 MiB on the way."""
    peak = peak_kib(process.pid)
    reply = client.call(method, params)
    if reply.get("ok") or not reply.get("error", "").startswith(wanted):
        fail(f"{method} {params}: {reply}, not the refusal {wanted!r}…")
    grown = peak_kib(process.pid) - peak
    if grown > 256 * 1024:
        fail(f"the refused {method} raised the peak resident set by {grown} KiB")


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=scaled(30))
        self.file = self.sock.makefile("rb")
        self.next_id = 0

    def call(self, method, params=None):
        self.next_id += 1
        request = {"id": self.next_id, "method": method}
        if params is not None:
            request["params"] = params
        # A request the program did not run because it drew no frame for 5 s (so its reply
        # says) is sent again, up to the time scale's number of times in all: a sanitized
        # program's frame on a loaded machine can take longer.
        for _ in range(TIME_SCALE):
            self.sock.sendall(json.dumps(request).encode() + b"\n")
            line = self.file.readline()
            if not line:
                fail(f"{method}: connection closed")
            reply = json.loads(line)
            if reply.get("ok") is not False or not str(reply.get("error")).startswith("the app drew no frame"):
                break
        if reply.get("id") != self.next_id:
            fail(f"{method}: reply id {reply.get('id')!r}")
        def sorted_pairs(pairs):
            keys = [key for key, _ in pairs]
            if keys != sorted(keys):
                fail(f"{method}: keys not sorted: {keys}")
            return dict(pairs)
        json.loads(line, object_pairs_hook=sorted_pairs)
        return reply

    def ok(self, method, params=None):
        reply = self.call(method, params)
        if not reply["ok"]:
            fail(f"{method}: {reply['error']}")
        return reply["result"]


def environment(home):
    """The program's environment for a run in `home`: its own settings folder, no saved
    preferences, the log at info level, no control port from outside."""
    env = dict(os.environ, HOME=home, ZORVA_NO_PREFS="1", ZORVA_LOG="info",
               ZORVA_CONFIG_DIR=os.path.join(home, "settings"))
    env.pop("ZORVA_CONTROL_PORT", None)
    return env


def written_library(home, write_library, count, make_photos=None):
    """The folders of a test on a library, in `home`: scratch/ for its pictures, and library/,
    which the catalog's `write_library` tool writes of the `count` photos that `make_photos`
    (folder, count) puts in photos/ (by default `write_photos`); (scratch, library)."""
    scratch = os.path.join(home, "scratch")
    os.makedirs(scratch, exist_ok=True)
    photos = os.path.join(home, "photos")
    os.makedirs(photos)
    library = os.path.join(home, "library")
    subprocess.run([write_library, library, *(make_photos or write_photos)(photos, count)], check=True)
    return scratch, library


def start_on_library(program, write_library, home, count, size, env=None, make_photos=None, before_start=None):
    """The program started on a library of `count` photos written in `home` (written_library,
    with `make_photos`; then `before_start` is given the library's folder), in `env` (else
    `environment(home)`), its window resized to `size` (width, height) in points; (scratch,
    library, process, client)."""
    env = environment(home) if env is None else env
    scratch, library = written_library(home, write_library, count, make_photos)
    if before_start:
        before_start(library)
    process, port = start(program, ["--library", library], env)
    client = Client(port)
    client.ok("ui.resize", {"width": size[0], "height": size[1]})
    return scratch, library, process, client


@contextlib.contextmanager
def ended_on_exit(process):
    """Kills the program if it still runs when the block is left (a failed check), so that a
    test leaves no process behind."""
    try:
        yield process
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()


def start(program, args, env, log=None):
    """Starts the program with a control port of the system's choice; the process and the port
    its log names. With `log`, every line the program logs is appended to it, also later."""
    process = subprocess.Popen([program, *args, "--control", "0"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    lines = [] if log is None else log
    for raw in process.stderr:
        text = raw.decode(errors="replace")
        lines.append(text)
        found = re.search(r"control server listening on 127\.0\.0\.1:(\d+)", text)
        if found:
            def drain():
                for rest in process.stderr:
                    if log is not None:
                        log.append(rest.decode(errors="replace"))
            threading.Thread(target=drain, daemon=True).start()
            return process, int(found.group(1))
    fail("no port in the log:\n" + "".join(lines))


def frames_until(client, what, test, limit=120):
    """ui.inspect until `test` holds of it; each request draws a frame. The time limit only
    guards against a hang."""
    limit = scaled(limit)
    deadline = time.monotonic() + limit
    pause = 0.025
    while True:
        seen = client.ok("ui.inspect")
        if test(seen):
            return seen
        if time.monotonic() > deadline:
            fail(f"{what}: not so after {limit} s: status {seen['status']!r}, loupe {seen['loupe']}, ui.zoom {seen['ui']['zoom']}, ui.pan {seen['ui']['pan']}, imageRect {seen['imageRect']}")
        # Asked back to back, the frames took the processors from the work waited for; a
        # long wait (renders behind the demo photos' painting) looks five times a second.
        time.sleep(pause)
        pause = min(2 * pause, 0.2)


def pillow_histogram(path):
    """The display histogram of a PNG as our renderer counts it: every pixel (the picture is
    small enough), luma (54 R + 183 G + 19 B) >> 8."""
    from PIL import Image
    picture = Image.open(path).convert("RGB")
    bins = {key: [0] * 256 for key in ("r", "g", "b", "luma")}
    for r, g, b in picture.getdata():
        bins["r"][r] += 1
        bins["g"][g] += 1
        bins["b"][b] += 1
        bins["luma"][(54 * r + 183 * g + 19 * b) >> 8] += 1
    bins["total"] = picture.width * picture.height
    return picture, bins


def loupe_and_renders(client, home):
    """The loupe, first view of a new library: "ui.pointer" aims at the photo on screen, and
    "ui.render" renders the active photo, described or as a PNG."""
    # The first pictures of a new library come behind its start-up work (thumbnails of the
    # demo photos painting in the background): on two cores shared with other tests that once
    # took longer than two minutes.
    seen = frames_until(client, "the loupe shows the photo", lambda s: s["imageRect"] is not None and s["loupe"],
                        limit=600)
    if seen["ui"]["view"] != "detail" or seen["ui"]["zoom"] != "fit":
        fail(f"a new library opens on the fitted loupe: {seen['ui']['view']}, {seen['ui']['zoom']}")
    if seen["loupe"]["photo"] != seen["active"]:
        fail(f"the loupe shows {seen['loupe']}, not the active photo {seen['active']}")
    frames_until(client, "the loupe's picture is rendered", lambda s: s["loupe"]["source"] == "render", limit=600)
    left, top, width, height = seen["imageRect"]
    # A click a quarter of the way in zooms to 100 % about that point.
    client.ok("ui.pointer", {"events": [{"x": 0.25, "y": 0.25, "kind": "down"}, {"x": 0.25, "y": 0.25, "kind": "up"}]})
    zoomed = frames_until(client, "a click on the photo zooms", lambda s: s["ui"]["zoom"] != "fit")
    if zoomed["ui"]["zoom"] != {"percent": 100.0}:
        fail(f"click zoom gave {zoomed['ui']['zoom']}")
    pan = zoomed["ui"]["pan"]
    if not (pan[0] < 0.5 and pan[1] < 0.5):
        fail(f"zoomed about the top left quarter, the pan is {pan}")
    # The zoom has settled when two frames in a row show the photo and the pan alike: the pan
    # may still be brought within the photo's edges once the zoomed picture is placed.
    last = {}

    def settled_zoom(s):
        same = s["imageRect"] == last.get("rect") and s["ui"]["pan"] == last.get("pan")
        last.update(rect=s["imageRect"], pan=s["ui"]["pan"])
        return same and s["imageRect"][2] > width * 1.01

    zoomed = frames_until(client, "the zoom settles", settled_zoom)
    pan = zoomed["ui"]["pan"]
    # Dragging the zoomed photo rightwards from the canvas's centre moves it right: the view
    # pans left. The points are the photo's own coordinates of what shows there.
    cx, cy, cw, ch = zoomed["canvasRect"]
    ix, iy, iw, ih = zoomed["imageRect"]
    at_x, at_y = (cx + cw / 2 - ix) / iw, (cy + ch / 2 - iy) / ih
    step = 40 / iw
    drag = client.ok("ui.pointer", {"events": [{"x": at_x, "y": at_y, "kind": "down"},
                                               {"x": at_x + step, "y": at_y, "kind": "move"},
                                               {"x": at_x + 2 * step, "y": at_y, "kind": "move"},
                                               {"x": at_x + 2 * step, "y": at_y, "kind": "up"}]})
    if drag != {"events": 4}:
        fail(f"ui.pointer answered {drag}")
    # The loupe pans through "view.navigate"; until the dispatcher runs it, its refusal shows
    # that the drag reached the photo.
    not_yet = "unknown command `view.navigate`"
    panned = frames_until(client, "a drag pans",
                          lambda s: s["ui"]["pan"][0] < pan[0] - 1e-4 or s["status"] == not_yet)
    if panned["status"] != not_yet and abs(panned["ui"]["pan"][1] - pan[1]) > 1e-4:
        fail(f"a level drag moved the pan from {pan} to {panned['ui']['pan']}")
    keep = os.environ.get("ZORVA_KEEP_SHOT")
    if keep:
        client.ok("ui.screenshot", {"path": keep + "-loupe.png"})
        client.ok("ui.screenshot", {"path": keep + "-loupe-headless.png", "headless": True})
    too_many = client.call("ui.pointer", {"events": [{}] * 1001})
    if too_many.get("error") != "`events` holds more than 1000 entries":
        fail(f"1001 pointer events: {too_many}")
    client.ok("ui.set", {"zoom": "fit", "pan": [0.5, 0.5]})
    # The fitted photo, once nothing renders: the software painter paints it from the render
    # bridge's copies as the window shows it. The filmstrip's thumbnails and the prefetches
    # render at background priority, which on a busy machine takes minutes.
    settled = frames_until(client, "the fitted loupe settles",
                           lambda s: s["perf"]["rendersInFlight"] == 0 and s["loupe"]["source"] == "render"
                           and s["imageRect"][2] < width * 1.01, limit=600)
    from PIL import Image, ImageChops, ImageStat
    pictures = []
    for headless in (False, True):
        shot = os.path.join(home, f"loupe-{headless}.png")
        client.ok("ui.screenshot", {"path": shot, "headless": headless})
        pictures.append(Image.open(shot).convert("RGB"))
    x, y, w, h = settled["imageRect"]
    photo_box = (int(x) + 2, int(y) + 2, int(x + w) - 2, int(y + h) - 2)
    window, offscreen = (picture.crop(photo_box) for picture in pictures)
    average = sum(ImageStat.Stat(ImageChops.difference(window, offscreen)).mean) / 3
    if average > 2:
        fail(f"the headless loupe differs from the window's by {average:.2f} levels on the photo")

    # The active photo rendered now: described, then as a PNG whose pixels Pillow counts to
    # the same histogram.
    described = client.ok("ui.render", {"size": 384})
    if max(described["width"], described["height"]) != 384:
        fail(f"ui.render at 384: {described['width']} x {described['height']}")
    path = os.path.join(home, "render.png")
    written = client.ok("ui.render", {"size": 384, "path": path})
    if written != {"path": path, "width": described["width"], "height": described["height"]}:
        fail(f"ui.render to a file: {written}")
    picture, counted = pillow_histogram(path)
    if picture.size != (described["width"], described["height"]):
        fail(f"the PNG is {picture.size}, the render {described['width']} x {described['height']}")
    if counted != described["histogram"]:
        differing = [key for key in counted if counted[key] != described["histogram"].get(key)]
        fail(f"the PNG's histogram differs from the render's in {differing}")
    if len(set(counted["luma"])) < 8:
        fail("the rendered photo is nearly flat")
    if keep:
        picture.save(keep + "-render.png")
    for folder, word in ((os.path.join(home, "settings"), "settings"),):
        refused = client.call("ui.render", {"path": os.path.join(folder, "render.png")})
        if refused["ok"] or f"inside the {word} folder" not in refused["error"]:
            fail(f"ui.render into the {word} folder: {refused}")
    big = client.call("ui.render", {"size": 20000})
    if big.get("error") != "`size` must be a whole number from 0 to 16384, not 20000":
        fail(f"ui.render at 20000: {big}")


def write_photos(folder, count):
    """`count` 640 × 480 JPEG photos of coloured squares, the same each run; their paths."""
    from PIL import Image
    import random
    rng = random.Random(78)
    paths = []
    for i in range(count):
        picture = Image.new("RGB", (640, 480), (rng.randrange(256), rng.randrange(256), rng.randrange(256)))
        for _ in range(40):
            x, y = rng.randrange(600), rng.randrange(440)
            picture.paste((rng.randrange(256), rng.randrange(256), rng.randrange(256)), (x, y, x + 40, y + 40))
        path = os.path.join(folder, f"photo-{i:02}.jpg")
        picture.save(path, quality=90)
        paths.append(path)
    return paths


def quit_app(client, process, timeout=120):
    """Quits the program over the channel; it must end, and with status 0."""
    client.ok("app.quit")
    if process.wait(timeout=scaled(timeout)) != 0:
        fail(f"exit status {process.returncode}")


def widget(client, name):
    """The widget's rectangle, [x, y, width, height], within the first frames that draw it."""
    for _ in range(200):
        widgets = client.ok("ui.widgets")
        for w in widgets:
            if w["id"] == name:
                return w["rect"]
    fail(f"no widget {name} among {[w['id'] for w in widgets]}")


def run(client, command, params=None):
    """An engine command's result; a refusal fails the test."""
    return client.ok("engine.execute", {"command": command, "params": params or {}})


def ui_command(client, id, params=None):
    return client.ok("command", {"id": id, "params": params or {}})


def dialog_frames(client, n=4):
    for _ in range(n):
        client.ok("ui.widgets", {"filter": "dialog:window"})


def manifest(root):
    """sha256 of every file below `root`, by its path there."""
    out = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, root)] = hashlib.sha256(f.read()).hexdigest()
    return out


def until(check, what, seconds=120):
    """Polls `check` until it gives something true; a guard against hangs, not a timing."""
    deadline = time.monotonic() + scaled(seconds)
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.05)
    fail(f"gave up waiting for {what}")


def listed_widget(client, name):
    """The widget named exactly `name` among the frame's widgets, or None."""
    return next((w for w in client.ok("ui.widgets", {"filter": name}) if w["id"] == name), None)


def steady_widget(client, name, seconds=120):
    """The widget once two frames in a row place it alike: a click goes where the last frame
    drew it, and the sidebar and a menu lay themselves out over a few frames after they appear
    or change (sooner or later as the machine is loaded)."""
    last = {}

    def same():
        now = listed_widget(client, name)
        agreed = now is not None and now == last.get("seen")
        last["seen"] = now
        return now if agreed else None
    return until(same, f"{name} on screen and still", seconds=seconds)


def dialog_rect(client, pause=0, frames=800):
    """The open dialog's rectangle (x, y, width, height) once two looks in a row agree (it
    sizes itself to its body), `pause` seconds apart; each look draws a frame, `frames` of
    them at most (a guard against a hang)."""
    last = None
    for _ in range(frames):
        if pause:
            time.sleep(pause)
        found = client.ok("ui.widgets", {"filter": "dialog:window"})
        rect = found[0]["rect"] if found else None
        if rect is not None and rect == last:
            return rect
        last = rect
    fail(f"no settled dialog (last {last})")


def scrolled_into_dialog(client, name, x=None):
    """The widget once the dialog's body, scrolled by the wheel over the point `x` points from
    the dialog's left edge (its middle by default), shows it whole."""
    for _ in range(60):
        found = listed_widget(client, name)
        rect = dialog_rect(client)
        top, bottom = rect[1] + 60, rect[1] + rect[3] - 60
        if found:
            y, h = found["rect"][1], found["rect"][3]
            if top <= y and y + h <= bottom:
                return found
            step = 150 if y < top else -150
        else:
            step = -300  # rows below the view are not drawn
        client.ok("ui.move", {"x": rect[0] + (rect[2] / 2 if x is None else x), "y": rect[1] + rect[3] / 2})
        client.ok("ui.scroll", {"dy": step})
        for _ in range(2):
            client.ok("ui.widgets", {"filter": "dialog:window"})
    fail(f"the widget {name} is not shown in the dialog")


class StubZenity:
    """A stub zenity in `home`/bin, to put first on PATH: it prints its answer file, one path a
    line (nothing there: cancelled)."""

    def __init__(self, home):
        self.folder = os.path.join(home, "bin")
        os.makedirs(self.folder)
        self.answer = os.path.join(home, "zenity-answer")
        with open(os.path.join(self.folder, "zenity"), "w") as stub:
            stub.write(f"#!/bin/sh\n[ -s '{self.answer}' ] || exit 1\ncat '{self.answer}'\n")
        os.chmod(os.path.join(self.folder, "zenity"), 0o755)

    def answers(self, *paths):
        with open(self.answer, "w") as f:
            f.write("".join(p + "\n" for p in paths))


def kept_screenshot(client, scratch, shots, name):
    """A window screenshot in the scratch folder (and a copy among the kept shots); its path."""
    path = os.path.join(scratch, name + ".png")
    client.ok("ui.screenshot", {"path": path})
    if shots:
        shutil.copy(path, shots)
    return path


def toast_words(client, scratch, shots, name):
    """What tesseract reads in the band of the canvas where the toast shows, from a window
    screenshot kept as `name` (kept_screenshot)."""
    seen = client.ok("ui.inspect")
    x, y, width, height = seen["canvasRect"]
    path = kept_screenshot(client, scratch, shots, name)
    return " ".join(words_in(path, scratch, [x, y + height - 120, width, 110]).split())


def lock_is_free(library):
    return subprocess.run(["flock", "-n", os.path.join(library, "catalog.lock"), "true"]).returncode == 0


def hold_lock(library):
    """flock holding the library's lock until it is killed: it runs the sleep itself (no fork),
    so killing it lets the lock go, and it keeps no copy of the test's output open, which the
    test runner would wait for."""
    holder = subprocess.Popen(["flock", "--no-fork", "-x", os.path.join(library, "catalog.lock"), "sleep", "600"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    until(lambda: holder.poll() is not None or not lock_is_free(library), "the test's lock")
    if holder.poll() is not None:
        fail("flock could not take the library's lock")
    return holder


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


def press_close_button(title):
    """What a window manager sends when the window's close button is pressed: WM_DELETE_WINDOW."""
    found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", title],
                           capture_output=True, text=True, timeout=60).stdout.split()
    if not found:
        fail(f"no window named {title!r}")
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        fail("cannot open the X display")
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(found[0])
    event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(display, int(found[0]), 0, 0, ctypes.byref(event))
    x11.XFlush(display)
    x11.XCloseDisplay(display)


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        process, port = start(program, ["--memory"], env)
        if port == 0:
            fail("the log names port 0")

        client = Client(port)
        commands = client.ok("engine.commands")
        ids = [c["id"] for c in commands]
        for wanted in ("develop.set", "edit.undo", "edit.redo"):
            if wanted not in ids:
                fail(f"engine.commands lacks {wanted}")
        ui_ids = [c["id"] for c in commands if c.get("ui")]
        if len(ui_ids) != 14 + 188 or ui_ids[0] != "app.language.english" or "photo.editInExternal" not in ui_ids:
            fail(f"engine.commands: {len(ui_ids)} UI commands, first {ui_ids[:1]}")
        # The channel never names the program an editor command starts.
        for editor in ("photo.editInExternal", "photo.editInOstrel", "photo.openOriginalInExternal"):
            refused = client.call("command", {"id": editor, "params": {"app": "/bin/sh"}})
            if refused.get("error") != f"`{editor}`: the editor (`app`) can only be chosen in the settings window":
                fail(f"{editor} with an app: {refused}")
        # A develop change and its undo, through the engine's own commands.
        client.ok("engine.execute", {"command": "develop.set", "params": {"control": "light.exposure", "value": 0.5}})
        client.ok("command", {"id": "edit.undo"})
        cannot = client.call("engine.execute", {"command": "edit.undo"})
        if cannot["ok"]:
            fail("a second undo found something to undo")
        loupe_and_renders(client, home)

        # A button clicked like a person would; the events land over the next frames, each
        # request drawing one: the bottom bar's Photo Grid switch, seen from the People view.
        client.ok("ui.set", {"view": "people"})
        widgets = client.ok("ui.widgets", {"filter": "icon:photoGrid"})
        if [w["id"] for w in widgets] != ["icon:photoGrid"]:
            fail(f"ui.widgets: {widgets}")
        rect = client.ok("ui.clickWidget", {"id": "icon:photoGrid"})["rect"]
        if rect != widgets[0]["rect"]:
            fail(f"clickWidget rect {rect}")
        for _ in range(6):
            client.ok("ui.widgets")
        if client.ok("ui.inspect")["ui"]["view"] != "photoGrid":
            fail(f"the click did not switch the view: {client.ok('ui.inspect')['ui']['view']}")
        client.ok("engine.execute", {"command": "edit.redo"})
        client.ok("engine.execute", {"command": "edit.undo"})

        # The window as drawn, and as the X server shows it.
        shot = os.path.join(home, "window.png")
        result = client.ok("ui.screenshot", {"path": shot})
        if result["path"] != shot:
            fail(f"screenshot path {result}")
        from PIL import Image, ImageChops, ImageStat
        ours = Image.open(shot).convert("RGB")
        if ours.size != (result["width"], result["height"]):
            fail(f"screenshot size {ours.size} vs {result}")
        window = subprocess.run(["xwininfo", "-name", "Kelvara Zorva"], capture_output=True, text=True, check=True)
        window_id = re.search(r"Window id: (0x[0-9a-f]+)", window.stdout).group(1)
        grab = os.path.join(home, "grab.png")
        subprocess.run(["import", "-window", window_id, grab], check=True)
        theirs = Image.open(grab).convert("RGB")
        if theirs.size != ours.size:
            fail(f"grab {theirs.size} vs screenshot {ours.size}")
        worst = max(high for _, high in ImageChops.difference(ours, theirs).getextrema())
        if worst > 1:
            fail(f"screenshot and X grab differ by {worst} levels")
        background = ours.getpixel((ours.width - 1, ours.height - 1))
        off = sum(1 for p in ours.getdata() if p != background)
        if off < ours.width * ours.height // 1000:
            fail(f"screenshot nearly blank: {off} pixels off the background")
        # The same UI drawn offscreen by the software painter.
        headless_path = os.path.join(home, "headless.png")
        result = client.ok("ui.screenshot", {"path": headless_path, "headless": True})
        offscreen = Image.open(headless_path).convert("RGB")
        if offscreen.size != ours.size or (result["width"], result["height"]) != ours.size:
            fail(f"headless size {offscreen.size} vs window {ours.size}")
        average = sum(ImageStat.Stat(ImageChops.difference(offscreen, theirs)).mean) / 3
        if average > 2:
            fail(f"headless and X grab differ by {average:.2f} levels on average")
        keep = os.environ.get("ZORVA_KEEP_SHOT")
        if keep:
            ours.save(keep + "-window.png")
            offscreen.save(keep + "-headless.png")
        refused = client.call("ui.screenshot", {"path": os.path.join(home, "settings", "shot.png")})
        if refused["ok"] or "inside the settings folder" not in refused["error"]:
            fail(f"a screenshot into the settings folder: {refused}")
        unknown = client.call("Engine.Commands")
        if unknown["ok"] or unknown["error"] != "unknown method `Engine.Commands`":
            fail(f"case-sensitive methods: {unknown}")
        missing = client.call("engine.execute", {"params": {}})
        if missing.get("error") != "missing `command`":
            fail(f"missing command: {missing}")

        # The UI as the channel sees it.
        seen = client.ok("ui.inspect")
        if len(seen) != 30:
            fail(f"ui.inspect has {len(seen)} keys: {sorted(seen)}")
        # The window draws only when something changed: the counters of presented frames.
        if sorted(seen["frames"]) != ["lastDamageShare", "passes", "presented", "presentedBytes"]:
            fail(f"ui.inspect's frames: {seen['frames']}")
        if seen["mergeRunning"] is not False or seen["lastMerge"] is not None:
            fail(f"ui.inspect's merges with none run: {seen['mergeRunning']}, {seen['lastMerge']}")
        if seen["widgetCount"] < 2 or seen["ui"] is None or len(seen["perf"]) != 19:
            fail(f"ui.inspect: {seen}")
        width, height = seen["window"]
        scale = seen["pixelsPerPoint"]
        if (round(width * scale), round(height * scale)) != ours.size:
            fail(f"ui.inspect window {seen['window']} x {scale} vs screenshot {ours.size}")

        def settled(want):
            for _ in range(40):
                seen = client.ok("ui.inspect")
                if seen["window"] == want[0] and seen["pixelsPerPoint"] == want[1]:
                    return
            fail(f"the window stays {seen['window']} at {seen['pixelsPerPoint']}, not {want}")
        # The zoom factor scales every point; the window keeps its pixels.
        client.ok("ui.zoomFactor", {"factor": 2})
        settled(([width / 2, height / 2], scale * 2))
        client.ok("ui.zoomFactor", {"factor": 1})
        settled(([width, height], scale))
        if client.call("ui.zoomFactor", {"factor": 3.01})["error"] != "ui.zoomFactor: factor must be a number from 0.5 to 3":
            fail("ui.zoomFactor above 3")
        client.ok("ui.resize", {"width": 900, "height": 700})
        settled(([900, 700], scale))
        # Outside the loupe there is no photo rectangle.
        no_photo = client.call("ui.pointer", {"events": [{"kind": "down"}]})
        if no_photo["error"] != "no image on screen (switch to Detail view)":
            fail(f"ui.pointer without a photo: {no_photo}")

        # Menus and dialogs.
        tree = client.ok("ui.menu.tree")
        if [menu["label"] for menu in tree] != ["File", "Edit", "View", "Photo", "Window", "Help"]:
            fail(f"ui.menu.tree: {[menu['label'] for menu in tree]}")
        edit_ids = [node.get("id") for node in tree[1]["children"]]
        if "edit.undo" not in edit_ids:
            fail(f"no Undo in the Edit menu: {edit_ids}")
        listed = [entry["id"] for entry in client.ok("ui.menu.list")]
        if "edit.undo" not in listed:
            fail("ui.menu.list lacks edit.undo")
        if client.call("ui.dialog.confirm")["error"] != "no dialog open":
            fail("ui.dialog.confirm with no dialog")
        if client.ok("ui.dialog.cancel") is not None:
            fail("ui.dialog.cancel answers null")
        # The UI state, changed by name; the program settings only in the settings window.
        state = client.ok("ui.set", {"settings": {"askBeforeDelete": False}})
        if state["settings"]["askBeforeDelete"] is not False or client.ok("ui.inspect")["ui"] != state:
            fail(f"ui.set: {state}")
        refused = client.call("ui.set", {"settings": {"externalEditor": "/bin/sh"}})
        if refused.get("error") != "ui.set: `settings.externalEditor` can only be changed in the settings window":
            fail(f"ui.set of the external editor: {refused}")
        if client.ok("ui.inspect")["ui"]["settings"]["externalEditor"] != "":
            fail("the refused editor was stored")
        # The sidebar's layout, given whole or in the older collapsed form, and the side widths.
        state = client.ok("ui.set", {"sidebar": ["keywords", {"id": "albums", "hidden": True}], "leftWidth": 9000})
        if [entry["id"] for entry in state["sidebar"]][:2] != ["keywords", "albums"] or state["leftWidth"] != 480:
            fail(f"ui.set of the sidebar: {state['sidebar']}, leftWidth {state['leftWidth']}")
        state = client.ok("ui.set", {"collapsedSidebar": ["folders"]})
        if [entry["id"] for entry in state["sidebar"] if entry["collapsed"]] != ["folders"]:
            fail(f"ui.set of collapsedSidebar: {state['sidebar']}")
        bad = client.call("ui.set", {"sidebar": ["albums", "albums"]})
        if bad.get("error") != "`sidebar`: `albums` is listed twice":
            fail(f"ui.set of a sidebar naming a section twice: {bad}")
        # The appearance picks the theme: the page's panel colour shows which one is in force.
        def panel_after(settings, want):
            client.ok("ui.set", {"settings": settings})
            for _ in range(40):
                client.ok("ui.widgets")  # a frame at least
                path = os.path.join(home, "theme.png")
                client.ok("ui.screenshot", {"path": path})
                shown = Image.open(path).convert("RGB")
                # The bottom bar's fill between the view switcher and the rating group.
                spot = (shown.width // 4, shown.height - 20)
                if shown.getpixel(spot) == want:
                    return
            fail(f"{settings}: the panel is {shown.getpixel(spot)}, not {want}")
        panel_after({"appearanceMode": "light", "lightTheme": "paper"}, (250, 250, 250))
        panel_after({"lightTheme": "silver"}, (230, 230, 230))
        panel_after({"appearanceMode": "auto", "darkTheme": "midnight"}, (30, 30, 30))
        panel_after({"appearanceMode": "dark", "darkTheme": "charcoal"}, (45, 45, 45))

        # A second connection is served beside the first.
        other = Client(port)
        other.ok("engine.commands")

        if client.ok("app.quit") is not None:
            fail("app.quit gives null")
        status = process.wait(timeout=scaled(30))
        if status != 0:
            fail(f"exit status {status}")
    print("ok")


if __name__ == "__main__":
    main()
