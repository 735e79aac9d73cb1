#!/usr/bin/python3
"""The menu bar of the running program: "ui.menu.tree" holds the six menus, and its items are
the commands "ui.menu.list" names; "ui.menu.invoke" of Photo › Set Rating › ★★★ rates the
active photo with one line in the command journal; the in-window File menu opened by a click
on its title shows its items, read back by OCR."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, need, quit_app, start, until, widget, words_in, written_library  # noqa: E402

TITLES = ["File", "Edit", "View", "Photo", "Window", "Help"]


def submenu(nodes, label):
    for node in nodes:
        if node["kind"] == "submenu" and node["label"] == label:
            return node["children"]
    fail(f"no submenu {label} among {[n.get('label') for n in nodes]}")


def items(nodes):
    for node in nodes:
        if node["kind"] == "item":
            yield node
        elif node["kind"] == "submenu":
            yield from items(node["children"])


def main():
    program, write_library = sys.argv[1], sys.argv[2]
    need("tesseract", "convert")
    with tempfile.TemporaryDirectory() as home:
        env = environment(home)
        scratch, library = written_library(home, write_library, 4)
        process, port = start(program, ["--library", library], env)
        client = Client(port)
        client.ok("ui.resize", {"width": 1280, "height": 800})
        client.ok("ui.set", {"view": "photoGrid"})
        client.ok("engine.execute", {"command": "library.select", "params": {"ids": [2], "active": 2}})

        tree = client.ok("ui.menu.tree")
        if [menu["label"] for menu in tree] != TITLES:
            fail(f"ui.menu.tree: {[menu['label'] for menu in tree]}")
        if client.ok("ui.menu.tree") != tree:
            fail("two trees of one state differ")
        menus = {menu["label"]: menu["children"] for menu in tree}
        last = menus["File"][-1]
        if last.get("id") != "app.quit" or menus["File"][-2]["kind"] != "separator":
            fail(f"File does not end with a separator and Quit: {menus['File'][-2:]}")
        listed = {entry["id"] for entry in client.ok("ui.menu.list")}
        plain = {node["id"] for node in items(n for m in tree for n in m["children"]) if "params" not in node}
        # The plain items are menu entries; only the computed submenus add items of their own.
        computed = {"file.addFromDevice", "app.clearRecentLibraries", "library.cancelPreviews", "view.sidebarReset",
                    "view.appearance", "view.toolOverlay", "dialog.labelNames", "dialog.saveMetadataPreset",
                    "photo.addToLibrary", "dialog.newAlbum", "dialog.export", "library.clearPreviews",
                    "view.chooseLayoutImage", "view.layoutImage"}
        strangers = plain - listed - computed
        if strangers:
            fail(f"tree items that are no menu entries: {sorted(strangers)}")

        three = [n for n in submenu(menus["Photo"], "Set Rating") if n["label"] == "★★★"]
        if len(three) != 1 or three[0]["id"] != "photo.rate" or not three[0]["enabled"]:
            fail(f"Set Rating's three stars: {three}")
        before = client.ok("engine.execute", {"command": "journal.list", "params": {"limit": 1000}})
        client.ok("ui.menu.invoke", {"id": three[0]["id"], "params": three[0]["params"]})
        rated = client.ok("engine.execute", {"command": "photo.inspect", "params": {"id": 2}})
        if rated.get("rating") != 3:
            fail(f"photo 2 after ★★★: {rated.get('rating')}")
        after = client.ok("engine.execute", {"command": "journal.list", "params": {"limit": 1000}})
        added = after[len(before):]
        if len(added) != 1 or added[0]["command"] != "photo.rate":
            fail(f"the journal gained {added}")
        checked = [n["label"] for n in submenu(client.ok("ui.menu.tree")[3]["children"], "Set Rating") if n.get("checked")]
        if checked != ["★★★"]:
            fail(f"checked ratings after rating: {checked}")

        # The in-window bar: a click on File opens its menu.
        widget(client, "menu:File")
        client.ok("ui.clickWidget", {"id": "menu:File"})
        level = widget(client, "menu_level:1")
        shot = os.path.join(scratch, "file-menu.png")
        client.ok("ui.screenshot", {"path": shot, "headless": False})
        until(lambda: os.path.exists(shot), "the screenshot is written", 60)
        read = words_in(shot, scratch, level)
        for words in ("Import Photos", "Quit Kelvara Zorva"):
            if words not in read:
                fail(f"the open File menu reads {read!r}, without {words!r}")
        keep = os.environ.get("ZORVA_KEEP_SHOT")
        if keep:
            os.replace(shot, keep + "-menus.png")
        quit_app(client, process)
    print("menus: ok")


if __name__ == "__main__":
    main()
