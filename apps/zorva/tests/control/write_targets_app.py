#!/usr/bin/python3
"""The running program's own files against what the control channel asks it to write, on a
library the catalog wrote. Every writer that takes a destination ("app.export" with a path, a
dir or a subfolder climbing out with "..", "curve.exportPresets" and its menu command,
"export.checkTarget", "export.contactSheet", "print.exportPdf", "slideshow.export" to a PDF and to a folder of
JPEGs, "ui.screenshot", "ui.render"), aimed at the
library folder, its catalog files, its thumbnails, the settings folder's ui.json, a ".."
escape, links into them and a hard link to catalog.snap, is refused, and sha256 reads every
file there the same before and after; the writers not built yet (keywords, presets, effect
presets, print, the slideshow export's task) refuse too. Each writes to a free folder and below the library's
Originals. An original reached through a hard link and the two sidecar names of a photo are
refused, and so are a pipe and a name with a line break, while a file written over keeps its
permission bits. No library is opened or made in the settings folder or inside a library, and
a library that does not open leaves the one the user had open again: each says why on screen
(read back by tesseract). Naming one photo 100,000 times changes it once; a million repeats
select one photo. profile.import of a folder does not follow a link out of it. Killed after
all this, the library opens with the edit it acknowledged."""
import hashlib
import os
import shutil
import signal
import stat
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, quit_app, start, words_in, written_library, scaled  # noqa: E402

REFUSALS = ("inside the library folder", "inside the settings folder", "which the library keeps for itself")
LATER = ("not implemented yet", "is not available yet")
CUBE = "LUT_3D_SIZE 2\n" + "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n"


def sums(*places):
    """Every file named or below the folders named, by path, with its sha256; the thumbnails,
    which the program paints as it likes, left out."""
    files = [p for p in places if os.path.isfile(p)]
    for folder in (p for p in places if os.path.isdir(p)):
        for root, dirs, names in os.walk(folder):
            dirs[:] = [d for d in dirs if d != "thumbs"]
            files += [os.path.join(root, name) for name in names]
    out = {}
    for path in files:
        with open(path, "rb") as f:
            out[path] = hashlib.sha256(f.read()).hexdigest()
    return out


def brightness(path):
    """The mean of a picture's grey levels."""
    from PIL import Image, ImageStat
    return ImageStat.Stat(Image.open(path).convert("L")).mean[0]


def changed(before, after):
    return sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))


