#!/usr/bin/python3
"""Face recognition and AI Denoise set up in the running program from model files alone, with
the models folders in the run's own settings folder and no network: the People view's set-up
banner; a face model file opened by "dialog.faceModel", its terms ticked and installed, then in
use; an AI Denoise model chosen through a stub zenity, checked and installed in the background,
then announced; a DNG turned on for AI Denoise shows its progress in the Edit panel until its
picture is made; and Detect Faces without a detector offers the detector's download, which is
not confirmed. The banner, both dialogs, both tabs and the Edit panel's row are screenshot and
read by tesseract (ZORVA_KEEP_SHOTS keeps the pictures)."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import (StubZenity, dialog_frames, dialog_rect, ended_on_exit, environment, fail,  # noqa: E402
                   kept_screenshot, listed_widget, need, quit_app, start_on_library, until, words_in)

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..", ".."))
DENOISE_MODEL = os.path.join(SOURCE, "libs", "engine", "tests", "data", "denoise")
FACE_MODEL_WRITER = os.path.join(SOURCE, "libs", "engine", "tests", "faces_py", "face_model_files.py")
FACE_IN_USE = " is installed and in use: face recognition is on"
DENOISE_IN_USE = "The denoise model is installed and in use: the AI Denoise Amount slider under Detail now works"


def widget(client, name):
    return until(lambda: listed_widget(client, name), f"the widget {name}")


def click(client, name):
    widget(client, name)
    client.ok("ui.clickWidget", {"id": name})
    dialog_frames(client, 3)


def read(client, scratch, keep, name, rect):
    """What tesseract reads inside `rect` (x, y, width, height in points) of a window screenshot."""
    return " ".join(words_in(kept_screenshot(client, scratch, keep, name), scratch, rect).split())


def read_dialog(client, scratch, keep, name):
    return read(client, scratch, keep, name, dialog_rect(client))


def expect_read(words, wanted, what):
    for text in wanted:
        if text not in words:
            fail(f"{what}: tesseract read {words!r}, without {text!r}")


def face_model(folder):
    """The tests' tiny recogniser (16 x 16 in, 32 values out), written with python3-onnx."""
    path = os.path.join(folder, "recogniser.onnx")
    made = subprocess.run(["/usr/bin/python3", FACE_MODEL_WRITER, path, "recogniser", "3"], capture_output=True, text=True)
    if made.returncode != 0:
        fail(f"face_model_files.py failed (python3-onnx, scripts/install-deps): {made.stderr}")
    return path


def denoise_model(folder, tile):
    """The engine tests' tiny denoise model, copied with its description beside it, which asks
    for tiles of `tile` points: the install's check runs two of them, so that it outlasts a
    screenshot, and the DNG below takes several."""
    os.makedirs(folder)
    shutil.copy(os.path.join(DENOISE_MODEL, "tiny.onnx"), folder)
    with open(os.path.join(DENOISE_MODEL, "denoise-model.json")) as f:
        description = json.load(f)
    description["tile"] = tile
    with open(os.path.join(folder, "denoise-model.json"), "w") as f:
        json.dump(description, f)
    return os.path.join(folder, "tiny.onnx")


def write_dng(path, width=2400, height=1600):
    """A 16-bit RGGB mosaic as a DNG (python3-tifffile), large enough to take the tiny model
    some hundred tiles."""
    try:
        import numpy as np
        import tifffile
    except ImportError as e:
        fail(f"{e.name} is missing (python3-numpy, python3-tifffile: scripts/install-deps)")
    y, x = np.mgrid[0:height, 0:width]
    rng = np.random.default_rng(5)
    mosaic = ((x * 23 + y * 41) % 40000 + 2000 + rng.integers(0, 600, size=x.shape)).astype(np.uint16)
    tags = [(50706, "B", 4, (1, 4, 0, 0), True), (254, "I", 1, (0,), True), (271, "s", 0, "Tifffile", True),
            (272, "s", 0, "Test Camera", True), (33421, "H", 2, (2, 2), True), (33422, "B", 4, (0, 1, 1, 2), True),
            (50717, "I", 1, (65535,), True), (50714, "H", 1, (256,), True)]
    tifffile.imwrite(path, mosaic, photometric=32803, extratags=tags)
    return path


