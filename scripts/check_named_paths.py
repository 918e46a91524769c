#!/usr/bin/env python3
"""Checks that every file a README or a comment names by path exists.

A README names a path in backticks (`services/model/DriveInterface.h`, `model/*Pending.cpp`, `tests/`) or in a
relative link; a comment (C++ `//` and `/* */`, `#` in Python, shell and CMake files) names one as a word
(DriveInterface.h, platform/README.md). A README's prose outside backticks and links is not read. A relative
link is always judged: it must resolve from the README's folder. Any other name is judged when it looks like a
file of this tree:
- with a folder part whose first folder exists beside the naming file, in a folder above it, at the root or
  in one of the tree's include folders (so prose such as "and/or" is never a path); it must then resolve
  from one of those places: as a file or folder, as a pattern that matches something (`*`, `?`), or, without
  an extension, as the stem of a file (`model/ListChoices` for ListChoices.h and .cpp);
- without a folder part, when it ends in an extension of the tree's own sources (.cpp, .h, .py, .kplrc, .md,
  ...): some file of the tree must carry that name.
Never judged: addresses (`https://...`), absolute paths, Windows paths, build trees (`build*/`), placeholders
(`<name>`, `${VAR}`, `%s`).

usage: check_named_paths.py [ROOT]   (the tree this script sits in when no root is given)
Prints one line per missing name, "file:line: names missing path 'name'", and exits 1 when there is one.
"""
import fnmatch
import os
import re
import sys

SKIPPED_FOLDERS = {".git", "__pycache__", "node_modules"}
SOURCE_SUFFIXES = (".cpp", ".cc", ".h", ".hpp", ".py", ".sh", ".cmake", ".kplrc", ".md")
SCANNED_SUFFIXES = (".cpp", ".cc", ".h", ".hpp", ".py", ".sh", ".cmake", ".md")
# A bare name judged in a comment or README: a word (or pattern) that ends in one of the sources' extensions.
BARE_NAME = re.compile(r"^[A-Za-z0-9_*?][A-Za-z0-9_.+*?-]*(" + "|".join(re.escape(s) for s in SOURCE_SUFFIXES) + r")$")
# What a path may be made of; anything else (spaces, quotes, braces, backslashes, %, $, <, >) is not a path.
PATH_CHARACTERS = re.compile(r"^[A-Za-z0-9_./*?+-]+$")
WORD = re.compile(r"[^\s`'\"(),;\[\]]+")
LINK = re.compile(r"\]\(([^)\s]+)\)")
BACKTICKS = re.compile(r"`([^`\n]+)`")
# A folder or file written in capitals stands for any (`src/NAME/`); the tree's own such folders are lower case
# or hold a dot (`README.md`), or are language folders that exist (`ENU/`), which resolve before this is asked.
PLACEHOLDER = re.compile(r"^[A-Z][A-Z_]+$")


def is_build_tree(name):
    return name.startswith("build")


def tree_files(root):
    """Every file of the tree, relative to the root, outside build trees and version control."""
    found = []
    for folder, subfolders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        subfolders[:] = sorted(d for d in subfolders
                               if d not in SKIPPED_FOLDERS and not (relative == "." and is_build_tree(d)))
        for name in sorted(files):
            found.append(os.path.normpath(os.path.join(relative, name)))
    return found


def include_folders(files):
    """The folders that hold include paths (`kpl/test/paths.h` is platform/include/kpl/test/paths.h)."""
    folders = set()
    for path in files:
        parts = path.split(os.sep)
        for i, part in enumerate(parts[:-1]):
            if part == "include":
                folders.add(os.sep.join(parts[:i + 1]))
    # interfaces/ is the include root of the declarations every side shares.
    if any(p.startswith("interfaces" + os.sep) for p in files):
        folders.add("interfaces")
    return sorted(folders)


def is_scanned(path, root):
    name = os.path.basename(path)
    if name == "CMakeLists.txt" or name.endswith(SCANNED_SUFFIXES):
        return True
    if "." in name:
        return False
    try:
        with open(os.path.join(root, path), "rb") as f:
            first = f.readline(200)
    except OSError:
        return False
    return first.startswith(b"#!") and (b"sh" in first or b"python" in first)


def cpp_comments(text):
    """(line, comment text) of each line of a C++ comment; strings and character literals are skipped."""
    out = []
    i, line, n = 0, 1, len(text)
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append((line, text[i + 2:end]))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end
            for offset, part in enumerate(text[i + 2:end].split("\n")):
                out.append((line + offset, part))
            line += text.count("\n", i, end)
            i = end + 2
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren] if open_paren >= 0 else ""
            if open_paren < 0 or len(delimiter) > 16 or any(ch in delimiter for ch in ' \\\n)"'):
                i += 2
                continue
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            line += text.count("\n", i, end)
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        else:
            i += 1
    return out


