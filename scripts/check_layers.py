#!/usr/bin/env python3
"""Fails when a file under src/ includes a folder above its own layer.

The allowed graph is written once, here: each layer and the layers it may
include. main.cpp, at the top of src/, may include every layer.

Usage: scripts/check_layers.py
"""
import os
import re
import sys

ALLOWED = {
    "vrel": set(),
    "image": {"vrel"},
    "settings": {"vrel"},
    "loaders": {"vrel", "image"},
    "print": {"vrel", "image", "settings"},
    "app": {"vrel", "image", "settings", "loaders", "print"},
    "gui": {"vrel", "image", "settings", "loaders", "print", "app"},
    "plugins": {"vrel", "image", "loaders"},
}

root = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "src")
include = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')
problems = []
for folder, _, files in os.walk(root):
    relative = os.path.relpath(folder, root)
    layer = relative.split(os.sep)[0]
    if layer == ".":
        continue
    if layer not in ALLOWED:
        problems.append(f"src/{relative}: a folder that is no known layer")
        continue
    for name in files:
        if not name.endswith((".h", ".cpp")):
            continue
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as source:
            for number, line in enumerate(source, 1):
                found = include.match(line)
                if not found:
                    continue
                target = found.group(1)
                if target != layer and target in ALLOWED and target not in ALLOWED[layer]:
                    problems.append(f"src/{os.path.relpath(path, root)}:{number}: {layer} may not include {target}/")
for problem in problems:
    print(problem, file=sys.stderr)
sys.exit(1 if problems else 0)
