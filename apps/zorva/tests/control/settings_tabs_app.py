#!/usr/bin/python3
"""The settings window's Import, Performance, Display and Interface tabs in the running program:
each shown and read back by OCR; themes, favourites and the top bar's menu; a monitor profile
chosen through a stub zenity and the Xvfb root's _ICC_PROFILE as the screen's; the library's
import preferences written to prefs.json (a watched folder from the stub picker, the album
typed), refused values leaving it byte for byte; the in-memory library's hint; smart
previews moved to a folder picked with the stub, then discarded, then an unavailable folder;
and prefs.json always readable when the program is killed during a stream of tab edits."""
import ctypes
import ctypes.util
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (scaled, Client, StubZenity, dialog_rect, environment, fail, listed_widget, need, quit_app, start,  # noqa: E402
                   until, words_in, written_library)
from drive import run  # noqa: E402

TABS = {"import": "Raw defaults", "performance": "Rendering", "display": "Monitor profile", "interface": "Appearance"}


def frames(client, n=5):
    for _ in range(n):
        client.ok("ui.widgets", {"filter": "dialog:window"})


def click(client, name, **extra):
    until(lambda: listed_widget(client, name), f"the widget {name}")
    client.ok("ui.clickWidget", {"id": name, **extra})
    frames(client, 3)


# The top of the settings window: its title bar, the tab strip and the tab's first heading.
HEAD = 150


def read_dialog(client, scratch, keep, name, head=False, band=None):
    """What tesseract reads in the open window, or only in its top HEAD points with `head`, or
    only in the rows from `band`'s top to its bottom (in points; the whole window is kept in
    the screenshot)."""
    x, y, width, height = dialog_rect(client)
    if head:
        height = min(height, HEAD)
    if band:
        y, height = band[0], band[1] - band[0]
    return " ".join(words_in(shot(client, scratch, keep, name), scratch, [x, y, width, height]).split())


def top_of(client, name):
    return listed_widget(client, name)["rect"][1]


def bottom_of(client, name):
    _, y, _, height = listed_widget(client, name)["rect"]
    return y + height


def shot(client, scratch, keep, name):
    path = os.path.join(scratch, name + ".png")
    client.ok("ui.screenshot", {"path": path})
    if keep:
        shutil.copy(path, os.path.join(keep, name + ".png"))
    return path


def saved_settings(prefs):
    try:
        with open(prefs) as f:
            return json.load(f).get("settings", {})
    except (FileNotFoundError, json.JSONDecodeError):
        return {}


