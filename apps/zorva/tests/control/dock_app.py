#!/usr/bin/python3
"""The panel arrangement driven over the control channel: "ui.dock" requests and their errors
word for word, "ui.dock.reset", panels opened back at their places, and "ui.set" widths carried
into the stored arrangement."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from drive import Client, environment, fail, frames_until, start, scaled  # noqa: E402

OPERATIONS = ("operation must be open, close, activate, float, move, moveFloating, resizeSplit, "
              "setStackOpen or resizeStack")

REFUSED = [
    ({}, "operation is required"),
    ({"operation": "close", "panel": "canvas"}, "this panel does not allow the requested docking operation"),
    ({"operation": "close", "panel": "Canvas"}, "Unknown panel: Canvas"),
    ({"operation": "move", "panel": "presets", "target": "canvas"},
     "this panel does not allow the requested docking operation"),
    ({"operation": "move", "panel": "presets"}, "target is required"),
    ({"operation": "move", "panel": "presets", "target": "tools", "zone": "inside"},
     "zone must be center, left, right, top or bottom"),
    ({"operation": "move", "panel": "presets", "target": "tools", "zone": "left", "before": None},
     "before only applies to a center move"),
    ({"operation": "move", "panel": "presets", "target": "tools", "before": 7}, "before must be a panel ID or null"),
    ({"operation": "spin"}, "panel is required"),
    ({"operation": "spin", "panel": "tools"}, OPERATIONS),
    ({"operation": "float", "panel": "tools", "rect": [1, 2, 3]}, "rect must be [x,y,width,height]"),
    ({"operation": "float", "panel": "tools", "rect": [1, 2, "3", 4]}, "rect values must be finite and bounded"),
    ({"operation": "float", "panel": "tools", "rect": [1, 2, 2000000, 4]}, "rect values must be finite and bounded"),
    ({"operation": "setStackOpen", "panel": "tools"}, "open must be a boolean"),
    ({"operation": "resizeStack", "panel": "tools", "height": -1}, "height must be finite and bounded"),
    ({"operation": "resizeStack", "panel": "tools"}, "height is required"),
    ({"operation": "resizeSplit", "size": {"Ratio": 0.5}}, "path is required"),
    ({"operation": "resizeSplit", "path": []}, "size is required"),
]


def dock(client, params):
    return client.call("command", {"command": "ui.dock", "params": params})


def panels_of(node):
    """The panels of a layout node in tree order."""
    kind, body = next(iter(node.items()))
    if kind == "Tabs":
        return list(body["panels"])
    if kind == "Stack":
        return [e["panel"] for e in body["entries"]]
    return panels_of(body["first"]) + panels_of(body["second"])


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        process, port = start(program, ["--demo"], environment(home))
        client = Client(port)
        client.ok("ui.resize", {"width": 1600, "height": 1000})
        # The first frame stores the arrangement it draws.
        before = frames_until(client, "a stored arrangement", lambda seen: seen["ui"].get("docking"))["ui"]
        for params, error in REFUSED:
            reply = dock(client, params)
            if reply["ok"] or reply["error"] != error:
                fail(f"ui.dock {params}: {reply}, not the error {error!r}")
        after = client.ok("ui.inspect")["ui"]
        if after.get("docking") != before.get("docking"):
            fail("a refused request changed the stored arrangement")

        reset = client.ok("command", {"command": "ui.dock.reset"})
        root = reset["docking"]["layout"]["root"]
        if panels_of(root) != ["canvas", "tools"]:
            fail(f"after the reset: {panels_of(root)}")
        state = client.ok("ui.inspect")["ui"]
        if state["leftPanel"] or state["presets"]:
            fail(f"after the reset the keys still show the library or presets: {state['leftPanel'], state['presets']}")
        for panel, shown in (("presets", ["canvas", "presets", "tools"]),
                             ("library", ["library", "canvas", "presets", "tools"])):
            opened = client.ok("command", {"command": "ui.dock", "params": {"operation": "open", "panel": panel}})
            if panels_of(opened["docking"]["layout"]["root"]) != shown:
                fail(f"open {panel}: {panels_of(opened['docking']['layout']['root'])}")
        if client.ok("ui.inspect")["ui"]["docking"]["layout"]["root"]["Split"]["size"] != {"FixedFirst": 268.0}:
            fail("the library did not come back 268 points wide")

        client.ok("ui.set", {"leftWidth": 1000})
        state = client.ok("ui.inspect")["ui"]
        if state["leftWidth"] != 480:
            fail(f"leftWidth stored as {state['leftWidth']}")
        size = state["docking"]["layout"]["root"]["Split"]["size"]
        if size != {"FixedFirst": 480.0}:
            fail(f"the library's split is {size}")

        if client.ok("app.quit") is not None:
            fail("app.quit gives null")
        if process.wait(timeout=scaled(30)) != 0:
            fail("exit status")
    print("ok")


main()
