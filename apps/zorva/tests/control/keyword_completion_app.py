#!/usr/bin/python3
"""Typing keywords with completion on the Keywords tab, driven over the control channel on a
library of three photos whose keyword list holds Places|Paris, People|Paris and Beach: with two
photos selected, "sun, Pa" typed into the keyword field offers both Paris keywords, and "Pa"
itself as a new keyword (the library knows none of that name); Down and Return give "sun" and
the highlighted path to both photos ("photo.inspect"), the field empties and keeps the focus;
"edit.undo" takes both keywords off both photos in one step; "Lisbon" and Return give the new
keyword to both. With ZORVA_TEST_SHOTS set, the screenshots are kept there."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import fail, kept_screenshot, listed_widget, quit_app, start_on_library, until  # noqa: E402


def execute(client, command, params=None):
    return client.ok("engine.execute", {"command": command, "params": params or {}})


def keywords_of(client, photo):
    return execute(client, "photo.inspect", {"id": photo})["meta"]["keywords"]


def offered(client):
    """The offered paths of the completion list, in its order, and whether it offers a new one."""
    found = client.ok("ui.widgets", {"filter": "kwComplete"})
    paths = [w["id"][len("kwComplete:"):] for w in found if w["id"].startswith("kwComplete:")]
    return paths, any(w["id"] == "kwCompleteCreate" for w in found)


def typed(client, text):
    client.ok("ui.text", {"text": text})
    for _ in range(3):  # frames that take the text in
        client.ok("ui.widgets")


def pressed(client, key):
    client.ok("ui.key", {"key": key})
    for _ in range(3):
        client.ok("ui.widgets")


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    shots = os.environ.get("ZORVA_TEST_SHOTS")
    with tempfile.TemporaryDirectory() as home:
        scratch, _, process, client = start_on_library(program, write_library, home, 3, (1600, 1000))
        execute(client, "view.photoGrid")
        for name, parent in (("Places", None), ("Paris", "Places"), ("People", None), ("Paris", "People"),
                             ("Beach", None)):
            execute(client, "keyword.create", {"name": name, "parent": parent})
        photos = [1, 2]
        execute(client, "library.select", {"ids": photos, "active": photos[0]})
        client.ok("ui.set", {"right": "keywords"})
        until(lambda: listed_widget(client, "field:keyword"), "the keyword field on screen", seconds=60)

        client.ok("ui.clickWidget", {"id": "field:keyword"})
        typed(client, "sun, Pa")
        paths, create = until(lambda: (lambda o: o if o[0] else None)(offered(client)), "the offers", seconds=60)
        if sorted(paths) != ["People|Paris", "Places|Paris"]:
            fail(f"offers for 'Pa': {paths}")
        if not create:
            fail("'Pa', which the library does not know, is not offered as a new keyword")
        kept_screenshot(client, scratch, shots, "keyword-offers")

        pressed(client, "down")
        lit = until(lambda: next((w["id"][len("kwCompleteAt:"):] for w in client.ok("ui.widgets", {"filter": "kwCompleteAt:"})),
                                 None), "a highlighted offer", seconds=60)
        if lit != paths[0]:
            fail(f"Down highlighted {lit}, not the first offer {paths[0]}")
        pressed(client, "return")
        until(lambda: all(keywords_of(client, p) == ["sun", lit] for p in photos), f"sun and {lit} on both photos")
        if keywords_of(client, 3):
            fail(f"the unselected photo got keywords: {keywords_of(client, 3)}")
        kept_screenshot(client, scratch, shots, "keyword-chosen")

        execute(client, "edit.undo")
        until(lambda: all(keywords_of(client, p) == [] for p in photos), "both keywords off both photos in one step")

        # Typed straight in, without a click: the field kept the focus, and it was emptied
        # (else the text would read "sun, PaLisbon").
        typed(client, "Lisbon")
        until(lambda: offered(client)[1], "Lisbon offered as a new keyword", seconds=60)
        pressed(client, "return")
        until(lambda: all(keywords_of(client, p) == ["Lisbon"] for p in photos), "Lisbon on both photos")
        kept_screenshot(client, scratch, shots, "keyword-added")
        quit_app(client, process)


if __name__ == "__main__":
    main()