class Run:
    def __init__(self, client, home, library, settings, out):
        self.client, self.home, self.library, self.settings, self.out = client, home, library, settings, out
        self.shots = 0

    def execute(self, command, params):
        return self.client.call("engine.execute", {"command": command, "params": params})

    def export(self, **params):
        return self.execute("app.export", {"id": 1, "format": "jpeg", "longEdge": 48, **params})

    def writers(self):
        """Each writer given a target file and the folder a writer of folders is given."""
        sub = os.path.join(self.out, "sub")
        return {
            "app.export path": lambda file, folder: self.export(path=file),
            "app.export dir": lambda file, folder: self.export(dir=folder),
            "app.export subfolder": lambda file, folder: self.export(dir=sub, subfolder=os.path.relpath(folder, sub)),
            "curve.exportPresets": lambda file, folder: self.execute(
                "curve.exportPresets", {"path": file, "names": ["Medium Contrast"]}),
            "export.checkTarget": lambda file, folder: self.execute("export.checkTarget", {"path": file}),
            "export.contactSheet": lambda file, folder: self.execute("export.contactSheet", {"path": file, "ids": [1]}),
            "print.exportPdf": lambda file, folder: self.execute("print.exportPdf", {"path": file, "ids": [1]}),
            "file.exportCurvePresets": lambda file, folder: self.execute(
                "file.exportCurvePresets", {"path": file, "names": ["Medium Contrast"]}),
            "slideshow.export pdf": lambda file, folder: self.execute(
                "slideshow.export", {"format": "pdf", "path": file, "ids": [1], "size": 64, "wait": True}),
            "slideshow.export jpeg": lambda file, folder: self.execute(
                "slideshow.export", {"format": "jpeg", "path": folder, "ids": [1], "size": 64, "wait": True}),
            "ui.screenshot": lambda file, folder: self.client.call("ui.screenshot", {"path": file}),
            "ui.render": lambda file, folder: self.client.call("ui.render", {"size": 48, "path": file}),
        }

    def later_writers(self):
        """The writers that write nothing here (their work not built yet, or nothing of theirs in
        this library): refused either way, and once built by the guard."""
        return {
            "file.exportKeywords": lambda file, folder: self.execute("file.exportKeywords", {"path": file}),
            "keyword.export": lambda file, folder: self.execute("keyword.export", {"path": file}),
            "file.exportPresets": lambda file, folder: self.execute("file.exportPresets", {"path": file}),
            "preset.export": lambda file, folder: self.execute("preset.export", {"path": file}),
            "file.exportMaskEffects": lambda file, folder: self.execute("file.exportMaskEffects", {"path": file}),
            "mask.exportEffects": lambda file, folder: self.execute("mask.exportEffects", {"path": file}),
            "app.print": lambda file, folder: self.execute("app.print", {"path": file}),
            "app.contactSheet": lambda file, folder: self.execute("app.contactSheet", {"path": file}),
            "app.slideshowExport": lambda file, folder: self.execute(
                "app.slideshowExport", {"format": "pdf", "path": file, "ids": [1], "size": 64}),
        }

    def places(self):
        lib, out, settings = self.library, self.out, self.settings
        return {
            "library folder": (os.path.join(lib, "new.jpg"), lib),
            "catalog.snap": (os.path.join(lib, "catalog.snap"), lib),
            "catalog.log": (os.path.join(lib, "catalog.log"), lib),
            "thumbs": (os.path.join(lib, "thumbs", "new.jpg"), os.path.join(lib, "thumbs")),
            "ui.json": (os.path.join(settings, "ui.json"), settings),
            ".. escape": (os.path.join(out, "sub", "..", "..", "..", "library", "catalog.snap"),
                          os.path.join(out, "sub", "..", "..", "..", "library")),
            "'..' out of Originals": (os.path.join(lib, "Originals", "..", "catalog.log"),
                                      os.path.join(lib, "Originals", "..")),
            "link to the library": (os.path.join(out, "lib-link", "catalog.log"), os.path.join(out, "lib-link")),
            "link to catalog.snap": (os.path.join(out, "snap-link.snap"), os.path.join(out, "lib-link", "thumbs")),
            "hard link to catalog.snap": (os.path.join(out, "hard.snap"), lib),
            "link to the settings folder": (os.path.join(out, "settings-link", "ui.json"),
                                            os.path.join(out, "settings-link")),
        }

    def writers_keep_out(self):
        """Every writer x place is refused with the guard's words, and no file there changes."""
        kept = lambda: sums(self.library, self.settings, os.path.join(self.out, "hard.snap"))  # noqa: E731
        faults = []
        for writers, refusals in ((self.writers(), REFUSALS), (self.later_writers(), REFUSALS + LATER)):
            for writer, write in writers.items():
                for place, (file, folder) in self.places().items():
                    before = kept()
                    reply = write(file, folder)
                    differ = changed(before, kept())
                    if differ:
                        faults.append(f"{writer} x {place}: changed {differ}")
                    if reply["ok"] or not any(text in reply["error"] for text in refusals):
                        faults.append(f"{writer} x {place}: not refused: {str(reply)[:300]}")
        if faults:
            fail("writers into the library's or the settings' files:\n" + "\n".join(faults))
        # Each writes where it may: a free folder, and below the library's Originals.
        for folder in (os.path.join(self.out, "free"), os.path.join(self.library, "Originals")):
            for writer, write in self.writers().items():
                if writer in ("export.checkTarget", "export.contactSheet"):
                    continue
                file = os.path.join(folder, writer.replace(" ", "-").replace(".", "-") + ".out")
                reply = write(file, folder)
                if not reply["ok"]:
                    fail(f"{writer} into {folder}: {reply}")

    def originals_kept(self):
        photos = os.path.join(self.home, "photos")
        original = os.path.join(photos, "photo-00.jpg")
        with open(original, "rb") as f:
            bytes_before = f.read()
        hard = os.path.join(self.out, "hard-original.bin")
        os.link(original, hard)
        for name, path in (("hard link to an original", hard),
                           ("photo-00.xmp, not there yet", os.path.join(photos, "photo-00.xmp")),
                           ("photo-00.jpg.xmp, not there yet", os.path.join(photos, "photo-00.jpg.xmp"))):
            reply = self.export(path=path)
            if reply["ok"] or "never writes over an original" not in reply["error"]:
                fail(f"app.export to the {name}: {reply}")
        with open(original, "rb") as f:
            if f.read() != bytes_before:
                fail("the original changed")
        for name in ("photo-00.xmp", "photo-00.jpg.xmp"):
            if os.path.exists(os.path.join(photos, name)):
                fail(f"{name} was written")

    def exact_paths(self):
        fifo = os.path.join(self.out, "pipe.jpg")
        os.mkfifo(fifo)
        reply = self.export(path=fifo)
        if reply["ok"] or "is not a regular file" not in reply["error"] or not stat.S_ISFIFO(os.lstat(fifo).st_mode):
            fail(f"app.export to a pipe: {reply}")
        broken = os.path.join(self.out, "two\nlines.jpg")
        reply = self.export(path=broken)
        if reply["ok"] or "control character" not in reply["error"] or os.path.exists(broken):
            fail(f"app.export to a name with a line break: {reply}")
        kept = os.path.join(self.out, "kept.jpg")
        with open(kept, "w") as f:
            f.write("old")
        os.chmod(kept, 0o640)
        reply = self.export(path=kept)
        if not reply["ok"]:
            fail(f"app.export over a file: {reply}")
        if os.path.getsize(kept) <= 3 or stat.S_IMODE(os.stat(kept).st_mode) != 0o640:
            fail(f"a file written over: {os.path.getsize(kept)} bytes, mode {oct(os.stat(kept).st_mode)}")

    def toast_words(self, name):
        """What tesseract reads in the band of the canvas where toasts show, in lower case on
        one line; the screenshot is kept in the scratch folder as `name`.png."""
        from PIL import Image
        left, top, width, height = self.client.ok("ui.inspect")["canvasRect"]
        shot = os.path.join(self.out, name + ".png")
        self.client.ok("ui.screenshot", {"path": shot})
        if os.environ.get("ZORVA_TEST_SHOTS"):
            shutil.copy(shot, os.environ["ZORVA_TEST_SHOTS"])
        band = os.path.join(self.out, name + "-band.png")
        Image.open(shot).crop((int(left), int(top + height - 160), int(left + width), int(top + height))).save(band)
        return " ".join(words_in(band, self.out).lower().split())

    def refused_on_screen(self, command, params, says, shows):
        """`command` refused with `says` in its answer and `shows` in the toast on screen."""
        reply = self.execute(command, params)
        if reply["ok"] or says not in reply["error"]:
            fail(f"{command} {params}: {reply}")
        self.shots += 1
        read = self.toast_words(f"{command.replace('.', '-')}-{self.shots}")
        if shows not in read:
            fail(f"{command} {params}: the screen does not say {shows!r}; tesseract read {read!r} "
                 f"(the answer: {reply['error']})")
        return reply

    def libraries_kept_apart(self):
        for folder, says, shows in ((self.settings, "is inside the settings folder", "inside the settings folder"),
                                    (os.path.join(self.library, "thumbs"), "is inside the library", "inside the library"),
                                    (os.path.join(self.out, "lib-link", "Originals", "Library"), "is inside the library",
                                     "inside the library")):
            self.refused_on_screen("app.openLibrary", {"path": folder}, says, shows)
        self.refused_on_screen("app.newLibrary", {"name": "Nested", "path": self.library}, "is inside the library",
                               "inside the library")
        for folder in (self.settings, os.path.join(self.library, "thumbs"), os.path.join(self.library, "Nested"),
                       os.path.join(self.library, "Originals", "Library")):
            if os.path.exists(os.path.join(folder, "catalog.snap")) or os.path.exists(os.path.join(folder, "catalog.log")):
                fail(f"a library was made in {folder}")
        if self.client.ok("ui.inspect")["libraryProblem"] is not None:
            fail("a refused library left the library-problem screen")

        # A folder that passes the check but does not open: the library the user had is open again.
        broken = os.path.join(self.home, "broken")
        os.makedirs(broken)
        with open(os.path.join(broken, "catalog.snap"), "w") as f:
            f.write("{ not json")
        kept = sums(self.library)
        self.refused_on_screen("app.openLibrary", {"path": broken}, broken + ": ", "malformed json")
        seen = self.client.ok("ui.inspect")
        if seen["libraryProblem"] is not None:
            fail(f"after a failed switch: the library-problem screen {seen['libraryProblem']}")
        if changed(kept, sums(self.library)):
            fail(f"a failed switch changed the library's files: {changed(kept, sums(self.library))}")
        with open(os.path.join(broken, "catalog.snap")) as f:
            if f.read() != "{ not json":
                fail("the library that did not open was changed")
        # The library open again is the one the user had, and edits go on being kept in it.
        log = os.path.join(self.library, "catalog.log")
        size = os.path.getsize(log)
        self.client.ok("engine.execute", {"command": "develop.set",
                                          "params": {"ids": [2], "control": "light.exposure", "value": 0.5}})
        if os.path.getsize(log) <= size:
            fail("an edit after the failed switch did not reach the library the user had")

    def photo_lists(self):
        log = os.path.join(self.library, "catalog.log")
        size = os.path.getsize(log)
        self.client.sock.settimeout(scaled(300))
        reply = self.execute("develop.set", {"ids": [1] * 100_000, "control": "light.exposure", "value": 1})
        if not reply["ok"]:
            fail(f"develop.set naming one photo 100,000 times: {reply}")
        grown = os.path.getsize(log) - size
        if grown > 64 * 1024:
            fail(f"develop.set naming one photo 100,000 times appended {grown} bytes to catalog.log")
        reply = self.execute("library.select", {"ids": [2] * 1_000_000})
        if reply.get("result") != {"selected": 1}:
            fail(f"library.select of a million repeats: {str(reply)[:300]}")
        reply = self.execute("library.select", {"ids": [1, 2, 3]})
        if reply["ok"] or "`ids` names more photos than the library holds (2)" not in reply["error"]:
            fail(f"library.select of more photos than the library holds: {reply}")
        self.client.sock.settimeout(scaled(30))

    def profile_walk(self):
        work = os.path.join(self.home, "work")
        pack = os.path.join(self.home, "pack")
        for folder, name in ((work, "private.cube"), (pack, "mine.cube")):
            os.makedirs(folder, exist_ok=True)
            with open(os.path.join(folder, name), "w") as f:
                f.write(CUBE)
        os.symlink(work, os.path.join(pack, "out"))
        os.symlink("/proc/self/cwd", os.path.join(pack, "cwd"))
        reply = self.execute("profile.import", {"paths": [pack]})
        names = [item["name"] for item in reply.get("result", {}).get("imported", [])]
        if names != ["mine"]:
            fail(f"profile.import of a folder with links out of it imported {names}: {str(reply)[:300]}")


