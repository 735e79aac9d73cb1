#!/usr/bin/python3
"""The Slideshow tab of the settings window in the running program, on the demo library: its
slide layout, overlay and title sections opened by "view.slideshowOptions", expanded and
photographed (tesseract reads their headings); a slider dragged over the channel changes the
layout once it is let go; a plate text typed into its field, rating stars and a "{title}" text
overlay switched on in the tab, then "view.slideshow" plays a slide that shows them: tesseract
reads the plate's text and the photo's title on the screen.
With ZORVA_TEST_SHOTS set, the screenshots are kept in that folder."""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, dialog_rect, environment, fail, listed_widget, need, quit_app, start, until, words_in  # noqa: E402
from drive import run, ui_command, dialog_frames as frames  # noqa: E402

WIDTH, HEIGHT = 1280, 1000


def shown(client, name):
    """The widget once the tab scrolled it into the dialog's view."""
    for _ in range(60):
        widget = listed_widget(client, name)
        rect = dialog_rect(client)
        top, bottom = rect[1] + 80, rect[1] + rect[3] - 60
        if widget:
            x, y, w, h = widget["rect"]
            if top <= y and y + h <= bottom:
                return widget
            step = 150 if y < top else -150
        else:
            step = -300  # rows below the view are not drawn
        client.ok("ui.move", {"x": rect[0] + rect[2] / 2, "y": rect[1] + rect[3] / 2})
        client.ok("ui.scroll", {"dy": step})
        frames(client, 2)
    fail(f"the widget {name} is not shown in the tab")


def click(client, name):
    shown(client, name)
    client.ok("ui.clickWidget", {"id": name})
    frames(client, 3)


class Shots:
    def __init__(self, scratch):
        self.scratch = scratch
        self.keep = os.environ.get("ZORVA_TEST_SHOTS")

    def take(self, client, name):
        path = os.path.join(self.scratch, name + ".png")
        client.ok("ui.screenshot", {"path": path})
        if self.keep:
            os.makedirs(self.keep, exist_ok=True)
            shutil.copy(path, os.path.join(self.keep, name + ".png"))
        return path


def read(shots, client, scratch, name, rect=None):
    return " ".join(words_in(shots.take(client, name), scratch, rect).split())


def sections(client, shots, scratch):
    ui_command(client, "view.slideshowOptions")
    until(lambda: listed_widget(client, "check:settings.slideshowLinkMargins"), "the Slideshow tab")
    for name in ("check:settings.slideshowStroke", "check:settings.slideshowShadow", "check:settings.slideshowWash"):
        click(client, name)
    layout = run(client, "slideshow.layout")
    if not (layout["strokeBorder"] and layout["castShadow"] and layout["colorWash"]):
        fail(f"the layout toggles did not reach the library: {layout}")
    # The tab's left column, where its headings are: the preview beside it holds none.
    x, y, _, height = dialog_rect(client)
    rect = [x, y, listed_widget(client, "slideshow:preview")["rect"][0] - x, height]
    words = read(shots, client, scratch, "layout", rect)
    for heading in ("Layout", "Options", "Margins"):
        if heading not in words:
            fail(f"tesseract reads no {heading!r} in the layout section: {words!r}")

    # A drag over the channel: the value changes once, when the slider is let go.
    shown(client, "slider:slideshowShadowOpacity")
    client.ok("ui.dragWidget", {"id": "slider:slideshowShadowOpacity", "fx": 0.1, "dx": 120, "steps": 30})
    frames(client, 40)  # a frame for each of the drag's events
    opacity = run(client, "slideshow.layout")["shadowOpacity"]
    if not 0.2 < opacity < 1:
        fail(f"the dragged shadow opacity is {opacity}")
    shots.take(client, "layout-dragged")
    return rect


def typed_over(client, field, text):
    """`text` typed into the field `field` over what it holds, and taken with Return."""
    click(client, field)
    client.ok("ui.key", {"key": "A", "ctrl": True})
    client.ok("ui.text", {"text": text})
    client.ok("ui.key", {"key": "Enter"})
    frames(client, 3)