def library_prefs(library):
    """prefs.json's bytes and value; (None, {}) while the library has none."""
    try:
        with open(os.path.join(library, "prefs.json"), "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return None, {}
    return data, json.loads(data)


def srgb_profile(path):
    from PIL import ImageCms
    with open(path, "wb") as f:
        f.write(ImageCms.ImageCmsProfile(ImageCms.createProfile("sRGB")).tobytes())
    return path


def set_root_profile(data):
    """Puts `data` on the display's root window as _ICC_PROFILE (8-bit CARDINAL), as a colour
    manager does for the screen."""
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                    ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        fail("can't open the display to set its profile")
    root = x11.XDefaultRootWindow(display)
    cardinal = 6  # XA_CARDINAL
    x11.XChangeProperty(display, root, x11.XInternAtom(display, b"_ICC_PROFILE", 0), cardinal, 8, 0, data, len(data))
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


def tabs_shown(client, scratch, keep):
    for tab, heading in TABS.items():
        run(client, "app.settings", {"tab": tab})
        frames(client)
        read = read_dialog(client, scratch, keep, f"settings-{tab}", head=True)
        if heading not in read:
            fail(f"the {tab} tab: tesseract read {read!r}, not {heading!r}")


def interface(client, prefs):
    run(client, "app.settings", {"tab": "interface"})
    frames(client)
    click(client, "button:settingsAppearance-2")
    click(client, "radio:theme-paper")
    client.ok("ui.hoverWidget", {"id": "radio:theme-midnight"})
    frames(client, 3)
    click(client, "button:themeFavorite-midnight")
    click(client, "button:settingsGridBadges-1")
    wanted = {"appearanceMode": "light", "lightTheme": "paper", "gridBadges": "always", "favoriteThemes": ["midnight"]}
    until(lambda: all(saved_settings(prefs).get(k) == v for k, v in wanted.items()), "the Interface tab's choices in ui.json")
    client.ok("ui.key", {"key": "escape"})
    frames(client)
    click(client, "icon:appearance", button="right")
    if not listed_widget(client, "menu:themeFavorite-midnight"):
        fail("the favourite is not in the top bar's appearance menu")
    client.ok("ui.key", {"key": "escape"})
    frames(client)
    # Dark again, as the rest of the run was looked at.
    run(client, "app.settings", {"tab": "interface"})
    frames(client)
    click(client, "button:settingsAppearance-1")
    until(lambda: saved_settings(prefs).get("appearanceMode") == "dark", "dark mode in ui.json")
    client.ok("ui.key", {"key": "escape"})
    frames(client)


def display(client, zenity, scratch, keep, home):
    profile = srgb_profile(os.path.join(home, "monitor.icc"))
    zenity.answers(profile)
    run(client, "app.settings", {"tab": "display"})
    frames(client)
    click(client, "button:settingsDisplayProfile")
    answer = until(lambda: (lambda a: a if a.get("path") == profile else None)(run(client, "app.displayProfile")),
                   "the chosen profile in use")
    if answer.get("kind") != "matrix" or "screen" in answer:
        fail(f"the chosen profile: {answer}")
    shot(client, scratch, keep, "settings-display-chosen")
    # A file that is no profile: the loader's message under the buttons.
    bad = os.path.join(home, "notes.icc")
    with open(bad, "w") as f:
        f.write("not a profile")
    zenity.answers(bad)
    click(client, "button:settingsDisplayProfile")
    frames(client, 5)
    read = read_dialog(client, scratch, keep, "settings-display-failed")
    if "not a valid ICC profile" not in read:
        fail(f"a bad profile file: tesseract read {read!r}")
    if run(client, "app.displayProfile").get("description") != "sRGB (no display profile)":
        fail("a bad profile file left a profile in use")
    # The Xvfb root's own profile is the screen's.
    set_root_profile(open(profile, "rb").read())
    answer = run(client, "app.displayProfile", {"path": None})
    if answer.get("screen") is not True or answer.get("path") is not None:
        fail(f"null with a screen profile: {answer}")
    client.ok("ui.key", {"key": "escape"})
    frames(client)


def import_tab(client, library, zenity):
    run(client, "app.settings", {"tab": "import"})
    frames(client)
    before, _ = library_prefs(library)
    click(client, "check:settings.perCamera")
    click(client, "button:settingsXmpNaming-1")
    click(client, "check:settings.importOnCard")
    def written(p):
        return (p.get("xmp", {}).get("naming") == "full" and p.get("import", {}).get("perCamera") is True
                and p.get("import", {}).get("showOnCard") is True)
    until(lambda: written(library_prefs(library)[1]), "the Import tab's choices in prefs.json", seconds=60)
    if before == library_prefs(library)[0]:
        fail("prefs.json did not change")
    # A refused value leaves the file as it was, byte for byte.
    data, _ = library_prefs(library)
    refused = client.call("engine.execute", {"command": "library.preferences", "params": {"import": {"rawPreset": "nope"}}})
    if refused.get("ok"):
        fail(f"an unknown preset was taken: {refused}")
    frames(client)
    if library_prefs(library)[0] != data:
        fail("a refused change rewrote prefs.json")
    # The watched folder from the stub picker, then the copy box and the album by the keyboard.
    watched = os.path.join(os.path.dirname(library), "Tethered")
    os.makedirs(watched)
    zenity.answers(watched)
    click(client, "button:settingsAutoFolder")
    until(lambda: library_prefs(library)[1].get("import", {}).get("autoFolder") == watched, "the watched folder in prefs.json")
    click(client, "settingsAutoAlbum")
    client.ok("ui.text", {"text": "  Studio  "})
    client.ok("ui.key", {"key": "tab"})
    frames(client)
    until(lambda: library_prefs(library)[1].get("import", {}).get("autoAlbum") == "Studio", "the trimmed album in prefs.json")
    client.ok("ui.key", {"key": "escape"})
    frames(client)


def in_memory(program, env, scratch, keep):
    """A library held in memory says the settings end with the program. The demo photos would
    only be painted behind the dialog."""
    process, port = start(program, ["--memory", "--no-demo"], env)
    client = Client(port)
    client.ok("ui.resize", {"width": 1400, "height": 1100})
    run(client, "app.settings", {"tab": "import"})
    frames(client)
    # The hint is the row between the watched folder's button and the Close button.
    band = (bottom_of(client, "button:settingsAutoFolder"), top_of(client, "button:dialogCancel"))
    read = read_dialog(client, scratch, keep, "settings-import-memory", band=band)
    if "last until Kelvara Zorva quits" not in read:
        fail(f"the in-memory hint: tesseract read {read!r}")
    quit_app(client, process)


def sha256(path):
    out = subprocess.run(["sha256sum", path], check=True, capture_output=True, text=True).stdout
    return out.split()[0]


def folder_sums(folder):
    """sha256sum of every file below `folder`, by its path there."""
    sums = {}
    for top, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(top, name)
            sums[os.path.relpath(path, folder)] = sha256(path)
    return sums


def performance(client, zenity, library, home, scratch, keep):
    run(client, "library.smartPreviews", {"ids": [1, 2, 3]})
    where = run(client, "library.smartPreviewsLocation")
    if where.get("count") != 3:
        fail(f"three smart previews: {where}")
    before = folder_sums(where["path"])
    run(client, "app.settings", {"tab": "performance"})
    frames(client)
    moved_to = os.path.join(home, "Elsewhere")
    os.makedirs(moved_to)
    zenity.answers(moved_to)
    # The toasts' words are checked by the unit tests: here a loaded machine may take longer
    # than a toast's 1.4 seconds to the next screenshot.
    click(client, "button:settingsSmartChoose")
    after = until(lambda: (lambda s: s if len(s) == 3 else None)(folder_sums(moved_to)), "three previews moved")
    if sorted(before.values()) != sorted(after.values()):
        fail("the moved smart previews differ from the ones built")
    shot(client, scratch, keep, "settings-performance-moved")
    click(client, "button:settingsSmartExisting-2")
    click(client, "button:settingsSmartReset")
    until(lambda: run(client, "library.smartPreviewsLocation").get("custom") is False, "the library's own folder again")
    if folder_sums(moved_to):
        fail("the discarded smart previews are still there")
    # A folder that goes away: shown red with its hint.
    gone = os.path.join(home, "Gone", "Smart")
    os.makedirs(gone)
    run(client, "library.smartPreviewsLocation", {"path": gone, "existing": "leave"})
    shutil.rmtree(os.path.join(home, "Gone"))
    # The tab asks where the folder is at most every 2 seconds.
    time.sleep(2.5)
    frames(client, 5)
    # The hint is the two lines above the folder's Choose button.
    choose = top_of(client, "button:settingsSmartChoose")
    read = read_dialog(client, scratch, keep, "settings-performance-unavailable", band=(choose - 44, choose))
    if "not available" not in read:
        fail(f"an unavailable folder: tesseract read {read!r}")
    click(client, "button:settingsClearCache")
    client.ok("ui.key", {"key": "escape"})
    frames(client)


def killed_during_edits(program, env, library, rounds=3):
    """Tab edits in a stream, the program killed at once: prefs.json always parses."""
    for round_ in range(rounds):
        process, port = start(program, ["--library", library], env)
        client = Client(port)
        run(client, "app.settings", {"tab": "import"})
        frames(client)
        for i in range(6 + round_):
            client.call("ui.clickWidget", {"id": "check:settings.perCamera"})
            client.call("ui.clickWidget", {"id": f"button:settingsXmpNaming-{i % 2}"})
        process.send_signal(signal.SIGKILL)
        process.wait(timeout=scaled(60))
        try:
            data, _ = library_prefs(library)
        except json.JSONDecodeError as e:
            fail(f"prefs.json after a kill in round {round_}: {e}")
        if data is None:
            fail(f"prefs.json is gone after a kill in round {round_}")


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("tesseract", "convert")
    keep = os.environ.get("ZORVA_KEEP_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        env.pop("ZORVA_NO_PREFS", None)
        zenity = StubZenity(home)
        env["PATH"] = zenity.folder + os.pathsep + env.get("PATH", "")
        prefs = os.path.join(home, "settings", "ui.json")
        scratch, library = written_library(home, write_library, 3)
        process, port = start(program, ["--library", library], env)
        client = Client(port)
        client.ok("ui.resize", {"width": 1400, "height": 1100})
        frames(client)
        tabs_shown(client, scratch, keep)
        interface(client, prefs)
        display(client, zenity, scratch, keep, home)
        import_tab(client, library, zenity)
        performance(client, zenity, library, home, scratch, keep)
        quit_app(client, process)
        killed_during_edits(program, env, library)
        in_memory(program, env, scratch, keep)
    print("settings tabs: ok")


if __name__ == "__main__":
    main()