def check(program, env, home, library, settings, out, running):
    process, port = start(program, ["--library", library], env)
    running.append(process)
    client = Client(port)
    client.ok("ui.inspect")
    run = Run(client, home, library, settings, out)
    plain = os.path.join(out, "plain.jpg")
    if not run.export(path=plain)["ok"]:
        fail("app.export of the photo as it came")
    run.writers_keep_out()
    run.originals_kept()
    run.exact_paths()
    run.libraries_kept_apart()
    run.photo_lists()
    run.profile_walk()

    edited = os.path.join(out, "edited.jpg")
    if not run.export(path=edited)["ok"]:
        fail("app.export of the edited photo")
    # Killed, the library opens again with the edit it acknowledged.
    process.send_signal(signal.SIGKILL)
    process.wait()
    process, port = start(program, ["--library", library], env)
    running.append(process)
    client = Client(port)
    seen = client.ok("ui.inspect")
    if seen["libraryProblem"] is not None:
        fail(f"after a kill the library does not open: {seen['libraryProblem']}")
    if os.path.getsize(os.path.join(library, "catalog.snap")) == 0:
        fail("catalog.snap is empty")
    reopened = os.path.join(out, "reopened.jpg")
    client.ok("engine.execute", {"command": "app.export",
                                 "params": {"id": 1, "format": "jpeg", "longEdge": 48, "path": reopened}})
    looks = {name: brightness(path) for name, path in (("plain", plain), ("edited", edited), ("reopened", reopened))}
    if abs(looks["reopened"] - looks["edited"]) > 1 or looks["edited"] < looks["plain"] + 10:
        fail(f"the edit before the kill is lost: mean brightness {looks}")
    quit_app(client, process)


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        settings = env["ZORVA_CONFIG_DIR"]
        scratch, library = written_library(home, write_library, 2)
        os.makedirs(settings, exist_ok=True)
        with open(os.path.join(settings, "ui.json"), "w") as f:
            f.write("{}\n")
        out = os.path.join(scratch, "out")
        os.makedirs(os.path.join(out, "sub"))
        os.makedirs(os.path.join(library, "thumbs"), exist_ok=True)
        os.symlink(library, os.path.join(out, "lib-link"))
        os.symlink(os.path.join(library, "catalog.snap"), os.path.join(out, "snap-link.snap"))
        os.symlink(settings, os.path.join(out, "settings-link"))
        os.link(os.path.join(library, "catalog.snap"), os.path.join(out, "hard.snap"))

        # The program works in a folder of the test's, which /proc/self/cwd then names.
        work = os.path.join(home, "work")
        os.makedirs(work)
        os.chdir(work)
        running = []
        try:
            check(program, env, home, library, settings, out, running)
        finally:
            # A failure ends the program too, before its folders go.
            for process in running:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            os.chdir("/")
    print("ok")


main()
