#!/usr/bin/env python3
"""Fails when a folder of src/ includes a folder of a higher layer, or when
folders include each other in a cycle. Includes inside one folder are free.

Usage: check_layers.py SRC_DIR
"""
import os
import re
import sys

# Lowest first; folders on one line share a layer and may not form a cycle.
LAYERS = [
    ["platform"],
    ["diag"],
    ["core"],
    ["transport"],
    ["params"],
    ["imaging", "settings"],
    ["camera"],
    ["acquire", "maint"],
    ["pool"],
    ["frame"],
]
RANK = {folder: i for i, row in enumerate(LAYERS) for folder in row}
INCLUDE = re.compile(r'^\s*#\s*include\s+"(([A-Za-z0-9_]+)/[^"]+)"', re.M)


def edges(src):
    found = {}  # (from folder, to folder) -> every "file:line includes path"
    for root, _, files in os.walk(src):
        rel = os.path.relpath(root, src).split(os.sep)
        folder = rel[0]
        if folder == "." or folder not in RANK:
            continue
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            with open(path, errors="replace") as f:
                text = f.read()
            for m in INCLUDE.finditer(text):
                to = m.group(2)
                if to in RANK and to != folder:
                    line = text.count("\n", 0, m.start()) + 1
                    where = f"{os.path.relpath(path, src)}:{line} includes {m.group(1)}"
                    found.setdefault((folder, to), []).append(where)
    return found


def cycles(found):
    graph = {}
    for a, b in found:
        graph.setdefault(a, set()).add(b)
    out, state = [], {}

    def visit(node, stack):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                out.append(stack[stack.index(nxt):] + [nxt])
            elif not state.get(nxt):
                visit(nxt, stack)
        stack.pop()
        state[node] = 2

    for node in sorted(graph):
        if not state.get(node):
            visit(node, [])
    return out


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else "src"
    found = edges(src)
    bad = 0
    for (a, b), places in sorted(found.items()):
        if RANK[b] > RANK[a]:
            for where in places:
                print(f"upward include {a}/ -> {b}/: {where}")
                bad += 1
    for cyc in cycles(found):
        print("folder cycle: " + " -> ".join(cyc))
        bad += 1
    if bad:
        print(f"{bad} layering fault(s)")
        return 1
    print(f"layers hold: {len(found)} folder edges, none upward, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
