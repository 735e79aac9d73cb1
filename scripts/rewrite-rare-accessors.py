#!/usr/bin/env python3
"""Rewrites reads and writes of the develop document's rare sections into calls of their
accessors: `doc.hdr.enabled` becomes `doc.hdr().enabled`, for the fourteen sections the
document holds out of line (hdr, mixer, point_colors, ...).

The compiler finds the sites, so that members of the same names in other records (a crop's
geometry, an export's hdr flag, ...) are left alone: every translation unit of the build's
compile database is parsed by clang (syntax only), whose error for a member function named
without a call carries the fix "()"; those fixes are made, in files under the given paths
only, and the units that had any are parsed again until none is left. Running it again on
rewritten files changes nothing.

    scripts/rewrite-rare-accessors.py [--build build] [--jobs 2] [PATH ...]

PATH: files or folders of the checkout (all of it when none is given): a source file or a
folder takes the units that compile its sources, a header every unit. A configured build
folder is needed (its compile_commands.json), and clang 16 (scripts/install-deps). Errors on
these names that carry no fix, and units that stopped early, are listed at the end (and the
exit status is then 1) for a hand fix.
"""

import argparse
import atexit
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SECTIONS = (
    "hdr", "mixer", "point_colors", "bw_mix", "grading", "vignette", "grain", "optics",
    "geometry", "red_eye", "lens_blur", "enhance", "calibration", "disabled_sections",
)
MESSAGE = "reference to non-static member function must be called"
HEADER_SUFFIXES = {".h", ".hpp", ".hxx", ".inl"}
SOURCE_SUFFIXES = {".cpp", ".cc", ".cxx"}

ROOT = Path(__file__).resolve().parent.parent
DIAGNOSTIC = re.compile(r"^(?P<file>[^:\n]+):(?P<line>\d+):(?P<col>\d+): (?P<kind>error|fatal error): (?P<text>.*)$")
FIXIT = re.compile(r'^fix-it:"(?P<file>(?:[^"\\]|\\.)*)":\{(?P<l0>\d+):(?P<c0>\d+)-(?P<l1>\d+):(?P<c1>\d+)\}:"(?P<text>(?:[^"\\]|\\.)*)"$')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SITE = re.compile(r"(?:\.|->)\s*(?:" + "|".join(SECTIONS) + r")\s*$")
# A section's name not yet called, where an expression starts (a macro's argument may start
# with it: the macro gives the "d.").
NAMED = re.compile(r"^(?:" + "|".join(SECTIONS) + r")\b(?!\s*\()|(?:\.|->)\s*(?:" + "|".join(SECTIONS) + r")\b(?!\s*\()")


def find_compiler(name):
    for candidate in ([name] if name else ["clang++-16", "clang++"]):
        if shutil.which(candidate):
            return candidate
    sys.exit("no clang++ (scripts/install-deps installs clang-16)")


PCH_TEXTS = Path(tempfile.mkdtemp(prefix="rewrite-rare-accessors."))
atexit.register(shutil.rmtree, PCH_TEXTS, True)


def pch_text(header):
    """A copy of a precompiled header's text with no compiled header beside it: clang would
    take the compiler's one beside the original for its own, and refuse it."""
    copy = PCH_TEXTS / hashlib.sha1(header.encode()).hexdigest() / "cmake_pch.hxx"
    if not copy.exists():
        copy.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(header, copy)
    return str(copy)


def syntax_only(command, compiler, with_pch=True):
    """The database's compile command made a clang parse that prints its fixes."""
    args = shlex.split(command) if isinstance(command, str) else list(command)
    out = [compiler]
    i = 1
    while i < len(args):
        a = args[i]
        if a == "-include" and i + 1 < len(args) and "cmake_pch" in args[i + 1]:
            if with_pch:
                out += [a, pch_text(args[i + 1])]
            i += 2
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            i += 2
            continue
        if a in ("-c", "-MD", "-MMD", "-Winvalid-pch") or a.startswith(("--param", "-g", "-O", "-W")):
            i += 1
            continue
        out.append("-std=c++2b" if a == "-std=c++23" else a)  # clang 16's name for it
        i += 1
    # libstdc++ 12 offers std::expected only to compilers announcing C++20 concepts.
    return out + ["-D__cpp_concepts=202002L", "-Wno-macro-redefined", "-fsyntax-only", "-w", "-ferror-limit=0", "-fdiagnostics-parseable-fixits",
                  "-fno-caret-diagnostics", "-fno-color-diagnostics"]


def unit_sources(entry):
    """The sources a unit compiles: itself, or those a unity batch includes."""
    main = Path(entry["directory"], entry["file"]).resolve()
    sources = [main]
    if main.parent.name.endswith("_batches"):
        try:
            for inc in INCLUDE.findall(main.read_text(errors="replace")):
                sources.append(Path(main.parent, inc).resolve())
        except OSError:
            pass
    return sources


def under(path, roots):
    return any(path == r or r in path.parents for r in roots)