def banner(client, scratch, keep):
    """Without a recognition model the People view offers the set-up."""
    client.ok("ui.set", {"view": "people"})
    _, y, _, h = widget(client, "faces:setup")["rect"]
    width = client.ok("ui.inspect")["window"][0]
    words = read(client, scratch, keep, "models-banner", [0, y - 10, width, h + 20])
    expect_read(words, ["Face recognition needs a model", "Set up face recognition"], "the set-up banner")
    client.ok("ui.set", {"view": "photoGrid"})


def faces_from_a_file(client, scratch, keep, path):
    """dialog.faceModel with the file: the terms, ticked; Install; the Faces tab, the model in use."""
    client.ok("command", {"id": "dialog.faceModel", "params": {"path": path}})
    widget(client, "check:faceModel.accept")
    words = read_dialog(client, scratch, keep, "models-face-dialog")
    expect_read(words, ["Add Face Model", "recogniser", "accept them for my own use"], "the face model's dialog")
    click(client, "check:faceModel.accept")
    click(client, "button:dialogOk")
    status = until(lambda: (s := client.ok("ui.inspect")["status"]).endswith(FACE_IN_USE) and s, "the installed sentence")
    listed = client.ok("engine.execute", {"command": "faces.models.list", "params": {}})
    if not listed.get("enabled"):
        fail(f"{status!r}, yet recognition is off: {listed}")
    model = listed.get("embedder")
    widget(client, "check:settings.facesEnabled")
    words = read_dialog(client, scratch, keep, "models-faces-tab")
    expect_read(words, ["Face recognition", "Recognition models", "recogniser (your model)"], "the Faces tab")
    # The row's title line, beside its Remove button: the accent's small "in use" read alone.
    x, _, width, _ = dialog_rect(client)
    _, y, _, h = widget(client, f"faces:remove:{model}")["rect"]
    words = read(client, scratch, keep, "models-faces-row", [x, y - 4, width, h + 8])
    expect_read(words, ["recogniser (your model)", "in use", "Remove"], "the installed model's row")
    client.ok("ui.key", {"key": "escape"})
    dialog_frames(client)


def denoise_from_a_file(client, scratch, keep, zenity, path):
    """Install from file… answered by the stub zenity: the terms, ticked; the background install's
    hint; then the announcement."""
    client.ok("engine.execute", {"command": "app.settings", "params": {"tab": "denoise"}})
    zenity.answers(path)
    click(client, "denoise:installFile")
    widget(client, "check:denoiseModel.accept")
    words = read_dialog(client, scratch, keep, "models-denoise-dialog")
    expect_read(words, ["Tiny test denoiser", "accept them for my own use"], "the AI Denoise model's dialog")
    click(client, "check:denoiseModel.accept")
    client.ok("ui.clickWidget", {"id": "button:dialogOk"})
    # The first frames after the click: the engine checks the model on a worker meanwhile.
    widget(client, "denoise:installFile")
    words = read_dialog(client, scratch, keep, "models-denoise-installing")
    expect_read(words, ["Checking and installing the model"], "the AI Denoise tab while it installs")
    until(lambda: client.ok("ui.inspect")["status"] == DENOISE_IN_USE, "the AI Denoise model announced")
    widget(client, "denoise:queueAll")
    words = read_dialog(client, scratch, keep, "models-denoise-tab")
    # tesseract reads the heading's "AI" as "Al".
    expect_read(words, ["Denoise", "Models", "Tiny test denoiser", "in use", "Speed", "Photos", "Cache"],
                "the AI Denoise tab")
    if "Checking and installing" in words:
        fail(f"the install's hint is still shown once the model is in use: {words!r}")
    client.ok("ui.key", {"key": "escape"})
    dialog_frames(client)


