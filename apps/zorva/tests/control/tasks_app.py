#!/usr/bin/python3
"""The surfaces above the main window, driven over the control channel: the toast of a command
(its box measured against the picture without it, its words read by tesseract), quitting while a
preview build of 1,000 photos runs (the window's close button asks as Quit does; the one-task
prompt, Quit Anyway, a clean exit, a library that reopens as it was) and the library-problem screen while the test's flock holds the lock.
With ZORVA_TEST_SHOTS set, the screenshots are kept in that folder."""
import os
import random
import re
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (scaled, Client, environment, fail, hold_lock, kept_screenshot as screenshot,  # noqa: E402
                   listed_widget as widget, lock_is_free, need, press_close_button, start, until, written_library)
from ocr import text_in  # noqa: E402


def start_logged(program, args, env):
    """The process, its control port and the log lines it writes (kept coming in)."""
    log = []
    process, port = start(program, args, env, log)
    return process, port, log


def exits(process, name):
    try:
        status = process.wait(timeout=scaled(120))
    except subprocess.TimeoutExpired:
        process.kill()
        fail(f"{name}: the program did not end")
    if status != 0:
        fail(f"{name}: exit status {status}")


def read_words(picture, box, scratch):
    """What tesseract reads in a part of a picture, enlarged, light text turned dark."""
    crop = os.path.join(scratch, "crop.png")
    picture.crop(box).save(crop)
    big = os.path.join(scratch, "crop-big.png")
    subprocess.run(["convert", crop, "-resize", "400%", "-colorspace", "Gray", "-negate", big], check=True)
    return text_in(big, psm=7).strip()


def toast(program, env, scratch, shots):
    process, port, _ = start_logged(program, ["--demo"], env)
    client = Client(port)
    client.ok("ui.resize", {"width": 1280, "height": 800})
    client.ok("ui.set", {"view": "people"})
    left, top, width, height = until(lambda: client.ok("ui.inspect")["canvasRect"], "the canvas")  # points
    # The picture without a toast, once two in a row agree (fonts settle in the first frames).
    def settled():
        pictures = []
        for name in ("toast-before-a.png", "toast-before-b.png"):
            path = os.path.join(scratch, name)
            client.ok("ui.screenshot", {"path": path})
            pictures.append(Image.open(path).convert("RGB"))
        return pictures[0] if ImageChops.difference(*pictures).getbbox() is None else None
    before = until(settled, "a settled picture")
    words, caught = "", 0
    # A loaded machine can take longer than the toast's life to answer a screenshot: try again
    # until the toast is caught a few times.
    for attempt in range(12):
        if caught == 3:
            break
        # On, or off and on again: the toast of the last one is "Auto Sync: On".
        for _ in range(1 if attempt == 0 else 2):
            client.ok("engine.execute", {"command": "develop.autoSync"})
        shot = Image.open(screenshot(client, scratch, shots, f"toast-{attempt}")).convert("RGB")
        box = ImageChops.difference(before, shot).convert("L").point(lambda v: 255 if v > 2 else 0).getbbox()
        if box is None:
            continue  # the toast was gone before the picture: try again
        caught += 1
        x0, y0, x1, y1 = box
        centre_x, centre_y = (x0 + x1) / 2, (y0 + y1) / 2
        if abs(centre_x - (left + width / 2)) > 2:
            fail(f"toast box {box} not centred on the canvas {left, top, width, height}")
        if abs(centre_y - (top + height - 60)) > 2:
            fail(f"toast box {box} not centred 60 points above the canvas bottom {left, top, width, height}")
        if y1 - y0 < 40:
            fail(f"toast box {box} lower than 40 points")
        # Between the box's edge and its text: black at alpha 200 over the view.
        for x in range(x0 + 4, x0 + 16):
            under, over = before.getpixel((x, int(centre_y))), shot.getpixel((x, int(centre_y)))
            expected = tuple(round(v * 55 / 255) for v in under)
            if any(abs(a - b) > 3 for a, b in zip(over, expected)):
                fail(f"toast background at ({x}, {int(centre_y)}) is {over}, not {expected} over {under}")
        words = read_words(shot, box, scratch)
        if "Auto Sync: On" in words:
            break
    if "Auto Sync: On" not in words:
        if caught == 0:
            fail("no screenshot caught the toast of 'Auto Sync: On'")
        fail(f"tesseract read {words!r} in the toast, not 'Auto Sync: On'")
    client.ok("app.quit")
    exits(process, "toast")


PHOTOS = 1000


def write_photos(folder, count):
    """Photos cut from one noise picture at different places, so that no two are alike. The
    noise is faint: strong noise is the JPEG encoder's costliest picture (half as long again
    for each of the thousand); the preview build still runs when the test quits."""
    rng = random.Random(79)
    noise = Image.effect_noise((1600, 1200), 16).convert("RGB")
    paths = []
    for i in range(count):
        x, y = rng.randrange(320), rng.randrange(240)
        picture = noise.crop((x, y, x + 1280, y + 960))
        picture.paste((rng.randrange(256), rng.randrange(256), rng.randrange(256)), (0, 0, 200, 200))
        path = os.path.join(folder, f"photo-{i:04}.jpg")
        picture.save(path, quality=85)
        paths.append(path)
    return paths


def temporary_files(library):
    found = []
    for folder, _, files in os.walk(os.path.join(library, "thumbs")):
        found += [os.path.join(folder, f) for f in files if ".tmp" in f]
    return found


