#!/usr/bin/python3
"""The Keyword List under the Keywords tab, driven over the control channel on a library of
three photos: "+" opens the create form, whose name typed and confirmed makes a keyword that is
listed as a row and kept by the catalog; A › B dragged onto C moves it there and "edit.undo"
moves it back; the tick box of a keyword with the three photos selected gives it to all three
("photo.inspect") in one undo step; a filter that matches a keyword whose children it hides
shows that keyword closed. With ZORVA_TEST_SHOTS set, the screenshots are kept there."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import fail, frames_until, kept_screenshot, listed_widget, quit_app, start_on_library, until  # noqa: E402


def execute(client, command, params=None):
    return client.ok("engine.execute", {"command": command, "params": params or {}})


def paths(client):
    """Every keyword path of the library's tree."""
    found = []

    def walk(nodes):
        for node in nodes:
            found.append(node["path"])
            walk(node.get("children") or [])
    walk(execute(client, "keyword.list"))
    return found


def keywords_of(client, photo):
    return execute(client, "photo.inspect", {"id": photo})["meta"]["keywords"]


def shown(client, name, seconds=60):
    return until(lambda: listed_widget(client, name), f"{name} on screen", seconds=seconds)


def gone(client, name, seconds=60):
    until(lambda: listed_widget(client, name) is None, f"{name} gone", seconds=seconds)


def centre(rect):
    x, y, width, height = rect
    return x + width / 2, y + height / 2


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    shots = os.environ.get("ZORVA_TEST_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        scratch, _, process, client = start_on_library(program, write_library, home, 3, (1600, 1000))
        execute(client, "view.photoGrid")
        photos = [1, 2, 3]
        execute(client, "library.select", {"ids": photos, "active": photos[0]})
        for name, parent in (("A", None), ("B", "A"), ("C", None), ("Animals", None), ("Cat", "Animals"),
                             ("Kitten", "Animals|Cat")):
            execute(client, "keyword.create", {"name": name, "parent": parent})
        client.ok("ui.set", {"right": "keywords", "keywordListOpen": ["a"]})
        frames_until(client, "the Keywords tab shows", lambda s: s["ui"]["right"] == "keywords")
        shown(client, "keywordRow:A|B")

        # "+": the form, its name typed and confirmed.
        client.ok("ui.clickWidget", {"id": "keywordList:create"})
        shown(client, "field:keywordTagName")
        for box in ("check:keywordIncludeOnExport", "check:keywordPerson", "check:keywordAddToSelected"):
            shown(client, box)
        kept_screenshot(client, scratch, shots, "keyword-create-form")
        client.ok("ui.text", {"text": "Zebra"})
        for _ in range(3):  # frames that take the text in
            client.ok("ui.widgets")
        client.ok("ui.dialog.confirm")
        shown(client, "keywordRow:Zebra")
        if "Zebra" not in paths(client):
            fail(f"the created keyword is not in the catalog: {paths(client)}")

        # A › B dragged onto C, and back by undo.
        target = shown(client, "keywordRow:C")
        to_x, to_y = centre(target["rect"])
        client.ok("ui.dragWidget", {"id": "keywordRow:A|B", "toX": to_x, "toY": to_y, "steps": 20})
        until(lambda: "C|B" in paths(client), "A › B moved under C")
        if "A|B" in paths(client):
            fail(f"A › B is still there after the move: {paths(client)}")
        shown(client, "keywordRow:C|B")
        kept_screenshot(client, scratch, shots, "keyword-moved")
        execute(client, "edit.undo")
        until(lambda: "A|B" in paths(client) and "C|B" not in paths(client), "the move undone")

        # The tick box with three photos selected: one step gives the keyword to all three.
        shown(client, "keywordCheck:Zebra")
        client.ok("ui.clickWidget", {"id": "keywordCheck:Zebra"})
        until(lambda: all("Zebra" in keywords_of(client, p) for p in photos), "Zebra on the three photos")
        execute(client, "edit.undo")
        until(lambda: all("Zebra" not in keywords_of(client, p) for p in photos), "Zebra taken off in one step")

        # A filter matching Cat but not its child: Cat is listed closed, Kitten hidden.
        client.ok("ui.clickWidget", {"id": "field:keywordFilter"})
        client.ok("ui.text", {"text": "cat"})
        shown(client, "keywordRowToggle:Animals|Cat")
        gone(client, "keywordRow:Animals|Cat|Kitten")
        kept_screenshot(client, scratch, shots, "keyword-filtered")
        quit_app(client, process)


if __name__ == "__main__":
    main()