def edit_panel_row(client, scratch, keep, photo):
    """AI Denoise turned on in the Edit panel: its progress, then nothing once the picture is made."""
    client.ok("engine.execute", {"command": "library.select", "params": {"ids": [photo], "active": photo}})
    client.ok("ui.set", {"view": "detail", "right": "edit", "openSections": ["detail"]})
    click(client, "denoise:enabled")
    # The sub-title, the checkbox, the Amount slider and the status line under it.
    x, y, _, _ = widget(client, "denoise:enabled")["rect"]
    band = [x - 10, y - 30, 280, 140]

    # The bar is looked for before the row is read: the picture may be made between the two, and
    # a row read as still making was making when the bar was listed.
    def making():
        bar = listed_widget(client, "denoise:progress") is not None
        words = read(client, scratch, keep, "models-edit-row", band)
        return words if bar and "Making the denoised picture" in words and "%" in words else None
    until(making, "the Edit panel's row making the picture, with its bar")
    until(lambda: client.ok("engine.execute", {"command": "denoise.status", "params": {"id": photo}})
          .get("photo", {}).get("state") == "ready", "the denoised picture made")
    until(lambda: listed_widget(client, "denoise:progress") is None, "the row's bar gone")
    words = read(client, scratch, keep, "models-edit-row-ready", band)
    expect_read(words, ["Denoise", "Amount"], "the Edit panel's row once made")
    for text in ("Making", "Waiting", "Starting", "In line"):
        if text in words:
            fail(f"a made picture's row still says {words!r}")


def detector_offered(client, scratch, keep):
    """Detect Faces without a detector fails, and offers the detector's download dialog."""
    reply = client.call("engine.execute", {"command": "faces.detect", "params": {}})
    if reply["ok"]:
        fail(f"faces.detect without a detector answered {reply['result']}")
    widget(client, "check:faceModel.accept")
    words = read_dialog(client, scratch, keep, "models-detector-dialog")
    expect_read(words, ["Nothing is fetched until you accept"], "the detector's download dialog")
    client.ok("ui.dialog.cancel")
    dialog_frames(client)
    downloads = client.ok("engine.execute", {"command": "faces.models.downloads", "params": {}})["downloads"]
    if downloads:
        fail(f"a cancelled offer started downloads: {downloads}")


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("tesseract", "convert")
    keep = os.environ.get("ZORVA_KEEP_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        zenity = StubZenity(home)
        env["PATH"] = zenity.folder + os.pathsep + env.get("PATH", "")
        files = os.path.join(home, "files")
        os.makedirs(os.path.join(files, "raws"))
        recogniser = face_model(files)
        denoiser = denoise_model(os.path.join(files, "denoise"), 512)
        write_dng(os.path.join(files, "raws", "RAW_0001.dng"))
        scratch, _, process, client = start_on_library(program, write_library, home, 1, (1400, 1100), env)
        with ended_on_exit(process):
            client.ok("engine.execute", {"command": "file.addFolder", "params": {"path": os.path.join(files, "raws")}})
            until(lambda: client.ok("ui.inspect")["scan"] is None, "the scan of the raw's folder")
            widget(client, "dialog:window")
            client.ok("ui.dialog.confirm")
            until(lambda: client.ok("ui.inspect")["import"] is None, "the raw's import")
            raw = 2  # after the library's one photo
            inspected = client.ok("engine.execute", {"command": "photo.inspect", "params": {"id": raw}})
            if "RAW_0001.dng" not in json.dumps(inspected):
                fail(f"photo {raw} is not the DNG: {json.dumps(inspected)[:400]}")

            banner(client, scratch, keep)
            faces_from_a_file(client, scratch, keep, recogniser)
            denoise_from_a_file(client, scratch, keep, zenity, denoiser)
            edit_panel_row(client, scratch, keep, raw)
            detector_offered(client, scratch, keep)
            quit_app(client, process)
    print("models: ok")


if __name__ == "__main__":
    main()