def quit_while_building(program, env, library, scratch, shots):
    process, port, _ = start_logged(program, ["--library", library], env)
    client = Client(port)
    built = client.ok("engine.execute", {"command": "library.buildPreviews",
                                         "params": {"ids": list(range(1, PHOTOS + 1))}})
    if built["total"] != PHOTOS:
        fail(f"the preview build took {built}")
    row = until(lambda: next((r for r in client.ok("ui.inspect")["activity"] if r["kind"] == "previews"), None),
                "the preview build's activity row")
    if not row["cancellable"]:
        fail(f"the preview build cannot be cancelled: {row}")
    popup = until(lambda: widget(client, f"activity:row:{row['id']}"), "the activity popup's row")["rect"]
    # A patch of the popup's own background, right of its Cancel button.
    patch = (int(popup[0] + popup[2]) - 30, int(popup[1] + popup[3]) - 8,
             int(popup[0] + popup[2]) - 10, int(popup[1] + popup[3]) - 2)
    lit = Image.open(screenshot(client, scratch, shots, "building")).convert("L").crop(patch)
    # The window's close button asks first, as Quit does; Cancel goes back to work.
    press_close_button("Kelvara Zorva")
    until(lambda: client.ok("ui.inspect")["quitPrompt"], "the quit prompt of the close button")
    until(lambda: widget(client, "button:quitCancel"), "the Cancel button")
    client.ok("ui.clickWidget", {"id": "button:quitCancel"})
    until(lambda: client.ok("ui.inspect")["quitPrompt"] is None, "the prompt to go")
    if process.poll() is not None:
        fail("the program ended on Cancel")
    running = [r for r in client.ok("ui.inspect")["activity"] if r["kind"] == "previews"]
    if not running or running[0]["cancelling"]:
        fail(f"Cancel stopped the preview build: {running}")
    client.ok("app.quit")
    prompt = until(lambda: client.ok("ui.inspect")["quitPrompt"], "the quit prompt")
    if prompt != "1 task is still running: Building previews. Quitting stops it.":
        fail(f"quit prompt {prompt!r}")
    until(lambda: widget(client, "button:quitAnyway"), "the Quit Anyway button")
    # The prompt's dim layer lies over the activity popup too: nothing behind the prompt reacts.
    dimmed = Image.open(screenshot(client, scratch, shots, "quit-prompt")).convert("L").crop(patch)
    for (x, y) in ((0, 0), (patch[2] - patch[0] - 1, patch[3] - patch[1] - 1)):
        expected = round(lit.getpixel((x, y)) * 115 / 255)
        if abs(dimmed.getpixel((x, y)) - expected) > 3:
            fail(f"the activity popup under the quit prompt reads {dimmed.getpixel((x, y))}, not {expected}")
    client.ok("ui.clickWidget", {"id": "button:quitAnyway"})
    exits(process, "quit while building")
    if temporary_files(library):
        fail(f"temporary files left in thumbs/: {temporary_files(library)[:5]}")
    if not lock_is_free(library):
        fail("the library is still locked after quitting")
    # Opened again, as it was left.
    process, port, log = start_logged(program, ["--library", library], env)
    client = Client(port)
    seen = client.ok("ui.inspect")
    if seen["libraryProblem"] is not None or seen["notices"]:
        fail(f"the library reopened with {seen['libraryProblem']} / {seen['notices']}")
    opened = [line for line in log if re.search(r"library .*: \d+ photos", line)]
    if not opened or f"{PHOTOS} photos" not in opened[0] or "repaired" in opened[0]:
        fail(f"the library reopened as {opened}")
    client.ok("app.quit")
    exits(process, "reopened")


def library_problem(program, env, library, scratch, shots):
    holder = hold_lock(library)
    try:
        process, port, _ = start_logged(program, ["--library", library], env)
        client = Client(port)
        problem = client.ok("ui.inspect")["libraryProblem"]
        if not problem or problem["path"] != library or problem["temporarySession"]:
            fail(f"library problem {problem}")
        until(lambda: widget(client, "button:libraryRetry"), "the library-problem screen")
        screenshot(client, scratch, shots, "library-problem")
        client.ok("ui.clickWidget", {"id": "button:libraryTemporary"})
        until(lambda: widget(client, "indicator:temporarySession"), "the temporary-session banner")
        if not client.ok("ui.inspect")["libraryProblem"]["temporarySession"]:
            fail("no temporary session after Continue Without Saving")
        if widget(client, "button:libraryRetry"):
            fail("the screen still shows in the temporary session")
        screenshot(client, scratch, shots, "temporary-session")
        client.ok("ui.clickWidget", {"id": "button:libraryReopen"})
        until(lambda: widget(client, "button:libraryRetry"), "the screen again")
        if widget(client, "indicator:temporarySession"):
            fail("the banner still shows with the screen")
        client.ok("ui.clickWidget", {"id": "button:libraryQuit"})
        exits(process, "library problem")
    finally:
        holder.kill()
        holder.wait()


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("tesseract", "convert", "flock", "xdotool")
    shots = os.environ.get("ZORVA_TEST_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        scratch, library = written_library(home, write_library, PHOTOS, write_photos)
        toast(program, env, scratch, shots)
        quit_while_building(program, env, library, scratch, shots)
        library_problem(program, env, library, scratch, shots)
    print("ok")


main()
