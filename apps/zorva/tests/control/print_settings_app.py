#!/usr/bin/python3
"""The Print dialog's settings column in the running program over the control channel, on the
demo library, driven by clicks and drags on its controls: a 3 x 4 contact sheet with
0.25-inch spacing and crop marks saved as the template "Sheet", the style switched to
Package, "Sheet" applied (print.get then equals the settings saved) and deleted. The printer
profile's "Other…" asks a stub zenity, which answers a copy of Ghostscript's CMYK profile
named "Printer Glossy.icc"; without zenity on PATH the entry is not offered. Screenshots of
the column in the four styles and of its colour rows are kept in the scratch folder to be
looked at (ZORVA_KEEP_SHOTS names a folder to copy them to)."""
import os
import shutil
import stat
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, listed_widget, quit_app, start, until, widget  # noqa: E402

GHOSTSCRIPT_CMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc"


def execute(client, command, params=None):
    return client.ok("engine.execute", {"command": command, "params": params or {}})


def settle(client, frames=4):
    for _ in range(frames):
        client.ok("ui.inspect")


class Column:
    """The settings column: its place when not scrolled, and scrolling a control into view."""

    def __init__(self, client):
        self.client = client
        x, y, _, _ = widget(client, "field:printTemplateName")
        self.top = y - 60
        self.anchor = (x + 40, y + 200)

    def reveal(self, name):
        for _ in range(8):
            x, y, w, h = widget(self.client, name)
            if self.top + 20 <= y and y + h <= self.top + 790:
                return x, y, w, h
            self.client.ok("ui.move", {"x": self.anchor[0], "y": self.anchor[1]})
            self.client.ok("ui.scroll", {"dx": 0, "dy": self.top + 300 - y})
            settle(self.client, 2)
        fail(f"{name} never came into view: {widget(self.client, name)} top {self.top}")

    def click(self, name):
        self.reveal(name)
        self.client.ok("ui.clickWidget", {"id": name})
        settle(self.client)

    def choose(self, name):
        """An entry of the open drop-down, which lies over the column."""
        widget(self.client, name)
        self.client.ok("ui.clickWidget", {"id": name})
        settle(self.client)

    def drag(self, name, dx, steps=1):
        x, y, w, h = self.reveal(name)
        cx, cy = x + w / 2, y + h / 2
        self.client.ok("ui.drag", {"x": cx, "y": cy, "toX": cx + dx, "toY": cy, "steps": steps})
        settle(self.client, steps + 6)


def stub_zenity(folder, answer):
    """A zenity that answers the path `answer`."""
    os.makedirs(folder, exist_ok=True)
    script = os.path.join(folder, "zenity")
    with open(script, "w") as out:
        out.write(f"#!/bin/sh\nprintf '%s\\n' '{answer}'\n")
    os.chmod(script, os.stat(script).st_mode | stat.S_IEXEC)


def shot(client, scratch, kept, name):
    path = os.path.join(scratch, name + ".png")
    client.ok("ui.screenshot", {"path": path})
    if kept:
        shutil.copy(path, kept)


def open_dialog(program, env):
    process, port = start(program, ["--memory"], env)
    client = Client(port)
    client.ok("ui.resize", {"width": 1400, "height": 1000})
    client.ok("command", {"id": "dialog.print"})
    widget(client, "print:page")
    settle(client)
    return process, client, Column(client)


def grid(client):
    return execute(client, "print.get")["settings"]["layout"]["grid"]