def hash_comments(text):
    """(line, comment text) of the `#` comments of a Python, shell or CMake file (quoted text is skipped)."""
    out = []
    for number, source in enumerate(text.split("\n"), 1):
        quote = None
        for i, c in enumerate(source):
            if quote:
                if c == quote:
                    quote = None
            elif c in "\"'":
                quote = c
            elif c == "#" and (i == 0 or source[i - 1] in " \t"):
                if not source.startswith("#!", i):
                    out.append((number, source[i + 1:]))
                break
    return out


def markdown_names(text):
    """(line, name, is a link) of every backticked word and relative link of a README."""
    out = []
    for number, source in enumerate(text.split("\n"), 1):
        for span in BACKTICKS.findall(source):
            out.extend((number, word, False) for word in span.split())
        out.extend((number, target.split("#")[0], True) for target in LINK.findall(source))
    return out


def comment_names(comments):
    return [(number, word, False) for number, comment in comments for word in WORD.findall(comment)]


def clean(word):
    word = word.lstrip(",;:!?'\"()[]{}").rstrip(".,;:!?'\"()[]{}")
    word = re.sub(r":\d+$", "", word)  # file.cpp:120
    return word.rstrip(".,;:")


class Tree:
    def __init__(self, root):
        self.root = os.path.abspath(root)
        self.files = tree_files(self.root)
        self.names = {os.path.basename(p) for p in self.files}
        self.folders = {os.path.dirname(p) for p in self.files}
        for folder in list(self.folders):
            while folder not in ("", "."):
                folder = os.path.dirname(folder)
                self.folders.add(folder)
        self.includes = include_folders(self.files)

    def bases(self, naming_file):
        """Where a name in `naming_file` may be relative to: its folder and those above it, and the include roots."""
        bases = []
        folder = os.path.dirname(naming_file)
        while True:
            bases.append(folder)
            if folder in ("", "."):
                break
            folder = os.path.dirname(folder)
        return bases + [f for f in self.includes if f not in bases]

    def resolves(self, base, name):
        path = os.path.normpath(os.path.join(base, name))
        if path.startswith(".."):
            return False
        full = os.path.join(self.root, path)
        if os.path.exists(full):
            return True
        if any(c in name for c in "*?"):
            return any(fnmatch.fnmatch(p, path) for p in self.files) or \
                any(fnmatch.fnmatch(f, path) for f in self.folders)
        last = os.path.basename(path)
        if "." not in last:
            folder = os.path.dirname(path)
            return any(os.path.dirname(p) == folder and os.path.basename(p).split(".")[0] == last for p in self.files)
        return False

    def missing(self, naming_file, word, link=False):
        """True when `word`, as named in `naming_file`, looks like a path of this tree that is not there. A link
        (`link`) must resolve from the naming file's folder."""
        name = clean(word)
        if not name or "://" in name or name.startswith(("/", "~", "-", "www.")) or not PATH_CHARACTERS.match(name):
            return False
        if link:
            return not name.startswith("mailto:") and not self.resolves(os.path.dirname(naming_file), name)
        if "/" not in name:
            return bool(BARE_NAME.match(name)) and name not in self.names and not any(
                fnmatch.fnmatch(n, name) for n in self.names)
        parts = [p for p in name.split("/") if p not in ("", ".")]
        if not parts or is_build_tree(parts[0]):
            return False
        bases = self.bases(naming_file)
        if parts[0] == "..":
            judged = True
        else:
            judged = any(os.path.normpath(os.path.join(b, parts[0])) in self.folders for b in bases)
        if not judged or any(self.resolves(b, name) for b in bases):
            return False
        return not any(PLACEHOLDER.match(p) for p in parts)

    def named(self, path):
        """(line, word) of each name `path` gives, and the file's text outside its comments."""
        try:
            with open(os.path.join(self.root, path), encoding="utf-8", errors="replace") as f:
                text = f.read()
        except OSError:  # a link to nothing, a file that cannot be read: it names nothing
            return [], ""
        if path.endswith(".md"):
            return markdown_names(text), ""
        comments = cpp_comments(text) if path.endswith((".cpp", ".cc", ".h", ".hpp")) else hash_comments(text)
        lines = text.split("\n")
        for number, comment in comments:
            lines[number - 1] = lines[number - 1].replace(comment, "", 1)
        return comment_names(comments), "\n".join(lines)

    def problems(self):
        found = []
        for path in self.files:
            if not is_scanned(path, self.root):
                continue
            seen = set()
            names, code = self.named(path)
            for number, word, link in names:
                if (number, word) in seen:
                    continue
                seen.add((number, word))
                # A name the file's own code spells is one it makes or looks for (a test's fixture), not one of
                # the tree's files.
                if self.missing(path, word, link) and clean(word) not in code:
                    found.append(f"{path}:{number}: names missing path '{clean(word)}'")
        return found


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = Tree(root).problems()
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} named paths do not exist: mend the name or the text around it")
        return 1
    print("every named path exists")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
