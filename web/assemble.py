#!/usr/bin/env python3
"""Puts windflow.html together: the page's template with its style, its
scripts, the engine (emscripten's script with the wasm inside) and the
networks it offers, each inlined, so that the one file works opened from
disk with no other file and no network.

    assemble.py OUT.html --page DIR --engine ENGINE.js --source SOURCE_DIR

The networks: every folder of SOURCE_DIR/examples (its windsystem.txt and
windfarm.txt), and the published cases of CASES below with the farm each
is studied with.
"""
import argparse
import json
import pathlib
import re
import sys

# The published cases the page offers: (name, case file, farm file), paths
# below the source folder.  case9241pegase.m (1.5 MB) is left out to keep
# the page small; a user opens it from disk.
CASES = [
    ("ieee14", "tests/import/cases/ieee14.m", "web/ieee14-farm.txt"),
    ("case118", "bench/cases/case118.m", "bench/cases/case118-farm.txt"),
    ("case300", "bench/cases/case300.m", "bench/cases/case300-farm.txt"),
    ("case2383wp", "bench/cases/case2383wp.m", "bench/cases/case2383wp-farm.txt"),
]

PLACES = ("STYLE", "NETWORKS", "ENGINE", "WORKER", "SCRIPT")


def script_text(text, what):
    """Text that an HTML parser keeps whole inside a <script> element: no
    "</script" ends it early and no "<!--" puts the parser in its escaped
    state.  In JSON a "<" may be written \\u003c; in the scripts there is
    none of either (checked)."""
    if what == "json":
        return text.replace("<", "\\u003c")
    if re.search(r"</script|<!--", text, re.IGNORECASE):
        sys.exit(f"assemble.py: {what} holds </script or <!--, which would end its <script> element")
    return text


def networks(source):
    examples = {}
    for folder in sorted((source / "examples").iterdir()):
        files = {name: (folder / name).read_text() for name in ("windsystem.txt", "windfarm.txt")
                 if (folder / name).is_file()}
        if len(files) == 2:
            examples[folder.name] = files
    cases = {}
    for name, case, farm in CASES:
        case_path, farm_path = source / case, source / farm
        cases[name] = {"case": case_path.name, "farm": farm_path.name,
                       "files": {case_path.name: case_path.read_text(), farm_path.name: farm_path.read_text()}}
    return {"examples": examples, "cases": cases}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--page", required=True, type=pathlib.Path)
    parser.add_argument("--engine", required=True, type=pathlib.Path)
    parser.add_argument("--source", required=True, type=pathlib.Path)
    args = parser.parse_args()

    parts = {
        "STYLE": (args.page / "style.css").read_text(),
        "NETWORKS": script_text(json.dumps(networks(args.source), ensure_ascii=False, separators=(",", ":")), "json"),
        "ENGINE": script_text(args.engine.read_text(), args.engine.name),
        "WORKER": script_text((args.page / "worker.js").read_text(), "worker.js"),
        "SCRIPT": "\n".join(script_text((args.page / name).read_text(), name)
                            for name in ("texts.js", "plot.js", "app.js")),
    }
    # The template cut at its places first, so that no part's text is taken for a place.
    pieces = re.split(r"\{\{(" + "|".join(PLACES) + r")\}\}", (args.page / "page.html").read_text())
    places = pieces[1::2]
    if sorted(places) != sorted(PLACES):
        sys.exit(f"assemble.py: page.html must hold each of {PLACES} once, holds {places}")
    page = "".join(piece if k % 2 == 0 else parts[piece] for k, piece in enumerate(pieces))
    out = pathlib.Path(args.out)
    temporary = out.with_name(out.name + ".tmp")
    temporary.write_text(page)
    temporary.replace(out)


if __name__ == "__main__":
    main()
