#!/usr/bin/env python3
"""Checks the module order of the platform library.

usage: check_module_order.py MANIFEST ROOT

MANIFEST has one line per module (written by platform/CMakeLists.txt from its kpl_platform_module calls):

    module NAME below=A,B shares=x.h,y/z.h headers=test/faults.h

`below` names the modules NAME builds on directly (the order is their transitive closure), `shares` the
headers of src/NAME/ that the modules above NAME may include, `headers` the public headers outside
include/kpl/NAME/ that NAME owns (paths under include/kpl/).

ROOT holds src/<module>/ and include/kpl/. Every .h and .cpp file there belongs to a module: src/NAME/...
and include/kpl/NAME/... to NAME, a `headers` entry to its module; the umbrella headers include/kpl/*.h that
no module owns are for the deliverables and may include anything. Each include is resolved to the file it
names, as the compiler finds it (beside the including file, then under src/ and include/), and that file's
module is judged. A file may include:
  - any header of its own module;
  - a public header (include/kpl/...) of a module below its own;
  - a shared header (src/M/..., listed in M's `shares`) of a module M below its own.
Everything else (a header of a higher or unrelated module, another module's private header, an umbrella
header, a file of no module, a relative path with `..` into another module) is reported as "ROOT/FILE:LINE: includes HEADER: reason" and the exit status
is 1.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


class Module:
    def __init__(self, name):
        self.name = name
        self.direct = []
        self.shares = set()
        self.headers = set()
        self.below = set()  # transitive


def read_manifest(path):
    modules = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if words[0] != "module" or len(words) < 2:
                raise SystemExit(f"{path}:{number}: expected 'module NAME key=value...'")
            module = Module(words[1])
            for word in words[2:]:
                key, _, value = word.partition("=")
                items = [v for v in value.split(",") if v]
                if key == "below":
                    module.direct = items
                elif key == "shares":
                    module.shares = set(items)
                elif key == "headers":
                    module.headers = set(items)
                else:
                    raise SystemExit(f"{path}:{number}: unknown key '{key}'")
            modules[module.name] = module
    for module in modules.values():
        for dep in module.direct:
            if dep not in modules:
                raise SystemExit(f"{path}: module {module.name} builds on unknown module {dep}")
    # Transitive closure; a cycle shows as a module below itself.
    for module in modules.values():
        stack = list(module.direct)
        while stack:
            dep = stack.pop()
            if dep not in module.below:
                module.below.add(dep)
                stack.extend(modules[dep].direct)
        if module.name in module.below:
            raise SystemExit(f"{path}: module {module.name} is below itself")
    return modules


def owner_of(relpath, modules, owned_headers):
    """The module of a file (path relative to ROOT, '/' separated), 'umbrella', or None."""
    parts = relpath.split("/")
    if parts[0] == "src" and len(parts) > 2:
        return parts[1] if parts[1] in modules else None
    if parts[0] == "include" and len(parts) > 2 and parts[1] == "kpl":
        inner = "/".join(parts[2:])
        if inner in owned_headers:
            return owned_headers[inner]
        if len(parts) > 3:
            return parts[2] if parts[2] in modules else None
        return "umbrella"
    return None


def check(manifest, root):
    modules = read_manifest(manifest)
    owned_headers = {h: m.name for m in modules.values() for h in m.headers}
    problems = []
    files = []
    for top in ("src", "include"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in names:
                if name.endswith((".h", ".cpp")):
                    files.append(os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/"))
    for relpath in sorted(files):
        owner = owner_of(relpath, modules, owned_headers)
        if owner is None:
            problems.append(f"{os.path.join(root, relpath)}:1: belongs to no module (declare the folder with kpl_platform_module)")
            continue
        if owner == "umbrella":
            continue
        me = modules[owner]
        with open(os.path.join(root, relpath), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = match.group(2)
                problem = judge(relpath, header, match.group(1) == '"', me, modules, owned_headers, root)
                if problem:
                    problems.append(f"{os.path.join(root, relpath)}:{number}: includes {header}: {problem}")
    return problems


def resolve(relpath, header, quoted, root):
    """The file (relative to ROOT) an include of `relpath` names, as the compiler finds it: a quoted include
    first beside the file, then in src/ (the modules' private folders) and include/. "" for a file outside
    ROOT, None for a header found nowhere (a system header)."""
    folders = ([os.path.dirname(relpath)] if quoted else []) + ["src", "include"]
    for folder in folders:
        candidate = os.path.normpath(os.path.join(root, folder, header))
        if os.path.isfile(candidate):
            inside = os.path.relpath(candidate, root).replace(os.sep, "/")
            return "" if inside.startswith("../") else inside
    return None


def judge(relpath, header, quoted, me, modules, owned_headers, root):
    """None when `relpath` of module `me` may include `header`, else the reason."""
    target = resolve(relpath, header, quoted, root)
    if target is None:
        if header.startswith("kpl/"):
            return "a header that belongs to no module"
        return None  # a header of the system
    if target == "":
        return "a file outside the platform"
    owner = owner_of(target, modules, owned_headers)
    if owner is None:
        return "a header that belongs to no module"
    if owner == "umbrella":
        return "an umbrella header of the deliverables; include the module headers it gathers"
    if owner != me.name and ".." in header.split("/"):
        return f"a relative path into module {owner}; name it from its module (kpl/{owner}/... or {owner}/...)"
    if owner == me.name:
        return None
    if owner not in me.below:
        return f"a header of module {owner}, which is not below {me.name}"
    if target.startswith("src/") and target[len(f"src/{owner}/"):] not in modules[owner].shares:
        return f"a private header of module {owner} (not among the headers it shares)"
    return None


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    problems = check(argv[1], argv[2])
    for problem in problems:
        print(problem)
    if problems:
        print(f"module order: {len(problems)} include(s) break the order written in platform/README.md",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
