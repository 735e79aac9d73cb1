#!/usr/bin/python3
"""The slideshow and the second window of the running program, driven over the control channel
on a private X server, on a library of five photos of flat, distinct colours.

The show: it starts on the active photo full screen over black, pauses, wakes its control bar
(tesseract reads the counter), steps by the bar's Next button and by "slideshow.previous", plays
on by itself with the library's active photo following it, and stops at the end without repeat.
Paused mid-fade, the screenshot holds the blend the answered progress gives: a cross-fade
mixes the two photos, a dip through red covers the outgoing photo. Escape ends a show and lets
its slides go.

The second window: "view.secondWindow" opens an X window of its own (found by its title with
xdotool, grabbed with ImageMagick's import) that shows the active photo and follows it, and "No
photo selected" on black without one (tesseract); the window manager's close request turns the
setting off and the window stays closed.
Composed slides, on the demo library: a gallery-wall look and a line with the file name set by
command; "slideshow.preview" answers the slide as a PNG (Pillow reads its size, the wall's
colour along its edges, tesseract the name); played full screen the show opens on its intro
screen, shows the composed slides and dips through a colour between them.
With ZORVA_TEST_SHOTS set, the screenshots are kept in that folder."""
import base64
import os
import re
import shutil
import subprocess
import sys
import tempfile

from PIL import Image, ImageOps

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, need, press_close_button, quit_app, start, until, written_library  # noqa: E402
from ocr import text_in  # noqa: E402

# The photos' colours by id; each has a row of white bars across its middle.
COLOURS = {1: (200, 40, 40), 2: (40, 170, 60), 3: (40, 70, 210), 4: (220, 200, 40), 5: (190, 50, 190)}
SECOND_TITLE = "Kelvara Zorva \u2014 Second Window"
WIDTH, HEIGHT = 1280, 800  # the main window, in points at one pixel each


def write_photos(folder, count):
    """The first `count` of the coloured photos, each with a row of white bars."""
    paths = []
    for photo, colour in list(COLOURS.items())[:count]:
        picture = Image.new("RGB", (640, 480), colour)
        for k in range(8):
            picture.paste((255, 255, 255), (40 + 70 * k, 200, 70 + 70 * k, 280))
        path = os.path.join(folder, f"photo-{photo}.jpg")
        picture.save(path, quality=92)
        paths.append(path)
    return paths


def distance(a, b):
    return max(abs(x - y) for x, y in zip(a, b))


def photo_of(colour):
    """The photo whose colour this is, or None."""
    best = min(COLOURS, key=lambda photo: distance(COLOURS[photo], colour))
    return best if distance(COLOURS[best], colour) <= 12 else None


class Shots:
    def __init__(self, scratch):
        self.scratch = scratch
        self.kept = os.environ.get("ZORVA_TEST_SHOTS")
        self.count = 0

    def path(self, name):
        self.count += 1
        path = os.path.join(self.scratch, f"{self.count:02}-{name}.png")
        return path

    def keep(self, path):
        if self.kept:
            os.makedirs(self.kept, exist_ok=True)
            shutil.copyfile(path, os.path.join(self.kept, os.path.basename(path)))

    def window(self, client, name):
        path = self.path(name)
        client.ok("ui.screenshot", {"path": path})
        self.keep(path)
        return Image.open(path).convert("RGB")

    def x_window(self, window, name):
        path = self.path(name)
        subprocess.run(["import", "-window", window, path], check=True)
        self.keep(path)
        return Image.open(path).convert("RGB")


def ocr(picture, box, scratch):
    """The words tesseract reads in a part of a picture, enlarged and turned dark on light."""
    part = os.path.join(scratch, "ocr-part.png")
    picture.crop(box).save(part)
    big = os.path.join(scratch, "ocr.png")
    subprocess.run(["convert", part, "-resize", "400%", "-negate", big], check=True)
    return text_in(big, psm=7)


def command(client, id, params=None):
    return client.ok("command", {"id": id, "params": params or {}})


def active(client):
    return client.ok("ui.inspect")["active"]


def select(client, photo):
    command(client, "library.select", {"ids": [photo]})
    until(lambda: active(client) == photo, f"photo {photo} active")


# A 640 × 480 photo fitted into the 1280 × 800 screen: 1067 wide, black bands at the sides.
SCREEN_BAND, SCREEN_PHOTO = (50, 400), (640, 100)


