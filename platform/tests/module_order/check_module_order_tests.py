#!/usr/bin/env python3
"""Tests of the module order check: small trees with one planted include each must fail naming the file and
the include, a sound tree must pass, and so must the platform itself.

usage: check_module_order_tests.py CHECKER PLATFORM_MANIFEST PLATFORM_ROOT
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER, MANIFEST, PLATFORM = sys.argv[1:4] if len(sys.argv) >= 4 else (None, None, None)

# low <- mid <- high; mid shares its private header shared.h.
FIXTURE_MANIFEST = """\
module low below= shares= headers=test/low_probe.h
module mid below=low shares=shared.h headers=
module high below=mid shares= headers=
"""

SOUND_TREE = {
    "include/kpl/low/low.h": "#pragma once\n",
    "include/kpl/test/low_probe.h": '#include "kpl/low/low.h"\n',
    "include/kpl/mid/mid.h": '#include "kpl/low/low.h"\n',
    "include/kpl/high/high.h": '#include "kpl/mid/mid.h"\n',
    "include/kpl/all.h": '#include "kpl/high/high.h"\n#include "kpl/low/low.h"\n',
    "src/low/low.cpp": '#include <sys/stat.h>\n#include "kpl/low/low.h"\n#include "low/hidden.h"\n',
    "src/low/hidden.h": "#pragma once\n",
    "src/mid/shared.h": '#include "kpl/test/low_probe.h"\n',
    "src/mid/mid.cpp": '#include "kpl/mid/mid.h"\n#include "mid/shared.h"\n',
    "src/high/high.cpp": '#include "kpl/high/high.h"\n#include "mid/shared.h"\n#include "kpl/low/low.h"\n',
}

# (what is planted, file, included header, words the report must hold)
PLANTED = [
    ("a public header of a higher module", "src/low/low.cpp", "kpl/high/high.h", "module high"),
    ("a public header of a higher module in a public header", "include/kpl/mid/mid.h", "kpl/high/high.h",
     "module high"),
    ("a private header of a higher module", "src/mid/mid.cpp", "high/secret.h", "module high"),
    ("a private header of a lower module that it does not share", "src/high/high.cpp", "low/hidden.h",
     "private header of module low"),
    ("a test header of a higher module", "src/low/low.cpp", "kpl/test/high_probe.h", "no module"),
    ("an umbrella header", "src/high/high.cpp", "kpl/all.h", "umbrella"),
    # A relative path names the file as well as a module path does: it is judged by the file it reaches.
    ("a relative path to a higher module's shared header", "src/low/low.cpp", "../mid/shared.h",
     "relative path into module mid"),
    ("a relative path to a higher module's public header", "include/kpl/low/low.h", "../high/high.h",
     "relative path into module high"),
    ("a relative path to a lower module's shared header", "src/high/high.cpp", "../mid/shared.h",
     "relative path into module mid"),
]


def run_checker(manifest, root):
    return subprocess.run([sys.executable, CHECKER, manifest, root], capture_output=True, text=True)


def make_tree(base, files):
    for relpath, text in files.items():
        path = os.path.join(base, relpath)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    manifest = os.path.join(base, "manifest.txt")
    with open(manifest, "w", encoding="utf-8") as f:
        f.write(FIXTURE_MANIFEST)
    return manifest


class ModuleOrderCheck(unittest.TestCase):
    def test_sound_tree_passes(self):
        with tempfile.TemporaryDirectory() as base:
            result = run_checker(make_tree(base, SOUND_TREE), base)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertEqual(result.stdout, "")

    def test_planted_includes_fail_with_file_and_include(self):
        for what, relpath, header, words in PLANTED:
            with self.subTest(what), tempfile.TemporaryDirectory() as base:
                files = dict(SOUND_TREE)
                files["src/high/secret.h"] = "#pragma once\n"
                files[relpath] = files.get(relpath, "") + f'#include "{header}"\n'
                result = run_checker(make_tree(base, files), base)
                self.assertEqual(result.returncode, 1, result.stdout)
                lines = [l for l in result.stdout.splitlines() if l]
                self.assertEqual(len(lines), 1, result.stdout)
                self.assertTrue(lines[0].startswith(os.path.join(base, relpath) + ":"), lines[0])
                self.assertIn(f"includes {header}", lines[0])
                self.assertIn(words, lines[0])

    def test_file_outside_every_module_fails(self):
        with tempfile.TemporaryDirectory() as base:
            files = dict(SOUND_TREE)
            files["src/stray/stray.cpp"] = '#include "kpl/low/low.h"\n'
            result = run_checker(make_tree(base, files), base)
            self.assertEqual(result.returncode, 1)
            self.assertIn(os.path.join(base, "src/stray/stray.cpp") + ":1: belongs to no module", result.stdout)

    def test_relative_path_out_of_the_platform_fails(self):
        with tempfile.TemporaryDirectory() as base:
            root = os.path.join(base, "platform")
            files = dict(SOUND_TREE)
            files["src/mid/mid.cpp"] += '#include "../../../outside.h"\n'
            manifest = make_tree(root, files)
            with open(os.path.join(base, "outside.h"), "w", encoding="utf-8") as f:
                f.write("#pragma once\n")
            result = run_checker(manifest, root)
            self.assertEqual(result.returncode, 1, result.stdout)
            self.assertIn(os.path.join(root, "src/mid/mid.cpp") + ":3: includes ../../../outside.h: a file outside",
                          result.stdout)

    def test_cycle_in_manifest_is_refused(self):
        with tempfile.TemporaryDirectory() as base:
            manifest = make_tree(base, SOUND_TREE)
            with open(manifest, "w", encoding="utf-8") as f:
                f.write("module low below=high\nmodule high below=low\n")
            result = run_checker(manifest, base)
            self.assertNotEqual(result.returncode, 0)
            self.assertIn("below itself", result.stderr)

    def test_platform_keeps_its_order(self):
        result = run_checker(MANIFEST, PLATFORM)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
