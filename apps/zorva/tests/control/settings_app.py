#!/usr/bin/python3
"""The settings window and the Keyboard Shortcuts dialog in the running program: every tab and
the shortcut editor shown and read back by OCR; the General tab's choices reaching ui.json;
the external editor's location refused from the control channel and taken from the keyboard,
then started with the rendered copy; shortcuts recorded from real key presses (xdotool)."""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (Client, dialog_rect, environment, fail, listed_widget, need, quit_app, start, toast_words, until,  # noqa: E402
                   words_in, written_library)
from drive import run  # noqa: E402

TABS = ["general", "import", "performance", "display", "interface", "slideshow", "faces", "denoise"]


def frames(client, n=5):
    for _ in range(n):
        client.ok("ui.widgets", {"filter": "dialog:window"})


def shot(client, scratch, keep, name):
    path = os.path.join(scratch, name + ".png")
    client.ok("ui.screenshot", {"path": path})
    if keep:
        shutil.copy(path, os.path.join(keep, name + ".png"))
    return path


# The top of a window: its title bar and, in the settings window, the tab strip below it.
HEAD = 100


def read_head(client, scratch, keep, name):
    """What tesseract reads in the top HEAD points of the open window (the whole window is
    kept in the screenshot)."""
    x, y, width, height = dialog_rect(client)
    path = shot(client, scratch, keep, name)
    return " ".join(words_in(path, scratch, [x, y, width, min(height, HEAD)]).split())


def saved(prefs):
    """ui.json as it is on disk now, or None while there is none."""
    try:
        with open(prefs) as f:
            return json.load(f)
    except FileNotFoundError:
        return None


def saved_setting(prefs, key):
    value = saved(prefs)
    return None if value is None else value.get("settings", {}).get(key)


def click(client, name):
    until(lambda: listed_widget(client, name), f"the widget {name}")
    client.ok("ui.clickWidget", {"id": name})
    frames(client, 3)


def tabs_and_ocr(client, scratch, keep):
    for tab in TABS:
        run(client, "app.settings", {"tab": tab})
        frames(client)
        text = read_head(client, scratch, keep, f"settings-{tab}")
        if "Settings" not in text:
            fail(f"settings on {tab}: tesseract read {text!r}, not the title")
        if tab == "general" and "General" not in text:
            fail(f"the General tab: tesseract read {text!r}")
    refused = client.call("engine.execute", {"command": "app.settings", "params": {"tab": "nope"}})
    if refused.get("ok") or "unknown settings tab `nope`" not in refused.get("error", ""):
        fail(f"an unknown tab: {refused}")
    run(client, "app.shortcuts")
    frames(client)
    text = read_head(client, scratch, keep, "keyboard-shortcuts")
    if "Keyboard Shortcuts" not in text:
        fail(f"the shortcut editor: tesseract read {text!r}")
    client.ok("ui.key", {"key": "escape"})
    frames(client)


def general_choices(client, prefs):
    run(client, "app.settings", {"tab": "general"})
    frames(client)
    click(client, "button:settingsStartup-2")
    click(client, "check:settings.confirmDelete")
    click(client, "button:ostrelFileDepth-1")
    click(client, "button:settingsLanguage-6")
    until(lambda: saved(prefs) and saved(prefs).get("language") == "de", "German in ui.json")
    click(client, "button:settingsLanguage-0")
    value = until(lambda: saved(prefs) if saved(prefs) and saved(prefs).get("language") == "en" else None,
                  "English again in ui.json")
    settings = value["settings"]
    if settings.get("startupView") != "detail" or settings.get("askBeforeDelete") is not False:
        fail(f"the General tab's choices were not saved: {settings}")
    if settings.get("ostrelFile", {}).get("bitDepth") != 8 or settings.get("externalFile", {}).get("bitDepth") != 16:
        fail(f"8-bit for Ostrel only: {settings.get('ostrelFile')} {settings.get('externalFile')}")