def shown_full_screen(client, shots, photo, name):
    """Waits until the screen shows `photo` over black with nothing else; the picture."""
    def shown():
        picture = shots.window(client, name)
        if picture.size != (WIDTH, HEIGHT):
            fail(f"the screenshot is {picture.size}")
        if photo_of(picture.getpixel(SCREEN_PHOTO)) != photo:
            return None
        return picture
    picture = until(shown, f"photo {photo} on the screen")
    for x, y in (SCREEN_BAND, (WIDTH - 50, 400), (50, 5), (WIDTH - 50, HEIGHT - 5)):
        if picture.getpixel((x, y)) != (0, 0, 0):
            fail(f"{name}: the band beside the photo is {picture.getpixel((x, y))} at {(x, y)}, not black")
    return picture


def paused_in_a_fade(client):
    """Pauses a playing show in the middle of a fade (resuming and pausing again when it is not
    in one); the state answered."""
    def paused():
        state = command(client, "slideshow.togglePause")
        if not state["paused"]:
            return None
        if state["fading"] and 0.2 < state["progress"] < 0.8:
            return state
        command(client, "slideshow.togglePause")
        return None
    return until(paused, "a pause in the middle of a fade")


def mixed(a, b, t):
    return tuple(round(x * (1 - t) + y * t) for x, y in zip(a, b))


