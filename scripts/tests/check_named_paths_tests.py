#!/usr/bin/env python3
"""Tests of the named-path check: a small tree in which every way of naming a file resolves passes; the same tree
with one missing name planted fails, naming the file and line of the name.

usage: check_named_paths_tests.py CHECKER
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = sys.argv[1] if len(sys.argv) > 1 else None

# Every way a README or comment may name a file, each resolving, and words that only look like paths.
SOUND_TREE = {
    "README.md": (
        "# Tree\n"
        "| `lib/` | the library: `lib/core/Parser.cpp`, `lib/core/Parser` (stem), `lib/core/*.cpp` |\n"
        "See [the library](lib/README.md#layout) and <https://example.org/a/b.cpp>, `https://example.org/x/y.h`.\n"
        "Build trees and placeholders: `build-test/bin/tool`, `build/x.cpp`, `lib/NAME/`, `lib/<part>/x.cpp`,\n"
        "`${ROOT}/lib/x.cpp`, `C:\\Program Files\\x.h`, `/usr/include/stdio.h`, and/or, I/O, 1/0.\n"
        "Commands: `ninja -C build-test tool && lib/tools/run.sh --in lib/core/`.\n"),
    "lib/README.md": ("# Library\n`core/Parser.cpp` beside this file; `../README.md` above; `Parser.h` by name, "
                      "`Pars*.cpp` by pattern.\n"),
    "lib/core/Parser.h": "// The parser of Parser.cpp; its tests in lib/tests/parser_tests.cpp.\n#pragma once\n",
    "lib/core/Parser.cpp": (
        '// Reads what core/Parser.h declares (include path kpl/api.h).\n'
        '#include "Parser.h"\n'
        'const char* kName = "lib/missing/only_in_a_string.cpp";  // a string is not a claim\n'
        'const char* kRaw = R"(// lib/missing/in_a_raw_string.cpp)";\n'
        '/* A block comment naming lib/core/Parser.h\n   over two lines: Parser.cpp. */\n'),
    "lib/tests/parser_tests.cpp": (
        '// Writes fixture.h, a file the test makes itself.\n'
        'const char* kFixture = "fixture.h";\n'),
    "lib/tools/run.sh": "#!/usr/bin/env bash\n# Runs lib/core/Parser.cpp's tests.\necho '# lib/gone/not_a_comment.cpp'\n",
    "lib/CMakeLists.txt": "# The library of core/Parser.cpp.\nadd_library(lib core/Parser.cpp)\n",
    "platform/include/kpl/api.h": "#pragma once\n",
}

# (what is planted, file, text, line the report must name, name the report must hold)
PLANTED = [
    ("a README path in backticks", "README.md", "`lib/core/Gone.cpp`\n", 7, "lib/core/Gone.cpp"),
    ("a README stem of no file", "README.md", "`lib/core/Gone`\n", 7, "lib/core/Gone"),
    ("a README pattern that matches nothing", "README.md", "`lib/core/*Pending.cpp`\n", 7,
     "lib/core/*Pending.cpp"),
    ("a README link", "README.md", "[gone](lib/GONE.md)\n", 7, "lib/GONE.md"),
    ("a README link into a top folder that does not exist", "README.md", "[gone](nosuch/GONE.md)\n", 7,
     "nosuch/GONE.md"),
    ("a folder README's link that resolves only from the root", "lib/README.md", "[the root's](lib/README.md)\n",
     3, "lib/README.md"),
    ("a folder README's path beside it", "lib/README.md", "`core/Gone.h`\n", 3, "core/Gone.h"),
    ("a README bare file name", "lib/README.md", "`Gone.kplrc`\n", 3, "Gone.kplrc"),
    ("a README bare pattern that matches nothing", "lib/README.md", "`*Pending.cpp`\n", 3, "*Pending.cpp"),
    ("a README path above it", "lib/README.md", "`../Gone.md`\n", 3, "../Gone.md"),
    ("a C++ line comment's bare name", "lib/core/Parser.h", "// Its pending work: ParserPending.cpp.\n", 3,
     "ParserPending.cpp"),
    ("a C++ block comment's path", "lib/core/Parser.cpp", "/* see\n   lib/core/Old.h */\n", 8, "lib/core/Old.h"),
    ("a C++ comment's include path", "lib/core/Parser.cpp", "// (kpl/sync)\n", 7, "kpl/sync"),
    ("a shell comment", "lib/tools/run.sh", "# after lib/tools/gone.py\n", 4, "lib/tools/gone.py"),
    ("a CMake comment", "lib/CMakeLists.txt", "# the checks of check_exports.cmake\n", 3, "check_exports.cmake"),
]


def run_checker(root):
    return subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)


def make_tree(base, files):
    for relpath, text in files.items():
        path = os.path.join(base, relpath)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


class NamedPathCheckTest(unittest.TestCase):
    def test_a_tree_whose_names_all_resolve_passes(self):
        with tempfile.TemporaryDirectory() as base:
            make_tree(base, SOUND_TREE)
            # A build tree inside the root is never scanned.
            make_tree(base, {"build-test/gen/x.h": "// names build-test/gone.h and Gone.cpp\n"})
            result = run_checker(base)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn("every named path exists", result.stdout)

    def test_each_planted_missing_name_fails_naming_its_file_and_line(self):
        for what, relpath, text, line, name in PLANTED:
            with self.subTest(what), tempfile.TemporaryDirectory() as base:
                files = dict(SOUND_TREE)
                files[relpath] = files[relpath] + text
                make_tree(base, files)
                result = run_checker(base)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                problems = [l for l in result.stdout.splitlines() if "names missing path" in l]
                self.assertEqual(problems, [f"{relpath}:{line}: names missing path '{name}'"], result.stdout)

    def test_a_deleted_file_is_reported_where_it_is_named(self):
        with tempfile.TemporaryDirectory() as base:
            make_tree(base, SOUND_TREE)
            os.remove(os.path.join(base, "lib/tests/parser_tests.cpp"))
            result = run_checker(base)
            self.assertEqual(result.returncode, 1)
            self.assertEqual([l for l in result.stdout.splitlines() if "names missing path" in l],
                             ["lib/core/Parser.h:1: names missing path 'lib/tests/parser_tests.cpp'"])


if __name__ == "__main__":
    if CHECKER is None:
        sys.exit(__doc__)
    unittest.main(argv=sys.argv[:1], verbosity=2)
