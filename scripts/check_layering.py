#!/usr/bin/env python3
"""Checks which folder of the tree includes which.

usage: check_layering.py LAYERING TARGETS ROOT

LAYERING (scripts/layering.txt) names the parts of the tree (one top-level folder each), their kinds and their
public folders; TARGETS (written by cmake/KplChecks.cmake) gives, for each target of the build, the sources it
compiles and its include directories. ROOT is the source tree.

Every include of every file a target compiles (and of the headers they reach) is resolved as the compiler
resolves it: a quoted include first beside the including file, then in the target's include directories in
order; an include that names no file of the tree is a system header. The file it resolves to is then judged:
  - a file of another part must be in a public folder of that part, and the including part's kind must be
    allowed to reach that part's kind (see LAYERING); a public folder named tests/ or testing/ (fixtures) is
    public to test files only;
  - an include written with `..` is made by a test file only (a test may reach into the code it tests), and
    never leaves the including file's part: other files are named the way the include directories find them;
  - LAYERING may name single includes (`allow FILE FILE`) that the rules above would refuse; both files must
    exist;
  - among the deliverables, libraries and stand-ins (tests left out) the includes must form no cycle, neither
    between two parts nor between two folders of one part: two folders that include each other are one module
    (LAYERING says so with `one-module`), or the lower one declares what both need.
Every target of the build is read, the benchmarks' among them.
Each problem is printed as "FILE:LINE: includes HEADER: reason" (a cycle as its folders or parts, an `allow` line
as LAYERING:LINE) and the exit status is 1.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
TEST_FOLDERS = ("tests", "testing")

# kind -> the kinds of other parts whose files (in their public folders) the kind's files may include.
REACHES = {
    "platform": set(),
    "interfaces": {"platform"},
    "library": {"platform", "interfaces", "library"},
    "deliverable": {"platform", "interfaces", "library"},
    "stand-in": {"platform", "interfaces", "stand-in"},
    "testsupport": {"platform", "interfaces", "library", "stand-in"},
    "bench": {"platform", "interfaces", "library", "deliverable", "stand-in", "testsupport"},
}
# What a test folder may reach besides what its part may: the stand-ins that play the other side, the test
# helpers, and the product libraries (a stand-in's tests check that it agrees with them).
TESTS_REACH = {"stand-in", "testsupport", "library"}
# Kinds whose files may include another part's files outside its public folders.
REACHES_INSIDE = {"bench"}
# Kinds whose every file serves tests or measurements, and so may include test fixtures.
TEST_KINDS = {"testsupport", "bench"}
# Kinds whose folders must not include each other in a cycle.
ORDERED_KINDS = {"deliverable", "library", "stand-in"}


class Part:
    def __init__(self, folder, kind, public):
        self.folder = folder
        self.kind = kind
        self.public = public  # subfolders; empty: the whole folder


class Layering:
    def __init__(self):
        self.parts = {}
        self.modules = {}  # folder -> the folder that stands for the module it is part of
        self.allowed = set()  # (including file, included file) named one by one
        self.allow_lines = []  # (line number, including file, included file) as written


def read_layering(path):
    layering = Layering()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split("#")[0].split()
            if not words:
                continue
            if words[0] == "part" and len(words) >= 3 and words[2] in REACHES:
                public = []
                for word in words[3:]:
                    key, _, value = word.partition("=")
                    if key != "public":
                        raise SystemExit(f"{path}:{number}: unknown key '{key}'")
                    public = [v.strip("/") for v in value.split(",") if v]
                layering.parts[words[1]] = Part(words[1], words[2], public)
            elif words[0] == "one-module" and len(words) >= 3:
                for folder in words[1:]:
                    layering.modules[folder.strip("/")] = words[1].strip("/")
            elif words[0] == "allow" and len(words) == 3:
                layering.allowed.add((words[1], words[2]))
                layering.allow_lines.append((number, words[1], words[2]))
            else:
                raise SystemExit(f"{path}:{number}: expected 'part FOLDER KIND [public=A,B]' (KIND one of "
                                 + ", ".join(sorted(REACHES))
                                 + "), 'one-module FOLDER FOLDER...' or 'allow FILE FILE'")
    return layering


def read_targets(path):
    """(build tree, [(target, sources, include directories)]) from the file cmake/KplChecks.cmake writes."""
    build = None
    targets = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition(" ")
            items = [v for v in value.split(";") if v]
            if key == "build":
                build = os.path.normpath(value)
            elif key == "target":
                targets.append((value, [], []))
            elif key == "sources" and targets:
                targets[-1][1].extend(items)
            elif key == "includes" and targets:
                targets[-1][2].extend(items)
    return build, targets


def resolve_include(header, quoted, including_dir, search_dirs):
    """The file an include names, as the compiler finds it, or None (a system header)."""
    candidates = ([including_dir] if quoted else []) + list(search_dirs)
    for folder in candidates:
        path = os.path.normpath(os.path.join(folder, header))
        if os.path.isfile(path):
            return path
    return None


def includes_of(path):
    """[(line number, header, quoted)] of a file."""
    found = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            match = INCLUDE.match(line)
            if match:
                found.append((number, match.group(2), match.group(1) == '"'))
    return found


class Tree:
    def __init__(self, layering, root):
        self.parts = layering.parts
        self.allowed = layering.allowed
        self.modules = layering.modules
        self.root = os.path.normpath(os.path.abspath(root))
        self.build = None  # the build tree: the files the build writes there are not judged

    def module_of(self, rel):
        folder = module_folder(rel)
        return self.modules.get(folder, folder)

    def relative(self, path):
        """The path of a source file relative to the root, or None outside the sources (and in the build)."""
        if self.build and os.path.commonpath([self.build, path]) == self.build:
            return None
        rel = os.path.relpath(path, self.root).replace(os.sep, "/")
        return None if rel.startswith("../") else rel

    def part_of(self, rel):
        return self.parts.get(rel.split("/")[0]) if rel else None

    def is_public(self, part, rel):
        inner = rel[len(part.folder) + 1:]
        return not part.public or any(inner.startswith(p + "/") for p in part.public)

    def judge(self, including, header, target):
        """None when the file `including` (relative path) may include the file `target` (relative path, or None
        for a file outside the tree) written as `header`, else the reason."""
        mine = self.part_of(including)
        if mine is None:
            return None
        relative = ".." in header.split("/")
        if target is None:
            if relative:
                return "a relative path out of the tree"
            return None
        theirs = self.part_of(target)
        if theirs is None:
            return "a file of no part (name its folder in scripts/layering.txt)"
        if theirs is not mine and relative:
            return f"a relative path into {theirs.folder}/; include it by its place under an include folder"
        if relative and not is_test_file(including):
            return "a relative path between folders; include it by its place under an include folder"
        if (including, target) in self.allowed:
            return None
        if is_test_file(target) and not is_test_file(including) and mine.kind not in TEST_KINDS:
            return f"a test file of {theirs.folder}/, which only tests may include"
        if theirs is mine:
            return None
        reach = set(REACHES[mine.kind])
        if is_test_file(including):
            reach |= TESTS_REACH
        if theirs.kind not in reach:
            return f"a file of {theirs.folder}/, a {theirs.kind} that a {mine.kind} may not include"
        if not self.is_public(theirs, target) and mine.kind not in REACHES_INSIDE:
            shown = [p for p in theirs.public if p not in TEST_FOLDERS or is_test_file(including)]
            where = " or ".join(f"{theirs.folder}/{p}/" for p in shown)
            return f"an internal file of {theirs.folder}/ (its public headers are in {where})"
        return None


def is_test_file(rel):
    return any(folder in TEST_FOLDERS for folder in rel.split("/")[:-1])


def module_folder(rel):
    """The folder a file belongs to for the cycle check: its folder, its tests/ folder counted with it."""
    folders = rel.split("/")[:-1]
    while folders and folders[-1] in TEST_FOLDERS:
        folders.pop()
    return "/".join(folders)


def find_cycles(edges):
    """Strongly connected components of more than one folder, each sorted, in a stable order (Tarjan)."""
    index, low, stack, on_stack, components = {}, {}, [], set(), []

    def visit(start):
        work = [(start, iter(sorted(edges.get(start, ()))))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = len(index)
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    components.append(sorted(component))

    for node in sorted(edges):
        if node not in index:
            visit(node)
    return sorted(components)


def check(layering_path, targets_file, root):
    layering = read_layering(layering_path)
    tree = Tree(layering, root)
    tree.build, targets = read_targets(targets_file)
    problems = set()
    for number, including, included in layering.allow_lines:
        for name in (including, included):
            if not os.path.isfile(os.path.join(tree.root, name)):
                problems.add(f"{layering_path}:{number}: allow names {name}, which does not exist")
    folder_edges = {}
    part_edges = {}
    seen = set()
    for _, sources, search_dirs in targets:
        search_dirs = tuple(search_dirs)
        pending = [os.path.normpath(s) for s in sources]
        while pending:
            path = pending.pop()
            if (path, search_dirs) in seen or not os.path.isfile(path):
                continue
            seen.add((path, search_dirs))
            including = tree.relative(path)
            if including is None:
                continue
            if tree.part_of(including) is None:
                problems.add(f"{path}:1: belongs to no part (name its folder in scripts/layering.txt)")
                continue
            for number, header, quoted in includes_of(path):
                found = resolve_include(header, quoted, os.path.dirname(path), search_dirs)
                target = tree.relative(found) if found else None
                problem = tree.judge(including, header, target)
                if problem:
                    problems.add(f"{path}:{number}: includes {header}: {problem}")
                if found is None or target is None:
                    continue
                pending.append(found)
                mine, theirs = tree.part_of(including), tree.part_of(target)
                if (problem is None and mine is not theirs and theirs is not None and mine.kind in ORDERED_KINDS
                        and theirs.kind in ORDERED_KINDS and not is_test_file(including)
                        and not is_test_file(target)):
                    part_edges.setdefault(mine.folder, set()).add(theirs.folder)
                if (mine is theirs and mine is not None and mine.kind in ORDERED_KINDS
                        and not is_test_file(including) and not is_test_file(target)
                        and tree.module_of(including) != tree.module_of(target)):
                    folder_edges.setdefault(tree.module_of(including), set()).add(tree.module_of(target))
    for cycle in find_cycles(folder_edges):
        problems.add(f"{os.path.join(tree.root, cycle[0])}:1: folders include each other: {' <-> '.join(cycle)}"
                     f" (move what both need into the lower one, or make them one folder)")
    for cycle in find_cycles(part_edges):
        problems.add(f"{os.path.join(tree.root, cycle[0])}:1: parts include each other: {' <-> '.join(cycle)}"
                     f" (move what both need into the lower one)")
    return sorted(problems)


def main(argv):
    if len(argv) != 4:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    problems = check(argv[1], argv[2], argv[3])
    for problem in problems:
        print(problem)
    if problems:
        print(f"layering: {len(problems)} problem(s) break the layering written in scripts/layering.txt",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