def template_and_styles(client, column, scratch, kept):
    column.click("button:printStyle-1")
    if execute(client, "print.get")["settings"]["layout"]["style"] != "contactSheet":
        fail("the Contact button did not choose the contact sheet")
    # Up to 20 and back by 17 and 16: the drags, not the defaults, make it 3 x 4.
    column.drag("drag:printColumns", 200)
    column.drag("drag:printRows", 200)
    if (grid(client)["columns"], grid(client)["rows"]) != (20, 20):
        fail(f"the grid dragged to its end is {grid(client)}")
    column.drag("drag:printColumns", -17)
    column.drag("drag:printRows", -16)
    column.drag("drag:printSpacingX", 15)
    column.drag("drag:printSpacingY", 15)
    g = grid(client)
    if (g["columns"], g["rows"], g["spacingX"], g["spacingY"]) != (3, 4, 0.25, 0.25):
        fail(f"the contact sheet's grid is {g}")
    column.click("check:printCropMarks")
    if execute(client, "print.get")["settings"]["page"]["cropMarks"] is not True:
        fail("Crop Marks did not set the crop marks")

    column.click("field:printTemplateName")
    client.ok("ui.text", {"text": "Sheet"})
    settle(client)
    column.click("button:printSaveTemplate")
    saved = execute(client, "print.get")["settings"]
    templates = execute(client, "print.template.list")["templates"]
    if [t["name"] for t in templates] != ["Sheet"]:
        fail(f"the saved templates are {templates}")
    widget(client, "button:printTemplateApply-0")
    shot(client, scratch, kept, "print-settings-contact")

    column.click("button:printStyle-2")
    if execute(client, "print.get")["settings"]["layout"]["style"] != "picturePackage":
        fail("the Package button did not choose the picture package")
    shot(client, scratch, kept, "print-settings-package")
    column.click("button:printTemplateApply-0")
    applied = execute(client, "print.get")["settings"]
    if applied != saved:
        fail(f"after applying Sheet the settings are {applied}, not {saved}")

    column.click("button:printTemplateDelete-0")
    if execute(client, "print.template.list")["templates"]:
        fail("Delete left the template")
    until(lambda: listed_widget(client, "button:printTemplateApply-0") is None, "the template row goes")

    column.click("button:printStyle-3")
    shot(client, scratch, kept, "print-settings-custom")
    column.click("button:printStyle-0")
    shot(client, scratch, kept, "print-settings-single")


def profile_from_zenity(client, column, scratch, kept, profile):
    column.click("combo:printProfile")
    column.choose("item:printProfile-other")
    got = execute(client, "print.get")["settings"]["job"]["color"]["profile"]
    if got != {"kind": "icc", "path": profile}:
        fail(f"the printer profile chosen with zenity is {got}")
    column.click("button:printSharpen-0")
    settle(client)
    column.reveal("check:print16bit")
    shot(client, scratch, kept, "print-settings-colour")


def main():
    program = sys.argv[1]
    kept = os.environ.get("ZORVA_KEEP_SHOTS")
    if not os.path.exists(GHOSTSCRIPT_CMYK):
        fail(f"{GHOSTSCRIPT_CMYK} is missing (scripts/install-deps: libgs10-common)")
    with tempfile.TemporaryDirectory() as home:
        scratch = os.path.join(home, "scratch")
        os.makedirs(scratch)
        profile = os.path.join(home, "profiles", "Printer Glossy.icc")
        os.makedirs(os.path.dirname(profile))
        shutil.copy(GHOSTSCRIPT_CMYK, profile)
        stubs = os.path.join(home, "stubs")
        stub_zenity(stubs, profile)

        env = environment(home)
        env["PATH"] = stubs + os.pathsep + env.get("PATH", "")
        process, client, column = open_dialog(program, env)
        template_and_styles(client, column, scratch, kept)
        profile_from_zenity(client, column, scratch, kept, profile)
        quit_app(client, process)

        # Without zenity the profile list has no "Other…".
        env = environment(home)
        env["PATH"] = os.path.join(home, "empty")
        process, client, column = open_dialog(program, env)
        column.click("combo:printProfile")
        widget(client, "item:printProfile-adobeRgb")
        if listed_widget(client, "item:printProfile-other"):
            fail("without zenity the profile list offers Other…")
        quit_app(client, process)
    print("ok")


main()