def slideshow(client, shots, scratch):
    select(client, 3)
    # The textures besides the thumbnails and variants (the loupe's picture and its prefetched
    # neighbours, the slides), counted once the loupe has its pictures: the photos the show
    # passes through get thumbnails of their own, which stay.
    def other_textures(seen):
        return (seen["memory"]["textures"]["count"] - seen["perf"]["thumbTextures"]
                - seen["perf"]["variantTextures"])
    settled = until(lambda: (lambda s: s["perf"]["rendersInFlight"] == 0 and s)(client.ok("ui.inspect")),
                    "the loupe's pictures before the show")
    before = other_textures(settled)
    # Fades of a second: a fading frame is drawn whole as fast as the machine draws, so the
    # show's processor time goes with how long it fades, not how long it plays.
    started = command(client, "view.slideshow", {"interval": 3, "fadeDuration": 1, "seed": 5, "repeat": False})
    if started["slides"] != 5 or started["seed"] != 5 or started["settings"]["slideDuration"] != 3.0:
        fail(f"view.slideshow answered {started}")
    state = command(client, "slideshow.togglePause")
    if (state["current"], state["slide"], state["of"], state["paused"]) != (3, 1, 5, True):
        fail(f"the show does not start paused on the active photo: {state}")
    if not client.ok("ui.inspect")["ui"]["fullscreen"]:
        fail("the show does not play full screen")
    shown_full_screen(client, shots, 3, "show-first")

    # The bar wakes when the pointer moves (the toast of the start covers it for a moment).
    nudge = [0]

    def wake_bar():
        nudge[0] = 1 - nudge[0]
        client.ok("ui.move", {"x": 200 + nudge[0], "y": 200})

    def bar_counter():
        wake_bar()
        picture = shots.window(client, "show-controls")
        words = ocr(picture, (WIDTH // 2 - 150, HEIGHT - 78, WIDTH // 2 + 150, HEIGHT - 34), scratch)
        return picture if "1 / 5" in words or "1/5" in words else None
    bar = until(bar_counter, "the control bar with its counter")
    if photo_of(bar.getpixel(SCREEN_PHOTO)) != 3:
        fail("the control bar hides the photo")
    # The bar fades 2.5 s after the move, and reading its counter can take longer than that on
    # a loaded machine: it is woken again, and a frame drawn with it, before its widgets are
    # read (a request reads the frame before its own).
    wake_bar()
    client.ok("ui.widgets")
    widgets = [w["id"] for w in client.ok("ui.widgets", {"filter": "slideshow"})]
    for button in ("icon:slideshowPrevious", "icon:slideshowPlayPause", "icon:slideshowNext", "icon:slideshowEnd"):
        if button not in widgets:
            fail(f"the control bar lacks {button}: {widgets}")

    # Its Next button steps the show; the library follows.
    wake_bar()
    client.ok("ui.widgets")
    client.ok("ui.clickWidget", {"id": "icon:slideshowNext"})
    following = until(lambda: active(client) != 3 and active(client), "the show to step on")
    shown_full_screen(client, shots, following, "show-next")
    back = command(client, "slideshow.previous")
    if (back["current"], back["slide"], back["paused"]) != (3, 1, True):
        fail(f"slideshow.previous answered {back}")
    until(lambda: active(client) == 3, "the library to follow the show back")

    # Played on, the show moves by itself, the library with it; paused in a cross-fade the
    # outgoing photo and the incoming one mix by the fade's progress.
    command(client, "slideshow.togglePause")
    state = paused_in_a_fade(client)
    picture = shots.window(client, "show-crossfade")
    came, t = state["current"], state["progress"]
    if active(client) != came:
        fail(f"the library's active photo {active(client)} does not follow the show's {came}")
    seen = picture.getpixel(SCREEN_PHOTO)
    went = [p for p in COLOURS if p != came and distance(seen, mixed(COLOURS[p], COLOURS[came], t)) <= 8]
    if not went:
        fail(f"at {t:.3f} into the cross-fade to photo {came} the screen shows {seen}, a mix of no two photos")

    # Played to the end without repeat, the show stops: full screen off, its slides let go.
    command(client, "slideshow.togglePause")
    played = [3]

    def ended():
        seen = client.ok("ui.inspect")
        if seen["active"] != played[-1]:
            played.append(seen["active"])
        return not seen["ui"]["fullscreen"] and seen
    stopped = until(ended, "the show to end by itself", 300)
    played = list(dict.fromkeys(played))
    if sorted(played) != sorted(COLOURS) or played[1] != following:
        fail(f"the library followed the show through {played}")
    if went != [played[played.index(came) - 1]]:
        fail(f"the cross-fade to {came} came from {went}; the show played {played}")
    if any(slot.startswith("Slide(") for slot in stopped["perf"]["pendingSlots"]):
        fail(f"slides still asked for after the show: {stopped['perf']['pendingSlots']}")
    refused = client.call("command", {"id": "slideshow.next", "params": {}})
    if refused.get("error") != "no slideshow is playing":
        fail(f"slideshow.next after the end: {refused}")
    until(lambda: other_textures(client.ok("ui.inspect")) <= before, "the slide textures to go")

    # A dip through red: in its first half the outgoing photo under red at twice the progress,
    # in its second the incoming one under red fading; the black bands turn red alike.
    command(client, "view.slideshow", {"interval": 2, "fadeDuration": 1, "fadeColor": "#ff0000"})
    state = paused_in_a_fade(client)
    picture = shots.window(client, "show-dip")
    t = state["progress"]
    alpha = 2 * t if t < 0.5 else 2 - 2 * t
    under = state["current"] if t >= 0.5 else played[played.index(state["current"]) - 1]
    seen, want = picture.getpixel(SCREEN_PHOTO), mixed(COLOURS[under], (255, 0, 0), alpha)
    if distance(seen, want) > 8:
        fail(f"at {t:.3f} into the dip the photo shows {seen}, not {want}")
    band, want_band = picture.getpixel(SCREEN_BAND), mixed((0, 0, 0), (255, 0, 0), alpha)
    if distance(band, want_band) > 8:
        fail(f"at {t:.3f} into the dip the band shows {band}, not {want_band}")

    # Escape ends it.
    if command(client, "view.back") is not None:
        fail("view.back answers null")
    if client.ok("ui.inspect")["ui"]["fullscreen"]:
        fail("Escape left full screen on")
    until(lambda: not any(s.startswith("Slide(") for s in client.ok("ui.inspect")["perf"]["pendingSlots"]),
          "the slides to go after Escape")
    if client.call("command", {"id": "slideshow.togglePause", "params": {}}).get("error") != "no slideshow is playing":
        fail("a show still plays after Escape")


def second_window(client, shots, scratch):
    select(client, 2)
    if command(client, "view.secondWindow", {"show": True}) != {"show": True}:
        fail("view.secondWindow did not turn on")
    found = subprocess.run(["xdotool", "search", "--sync", "--name", "Second Window"], capture_output=True,
                           text=True, timeout=60).stdout.split()
    if len(found) != 1:
        fail(f"windows named like the second window: {found}")
    window = found[0]
    name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True).stdout.strip()
    if name != SECOND_TITLE:
        fail(f"the second window is named {name!r}")

    # 640 × 480 in 960 × 640: 853 wide, black bands at the sides.
    def showing(photo, label):
        def shown():
            client.ok("ui.widgets")  # a frame
            picture = shots.x_window(window, label)
            if picture.size != (960, 640):
                fail(f"the second window is {picture.size}, not 960 x 640")
            return picture if photo_of(picture.getpixel((480, 100))) == photo else None
        picture = until(shown, f"photo {photo} in the second window")
        for x, y in ((20, 320), (940, 320)):
            if picture.getpixel((x, y)) != (0, 0, 0):
                fail(f"{label}: {picture.getpixel((x, y))} beside the photo at {(x, y)}")
    showing(2, "second-photo")
    select(client, 4)
    showing(4, "second-follows")
    # The main window keeps its own view meanwhile.
    if client.ok("ui.inspect")["ui"]["view"] != "detail":
        fail("the second window changed the main window's view")

    press_close_button(SECOND_TITLE)
    until(lambda: client.ok("ui.inspect")["ui"]["secondWindow"] is False, "the close request to turn the setting off")
    for _ in range(20):
        client.ok("ui.widgets")
    if subprocess.run(["xdotool", "search", "--name", "Second Window"], capture_output=True).returncode == 0:
        fail("the second window came back after its close request")
    if client.ok("ui.inspect")["ui"]["secondWindow"]:
        fail("the setting turned itself on again")

    # Without an active photo.
    command(client, "library.select", {"ids": []})
    until(lambda: active(client) is None, "no active photo")
    command(client, "view.secondWindow", {"show": True})
    window = subprocess.run(["xdotool", "search", "--sync", "--name", "Second Window"], capture_output=True,
                            text=True, timeout=60).stdout.split()[0]

    def empty():
        client.ok("ui.widgets")
        picture = shots.x_window(window, "second-empty")
        words = ocr(picture, (330, 300, 630, 340), scratch)
        return picture if "No photo selected" in words else None
    picture = until(empty, "\"No photo selected\" in the second window")
    if picture.getpixel((100, 100)) != (0, 0, 0):
        fail(f"the second window without a photo is {picture.getpixel((100, 100))}, not black")
    command(client, "view.secondWindow", {"show": False})


# The gallery-wall look: a pale wall, a wide white mat, a soft shadow; the file name below.
WALL = (0xdc, 0xd9, 0xd4)
GALLERY_WALL = {"margins": 0.1, "backdropColor": "#dcd9d4", "strokeBorder": True, "strokeColor": "#ffffff",
                "strokeWidth": 0.02, "castShadow": True, "shadowOpacity": 0.35}
FILE_TEXT = {"texts": [{"text": "{file}", "size": 0.045, "color": "#202020", "opacity": 1, "anchor": "bottom",
                        "offsetY": -0.025}]}
INTRO = (0x20, 0x30, 0x40)
# tesseract may take a zero for the letter O.
DEMO_NAME = re.compile(r"BN[0-9O]{5}\.JPG")


def wall_band(picture, name, width=10):
    """Fails unless a band of `width` pixels along every edge of the slide is the wall's colour."""
    w, h = picture.size
    edge = [(x, y) for x in range(0, w, 5) for y in (*range(width), *range(h - width, h))]
    edge += [(x, y) for y in range(0, h, 5) for x in (*range(width), *range(w - width, w))]
    for x, y in edge:
        if distance(picture.getpixel((x, y)), WALL) > 2:
            fail(f"{name}: {picture.getpixel((x, y))} at {(x, y)} in the band along the slide's edges, not the wall")


def file_name_in(picture, box, scratch):
    x0, y0, x1, y1 = box
    return ocr(ImageOps.invert(picture), (int(x0) - 10, int(y0) - 6, int(x1) + 10, int(y1) + 6), scratch)


def composed_slides(program, home, shots, scratch):
    process, port = start(program, ["--demo"], environment(home))
    client = Client(port)
    client.ok("ui.resize", {"width": WIDTH, "height": HEIGHT})
    until(lambda: client.ok("ui.inspect")["window"] == [WIDTH, HEIGHT], "the window's new size")
    layout = command(client, "slideshow.layout", GALLERY_WALL)
    if (layout["marginLeft"], layout["backdropColor"], layout["castShadow"]) != (0.1, "#dcd9d4", True):
        fail(f"slideshow.layout answered {layout}")
    overlays = command(client, "slideshow.overlays", FILE_TEXT)
    if [t["text"] for t in overlays["texts"]] != ["{file}"] or overlays["warnings"]:
        fail(f"slideshow.overlays answered {overlays}")

    # The preview: a PNG of the active photo's slide, 1280 wide at the screen aspect.
    photo = active(client)
    preview = command(client, "slideshow.preview", {"width": 1280})
    if (preview["id"], preview["width"], preview["height"]) != (photo, 1280, 800):
        fail(f"slideshow.preview answered {dict((k, v) for k, v in preview.items() if k != 'png')}")
    if preview["cell"] != [80.0, 80.0, 1200.0, 720.0]:
        fail(f"the preview's cell is {preview['cell']}")
    path = os.path.join(scratch, "preview.png")
    with open(path, "wb") as out:
        out.write(base64.b64decode(preview["png"], validate=True))
    shots.keep(path)
    picture = Image.open(path)
    if picture.size != (1280, 800) or picture.mode != "RGBA":
        fail(f"the preview PNG is {picture.size} {picture.mode}")
    picture = picture.convert("RGB")
    wall_band(picture, "preview")
    boxes = [o["box"] for o in preview["overlays"] if o["kind"] == "text0"]
    if len(boxes) != 1:
        fail(f"the preview's overlays are {preview['overlays']}")
    name = DEMO_NAME.search(file_name_in(picture, boxes[0], scratch))
    if not name:
        fail(f"tesseract reads no file name under the preview's photo: {file_name_in(picture, boxes[0], scratch)!r}")

    # Played: the intro screen first, then the composed slides, dipping through red between them.
    command(client, "slideshow.titles", {"intro": {"enabled": True, "content": "text", "text": "Summer Walks",
                                                   "color": "#203040", "duration": 3}})
    command(client, "view.slideshow", {"interval": 3, "fadeDuration": 1, "fadeColor": "#ff0000", "repeat": False})

    def on_intro():
        picture = shots.window(client, "composed-intro")
        return picture if distance(picture.getpixel((20, 20)), INTRO) <= 2 else None
    intro = until(on_intro, "the intro screen")
    if "Summer Walks" not in ocr(intro, (WIDTH // 2 - 300, HEIGHT // 2 - 60, WIDTH // 2 + 300, HEIGHT // 2 + 60), scratch):
        fail("tesseract reads no intro text in the middle of the screen")

    def on_slide():
        state = command(client, "slideshow.togglePause")
        if state["current"] == photo and not state["fading"]:
            return shots.window(client, "composed-slide")
        command(client, "slideshow.togglePause")
        return None
    slide = until(on_slide, "the first composed slide, paused")
    wall_band(slide, "the slide on the screen")
    if not DEMO_NAME.search(file_name_in(slide, boxes[0], scratch)):
        fail("tesseract reads no file name under the photo on the screen")
    command(client, "slideshow.togglePause")
    state = paused_in_a_fade(client)
    dip = shots.window(client, "composed-dip")
    t = state["progress"]
    alpha = 2 * t if t < 0.5 else 2 - 2 * t
    seen, want = dip.getpixel((20, 20)), mixed(WALL, (255, 0, 0), alpha)
    if distance(seen, want) > 8:
        fail(f"at {t:.3f} into the dip the wall shows {seen}, not {want}")
    command(client, "view.back")
    quit_app(client, process)


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("xdotool", "import", "convert", "tesseract")
    with tempfile.TemporaryDirectory() as home:
        scratch, library = written_library(home, write_library, len(COLOURS), write_photos)
        shots = Shots(scratch)
        process, port = start(program, ["--library", library], environment(home))
        client = Client(port)
        client.ok("ui.resize", {"width": WIDTH, "height": HEIGHT})
        until(lambda: client.ok("ui.inspect")["window"] == [WIDTH, HEIGHT], "the window's new size")
        slideshow(client, shots, scratch)
        second_window(client, shots, scratch)
        quit_app(client, process)
        composed_slides(program, home, shots, scratch)
    print("ok")


main()
