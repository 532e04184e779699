#!/usr/bin/env python3
"""Checks the include graph of the sources: check_includes.py SRC_DIR

The layers, bottom to top, are data, kit, the modules (payslip, masterdata, payroll, statutory,
reports, audit, backup, check, epayslips, toolswindow, payrun) and app; a file includes only files of
its own layer or of a lower one. A header and its source file form one component
(payslip/employee.h with payslip/employee.cpp), and no two components may include each other,
directly or through others. Nothing under SRC_DIR includes a file of the command-line tools
(tools/ beside it): their work lives in the modules.

Prints every breach and exits 1 if there is one; -v also prints the component graph.
"""
import re
import sys
from pathlib import Path

LAYERS = {"data": 0, "kit": 1, "payslip": 2, "masterdata": 2, "payroll": 2, "reports": 2,
          "statutory": 2, "audit": 2, "backup": 2, "check": 2, "epayslips": 2,
          "toolswindow": 2, "payrun": 2, "app": 3}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.DOTALL)
    return re.sub(r"//[^\n]*", "", text)


def component_of(path, src):
    rel = path.relative_to(src)
    return str(rel.with_suffix("")), rel.parts[0] if len(rel.parts) > 1 else ""


def resolve(name, including, src):
    for base in (src, including.parent):
        target = (base / name).resolve()
        if target.is_file() and src in target.parents:
            return target
    return None


def strongly_connected(graph):
    """Tarjan's algorithm, without recursion; gives the components of more than one node."""
    index, low, on_stack, stack, out = {}, {}, set(), [], []
    counter = 0
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, edges = work[-1]
            advanced = False
            for nxt in edges:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(graph[nxt]))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                group = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    group.append(member)
                    if member == node:
                        break
                if len(group) > 1 or node in graph[node]:
                    out.append(sorted(group))
    return out


def main(argv):
    verbose = "-v" in argv
    args = [a for a in argv[1:] if a != "-v"]
    if len(args) != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    src = Path(args[0]).resolve()
    files = sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp"))
    if not files:
        print(f"no sources under {src}", file=sys.stderr)
        return 2
    tools = src.parent / "tools"
    tool_files = [p.relative_to(tools).as_posix() for p in tools.rglob("*")
                  if p.suffix in (".h", ".cpp")] if tools.is_dir() else []
    breaches = []
    graph = {}
    for path in files:
        comp, folder = component_of(path, src)
        graph.setdefault(comp, set())
        if folder not in LAYERS:
            breaches.append(f"{path.relative_to(src)}: folder '{folder}' has no layer")
            continue
        for name in INCLUDE.findall(strip_comments(path.read_text(encoding="utf-8"))):
            target = resolve(name, path, src)
            if target is None:
                if any(t == name or t.endswith("/" + name) for t in tool_files):
                    breaches.append(f"{path.relative_to(src)} includes {name}: a file of tools/")
                continue  # a library's header
            tcomp, tfolder = component_of(target, src)
            if tcomp != comp:
                graph[comp].add(tcomp)
            if tfolder in LAYERS and LAYERS[tfolder] > LAYERS[folder]:
                breaches.append(
                    f"{path.relative_to(src)} includes {name}: {folder} may not include {tfolder}"
                )
    for group in strongly_connected(graph):
        breaches.append("components include each other: " + ", ".join(group))
    if verbose:
        for comp in sorted(graph):
            print(f"{comp} -> {', '.join(sorted(graph[comp])) or '-'}")
    for b in breaches:
        print(b)
    if not breaches:
        print(f"include graph of {len(graph)} components: layered, no cycles")
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