def parse(entry, compiler):
    """The unit's sites (file, line, column, whether the column is clang's own fix) and its
    other errors. Inside a macro clang gives no fix, only where the expression starts."""
    cmd = entry.get("command") or entry.get("arguments")
    run = subprocess.run(syntax_only(cmd, compiler), cwd=entry["directory"], capture_output=True, text=True)
    if re.search(r"cmake_pch\.hxx:\d+:\d+: fatal error", run.stderr) or "not a PCH file" in run.stderr:
        # A unit may take the precompiled header of another target, whose text does not
        # compile with this unit's include folders: parsed again without it.
        run = subprocess.run(syntax_only(cmd, compiler, with_pch=False), cwd=entry["directory"],
                             capture_output=True, text=True)
    sites, stray, fatal = [], [], []
    pending = None  # a site's error still waiting for its fix

    def settle():
        nonlocal pending
        if pending is not None:
            sites.append(pending)
            pending = None

    for line in run.stderr.splitlines():
        if line.startswith(("error:", "clang")) and run.returncode != 0:
            fatal.append(f"{entry['file']}: {line}")  # the driver refused the command
        d = DIAGNOSTIC.match(line)
        if d:
            settle()
            if d["kind"] == "fatal error":
                fatal.append(line)
            elif MESSAGE in d["text"]:
                pending = (Path(entry["directory"], d["file"]).resolve(), int(d["line"]), int(d["col"]), False)
            else:
                stray.append(d)
            continue
        f = FIXIT.match(line)
        if f and pending is not None and f["text"] == "()":
            path = Path(entry["directory"], f["file"].replace('\\"', '"')).resolve()
            pending = (path, int(f["l0"]), int(f["c0"]), True)
            settle()
    settle()
    return sites, stray, fatal


def insertion(text, col, fixed):
    """Where "()" goes on a line (0-based byte offset), or None: right after a section's
    name, which is clang's fix or else the first one at or after where the expression starts."""
    if fixed:
        at = col - 1
        return at if SITE.search(text[:at].decode(errors="replace")) else None
    rest = text[col - 1 :].decode(errors="replace")
    m = NAMED.search(rest)
    if not m:
        return None
    return col - 1 + len(rest[: m.end()].encode())


def apply(sites, roots, missed):
    """Inserts "()" after the section's name at each site; returns the count per file and
    adds to `missed` the sites where no name stands to take it."""
    by_file = {}
    for path, line, col, fixed in sites:
        if under(path, roots) and under(path, [ROOT]) and path.relative_to(ROOT).parts[:1] != ("build",):
            by_file.setdefault(path, set()).add((line, col, fixed))
    made = {}
    for path, found in sorted(by_file.items()):
        lines = path.read_bytes().split(b"\n")
        points = set()
        for line, col, fixed in found:
            at = insertion(lines[line - 1], col, fixed)
            if at is None:
                missed.add((str(path), line))
            elif not lines[line - 1][at:].lstrip().startswith(b"("):
                points.add((line, at))
        for line, at in sorted(points, reverse=True):
            lines[line - 1] = lines[line - 1][:at] + b"()" + lines[line - 1][at:]
        if points:
            path.write_bytes(b"\n".join(lines))
            made[path] = len(points)
    return made


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=str(ROOT / "build"), help="configured build folder")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--compiler", default=None, help="clang++ to parse with (clang++-16)")
    ap.add_argument("paths", nargs="*")
    opts = ap.parse_args()
    compiler = find_compiler(opts.compiler)
    roots = [Path(p).resolve() for p in opts.paths] or [ROOT]
    database = Path(opts.build, "compile_commands.json")
    if not database.exists():
        sys.exit(f"{database}: missing (configure the build first)")
    entries = [e for e in json.loads(database.read_text())
               if Path(e["file"]).suffix in SOURCE_SUFFIXES and "cmake_pch" not in e["file"]]
    # A header named: every unit may reach it. A folder: the units of its sources, which see
    # the folder's headers that they include (a header only units elsewhere include needs
    # their folder, or the header, named too).
    every = any(r.suffix in HEADER_SUFFIXES for r in roots)
    units = entries if every else [e for e in entries if any(under(s, roots) for s in unit_sources(e))]
    # Sources the build generates are not there before it runs; none reads a document.
    units = [e for e in units if Path(e["directory"], e["file"]).exists()]

    total, made_all, stray_all, fatal_all, missed = 0, {}, {}, [], set()
    passes = 0
    while units:
        passes += 1
        print(f"pass {passes}: parsing {len(units)} units", file=sys.stderr)
        again, fixes = [], []
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
            for entry, (f, stray, fatal) in zip(units, pool.map(lambda e: parse(e, compiler), units)):
                if f:
                    again.append(entry)
                    fixes += f
                for d in stray:
                    path = Path(entry["directory"], d["file"]).resolve()
                    if not under(path, roots) or not path.exists():
                        continue
                    try:
                        text = path.read_text(errors="replace").split("\n")[int(d["line"]) - 1]
                    except IndexError:
                        continue
                    if re.search(r"\b(?:" + "|".join(SECTIONS) + r")\b", text):
                        stray_all[(str(path), int(d["line"]))] = d["text"]
                fatal_all += fatal
        made = apply(fixes, roots, missed)
        if not made:
            break
        for path, count in made.items():
            made_all[path] = made_all.get(path, 0) + count
            total += count
        units = again
    for path, count in sorted(made_all.items()):
        print(f"{path.relative_to(ROOT)}: {count}")
    print(f"{total} sites in {len(made_all)} files", file=sys.stderr)
    if stray_all:
        print("errors on these names without a fix (left for a hand fix):", file=sys.stderr)
        for (path, line), text in sorted(stray_all.items()):
            print(f"  {os.path.relpath(path, ROOT)}:{line}: {text}", file=sys.stderr)
    if missed:
        print("sites found where no section's name could take the call (left for a hand fix):", file=sys.stderr)
        for path, line in sorted(missed):
            print(f"  {os.path.relpath(path, ROOT)}:{line}", file=sys.stderr)
    if fatal_all:
        print("units that stopped early (their later sites are not seen):", file=sys.stderr)
        for line in sorted(set(fatal_all)):
            print("  " + line, file=sys.stderr)
    return 1 if missed or fatal_all else 0


if __name__ == "__main__":
    sys.exit(main())