def program_path(client, window, prefs, scratch, home):
    stub = os.path.join(scratch, "editor.sh")
    record = os.path.join(scratch, "editor-args.json")
    with open(stub, "w") as f:
        # Written beside and moved into place: the test polls for the record and would read a
        # file that is still empty.
        f.write("#!/usr/bin/python3\nimport json, os, sys\n"
                f"with open({record + '.part'!r}, 'w') as f:\n    json.dump(sys.argv[1:], f)\n"
                f"os.replace({record + '.part'!r}, {record!r})\n")
    os.chmod(stub, os.stat(stub).st_mode | stat.S_IXUSR)
    run(client, "app.settings", {"tab": "general"})
    frames(client)
    click(client, "field:externalEditor")
    frames(client, 5)
    for method, params in (("ui.text", {"text": "/bin/false"}), ("ui.clipboard", {"action": "paste", "text": "/bin/false"}),
                           ("ui.key", {"key": "backspace"})):
        reply = client.call(method, params)
        if reply.get("ok") or "settings.externalEditor" not in reply.get("error", ""):
            fail(f"{method} into the editor's field: {reply}")
    frames(client, 5)
    if client.ok("ui.inspect")["ui"]["settings"].get("externalEditor"):
        fail("the control channel's input reached the editor's location")
    # The user's own keys are taken.
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=30)
    subprocess.run(["xdotool", "type", "--delay", "20", stub], check=True, timeout=60)
    until(lambda: client.ok("ui.inspect")["ui"]["settings"].get("externalEditor") == stub, "the typed location")
    until(lambda: saved_setting(prefs, "externalEditor") == stub, "the typed location in ui.json")
    subprocess.run(["xdotool", "key", "Return"], check=True, timeout=30)
    frames(client)
    if client.ok("ui.inspect")["ui"]["settings"].get("externalEditor") != stub:
        fail("Return did not keep the typed location")
    client.ok("ui.key", {"key": "escape"})
    frames(client)
    # The stub is handed the rendered copy, as its one argument.
    run(client, "library.select", {"ids": [1], "active": 1})
    run(client, "photo.editInExternal")
    args = until(lambda: os.path.exists(record) and json.load(open(record)), "the editor's start", seconds=300)
    if len(args) != 1 or not os.path.isfile(args[0]):
        fail(f"the editor was started with {args}")


def settled_keymap(client):
    return client.ok("ui.inspect")["ui"]["settings"].get("keymap", {})


def shortcuts(client, window, scratch, keep):
    run(client, "app.shortcuts")
    frames(client)

    def press(key):
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=30)
        subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, timeout=30)

    def record(command, key):
        click(client, "button:shortcut-" + command)
        press(key)

    # The command's row first in the list: found by its id.
    click(client, "field:shortcutsSearch")
    client.ok("ui.text", {"text": "app.openlibrary"})
    frames(client, 5)
    click(client, "button:shortcut-app.openLibrary")
    frames(client, 3)
    shot(client, scratch, keep, "keyboard-shortcuts-recording")
    press("ctrl+shift+k")
    until(lambda: settled_keymap(client).get("app.openLibrary") == "Cmd+Shift+K", "Ctrl+Shift+K recorded")
    # Shift alone waits; Shift+Escape is recorded.
    click(client, "button:shortcut-app.openLibrary")
    press("shift")
    frames(client, 5)
    if settled_keymap(client).get("app.openLibrary") != "Cmd+Shift+K":
        fail("Shift alone changed the shortcut")
    press("shift+Escape")
    until(lambda: settled_keymap(client).get("app.openLibrary") == "Shift+Escape", "Shift+Escape recorded")
    # Escape cancels, and the dialog stays.
    click(client, "button:shortcut-app.openLibrary")
    press("Escape")
    frames(client, 5)
    if settled_keymap(client).get("app.openLibrary") != "Shift+Escape" or not listed_widget(client, "dialog:window"):
        fail("Escape while recording changed the shortcut or closed the dialog")
    # Ctrl+C, the copy key, is Cmd+C.
    record("app.openLibrary", "ctrl+c")
    until(lambda: settled_keymap(client).get("app.openLibrary") == "Cmd+C", "Ctrl+C recorded as Cmd+C")
    # The app menu's keys are refused.
    record("app.openLibrary", "ctrl+comma")
    frames(client, 5)
    read = toast_words(client, scratch, keep, "keyboard-shortcuts-reserved")
    if "reserved for the app menu" not in read:
        fail(f"Ctrl+, while recording: tesseract read {read!r}, not the refusal's toast")
    if settled_keymap(client).get("app.openLibrary") != "Cmd+C":
        fail("the refused Ctrl+, changed the shortcut")
    shot(client, scratch, keep, "keyboard-shortcuts-recorded")
    # Searching by stored text, then Reset All.
    click(client, "field:shortcutsSearch")
    client.ok("ui.key", {"key": "a", "ctrl": True})
    client.ok("ui.text", {"text": "cmd+c"})
    frames(client, 5)
    if not listed_widget(client, "button:shortcut-app.openLibrary"):
        fail("searching the stored text did not find the command")
    click(client, "button:shortcutsResetAll")
    until(lambda: settled_keymap(client) == {}, "Reset All")
    client.ok("ui.key", {"key": "escape"})
    client.ok("ui.key", {"key": "escape"})
    frames(client)


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("xdotool", "tesseract", "convert")
    keep = os.environ.get("ZORVA_KEEP_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        env.pop("ZORVA_NO_PREFS", None)
        prefs = os.path.join(home, "settings", "ui.json")
        scratch, library = written_library(home, write_library, 2)
        process, port = start(program, ["--library", library], env)
        client = Client(port)
        client.ok("ui.resize", {"width": 1600, "height": 1000})
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "Kelvara Zorva"],
                               capture_output=True, text=True, timeout=60).stdout.split()
        if not found:
            fail("no window of the program")
        window = found[0]
        frames(client)
        tabs_and_ocr(client, scratch, keep)
        general_choices(client, prefs)
        program_path(client, window, prefs, scratch, home)
        shortcuts(client, window, scratch, keep)
        quit_app(client, process)
    print("settings: ok")


if __name__ == "__main__":
    main()
