"""Checks that each slideshow template file given is in its canonical form: one JSON object
whose keys are in byte order at every level, indented by two spaces per level with ": "
after each key, and no line break at the end. Prints "ok NAME" for each file, or why not."""
import json
import sys


def ordered(pairs):
    keys = [k for k, _ in pairs]
    as_bytes = [k.encode("utf-8") for k in keys]
    if as_bytes != sorted(as_bytes):
        raise ValueError(f"keys out of byte order: {keys}")
    if len(set(keys)) != len(keys):
        raise ValueError(f"a repeated key among {keys}")
    return dict(pairs)


for path in sys.argv[1:]:
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-8")
    if text.endswith("\n"):
        sys.exit(f"{path}: ends with a line break")
    value = json.loads(text, object_pairs_hook=ordered)
    if not isinstance(value, dict):
        sys.exit(f"{path}: not an object")
    again = json.dumps(value, indent=2, ensure_ascii=False, separators=(",", ": "))
    if again != text:
        for n, (a, b) in enumerate(zip(again.splitlines(), text.splitlines())):
            if a != b:
                sys.exit(f"{path}: line {n + 1} is {b!r}, the canonical form has {a!r}")
        sys.exit(f"{path}: differs from the canonical form in its length")
    print("ok", value["name"])
