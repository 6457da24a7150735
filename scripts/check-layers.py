#!/usr/bin/env python3
"""Fails when a source file includes a header from a layer above its own.

Layers, lowest first; a folder may include from its own layer and every layer below.
A folder not listed here is reported so that it gets a place before it grows."""
import pathlib
import re
import sys

LAYERS = [
    ["Platform/Rtl"],
    ["Platform/Ui", "Platform/Midi", "Platform/Media"],
    ["Compat"],
    ["Units"],
    ["Core"],
    ["Songs"],
    # The schedule's entries and file: used by the output windows, remote control and online
    # dialogs, so below them; the rest of App stays on top.
    ["App/Schedule"],
    ["Presentation", "ImageView", "DTP", "Output", "Components", "Bible", "Backgrounds", "Remote",
     "SongSelect", "Editing", "Forms"],
    # Small commands built beside the program (not installed): at the program's level.
    ["App", "Tools"],
]

def layer_of(path):
    for rank, folders in enumerate(LAYERS):
        for folder in folders:
            if path == folder or path.startswith(folder + "/"):
                return rank, folder
    return None, None

def main():
    src = pathlib.Path(__file__).resolve().parent.parent / "src"
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    errors = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp"):
            continue
        rel = file.relative_to(src).as_posix()
        rank, _ = layer_of(rel)
        if rank is None:
            errors.append(f"{rel}: folder has no layer in scripts/check-layers.py")
            continue
        for n, line in enumerate(file.read_text(errors="replace").splitlines(), 1):
            m = include.match(line)
            if not m or "/" not in m.group(1):
                continue
            target_rank, target = layer_of(m.group(1))
            if target_rank is not None and target_rank > rank:
                errors.append(f"{rel}:{n}: includes {m.group(1)} from the higher layer {target}")
    for e in errors:
        print(e)
    return 1 if errors else 0

if __name__ == "__main__":
    sys.exit(main())