def overlays(client, shots, scratch, rect):
    click(client, "check:settings.slideshowPlate")
    # The plate's text typed over the default.
    typed_over(client, "field:slideshowPlateText", "NORTHLIGHT")
    click(client, "check:settings.slideshowStars")
    click(client, "button:slideshowAddText")
    typed_over(client, "field:slideshowText0", "{title}")
    click(client, "button:slideshowText0Anchor-1")  # at the top, clear of the show's hint
    click(client, "check:settings.slideshowWatermark")
    set = run(client, "slideshow.overlays")
    plate, texts = set["identityPlate"], set["texts"]
    if not (plate["enabled"] and plate["text"] == "NORTHLIGHT" and set["ratingStars"]["enabled"]):
        fail(f"the plate and stars did not reach the library: {set}")
    if [(t["text"], t["anchor"]) for t in texts] != [("{title}", "top")] or not set["showWatermark"]:
        fail(f"the text overlay did not reach the library: {set}")
    shown(client, "check:settings.slideshowPlate")
    words = read(shots, client, scratch, "overlays-plate", rect)
    for heading in ("Overlays", "Rating stars", "NORTHLIGHT"):
        if heading not in words:
            fail(f"tesseract reads no {heading!r} in the overlay section: {words!r}")
    shown(client, "field:slideshowText0")
    shots.take(client, "overlays-text")
    shown(client, "check:settings.slideshowWatermark")
    shots.take(client, "overlays-watermark")


def titles(client, shots, scratch, rect):
    click(client, "check:settings.slideshowIntro")
    click(client, "button:settingsSlideshowIntroContent-1")
    shown(client, "field:slideshowIntroText")
    # Read again while the just ticked box may still be settling: tesseract once read its mark
    # and the "I" beside it as "Y intro".
    for _ in range(4):
        words = read(shots, client, scratch, "titles", rect)
        if "Titles" in words and "Intro screen" in words:
            break
        frames(client)
    else:
        fail(f"tesseract reads no titles section: {words!r}")
    # Off again, so that the show starts on the photo.
    click(client, "check:settings.slideshowIntro")


def played(client, shots, scratch):
    client.ok("ui.key", {"key": "Escape"})
    frames(client, 3)
    if listed_widget(client, "dialog:window"):
        fail("Escape did not close the settings window")
    ui_command(client, "view.slideshow", {"interval": 60, "repeat": False})
    # Paused on the first slide, its photo rated: the stars follow the rating.
    photo = ui_command(client, "slideshow.togglePause")["current"]
    run(client, "photo.rate", {"ids": [photo], "rating": 4})
    title = run(client, "photo.inspect", {"id": photo})["meta"].get("title")
    if not title:
        fail(f"the demo photo {photo} has no title")

    # The plate at the top left, the title overlay at the top middle.
    plate_box, title_box = [0, 0, WIDTH // 2, HEIGHT // 8], [WIDTH // 4, 0, WIDTH // 2, HEIGHT // 20]

    def slide_read():
        path = shots.take(client, "slide")
        plate, named = words_in(path, scratch, plate_box), words_in(path, scratch, title_box)
        return "NORTHLIGHT" in plate and title in named
    until(slide_read, f"the plate's text and the title {title!r} on the playing slide", 120)
    ui_command(client, "view.back")


def main():
    program = sys.argv[1]
    need("convert", "tesseract")
    with tempfile.TemporaryDirectory() as home:
        scratch = os.path.join(home, "scratch")
        os.makedirs(scratch)
        shots = Shots(scratch)
        process, port = start(program, ["--demo"], environment(home))
        client = Client(port)
        client.ok("ui.resize", {"width": WIDTH, "height": HEIGHT})
        until(lambda: client.ok("ui.inspect")["window"] == [WIDTH, HEIGHT], "the window's new size")
        rect = sections(client, shots, scratch)
        overlays(client, shots, scratch, rect)
        titles(client, shots, scratch, rect)
        played(client, shots, scratch)
        quit_app(client, process)
    print("ok")


if __name__ == "__main__":
    main()
