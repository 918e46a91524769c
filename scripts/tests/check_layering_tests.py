#!/usr/bin/env python3
"""Tests of the layering check: a small tree of parts, built by targets with their include directories, with one
planted include each, must fail naming the file and the include; the sound tree must pass, and so must the
project itself.

usage: check_layering_tests.py CHECKER LAYERING TARGETS ROOT
"""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER, LAYERING, TARGETS, ROOT = sys.argv[1:5] if len(sys.argv) >= 5 else (None,) * 4

FIXTURE_LAYERING = """\
part platform    platform     public=include
part interfaces  interfaces
part Shared      library      public=include,testing
part Other       library      public=include
part alpha       deliverable
part beta        deliverable
part sim         stand-in
part testsupport testsupport
"""

SOUND_TREE = {
    "platform/include/kpl/afx.h": "#pragma once\n",
    "platform/src/private.h": "#pragma once\n",
    "interfaces/IThing.h": '#include "kpl/afx.h"\n',
    "Shared/include/Shared/Shared.h": '#include "IThing.h"\n#include "kpl/afx.h"\n',
    "Shared/src/internal.h": "#pragma once\n",
    "Shared/testing/Fixture.h": '#include "Shared/Shared.h"\n',
    "Other/include/Other/Other.h": '#include "Shared/Shared.h"\n',
    "Other/src/Other.cpp": '#include "Other/Other.h"\n',
    "Shared/src/Shared.cpp": '#include "Shared/Shared.h"\n#include "internal.h"\n#include <vector>\n',
    "alpha/core/Core.h": '#include "Shared/Shared.h"\n',
    "alpha/core/Core.cpp": '#include "Core.h"\n',
    "alpha/page/Page.h": '#include "core/Core.h"\n',
    "alpha/page/Page.cpp": '#include "page/Page.h"\n#include "IThing.h"\n#include <string>\n',
    "alpha/tests/alpha_tests.cpp": ('#include "page/Page.h"\n#include "Sim.h"\n#include "Helper.h"\n'
                                    '#include "testing/Fixture.h"\n'),
    "beta/Beta.cpp": '#include "Shared/Shared.h"\n#include "kpl/afx.h"\n',
    "sim/Sim.h": '#include "IThing.h"\n',
    "sim/Sim.cpp": '#include "Sim.h"\n',
    "testsupport/Helper.h": '#include "Sim.h"\n',
}


def targets_text(base):
    def dirs(*folders):
        return ";".join(os.path.join(base, f) for f in folders)

    def files(*paths):
        return ";".join(os.path.join(base, p) for p in paths)

    common = ("Shared/include", "interfaces", "platform/include")
    return "".join([
        f"build {os.path.join(base, 'build')}\n",
        f"target Shared\nsources {files('Shared/src/Shared.cpp')}\nincludes {dirs(*common, 'Other/include')}\n",
        f"target Other\nsources {files('Other/src/Other.cpp')}\nincludes {dirs('Other/include', *common)}\n",
        # alpha's include directories also reach into Shared/ (as a target linking too much would): only the
        # public folder may be used through them.
        f"target alpha\nsources {files('alpha/core/Core.cpp', 'alpha/page/Page.cpp')}\n"
        f"includes {dirs('alpha', *common, 'Shared')}\n",
        f"target alpha_tests\nsources {files('alpha/tests/alpha_tests.cpp')}\n"
        f"includes {dirs('alpha', 'sim', 'testsupport', *common, 'Shared')}\n",
        # beta links a target that hands it alpha's folder: alpha's files are found, and must be refused.
        f"target beta\nsources {files('beta/Beta.cpp')}\nincludes {dirs('beta', 'alpha', *common)}\n",
        # sim is handed the product library's folder: the stand-in must not use it.
        f"target sim\nsources {files('sim/Sim.cpp')}\nincludes {dirs('sim', 'interfaces', 'platform/include', 'Shared/include')}\n",
    ])


def make_tree(base, files, layering=FIXTURE_LAYERING):
    for relpath, text in files.items():
        path = os.path.join(base, relpath)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    os.makedirs(os.path.join(base, "build"), exist_ok=True)
    with open(os.path.join(base, "layering.txt"), "w", encoding="utf-8") as f:
        f.write(layering)
    with open(os.path.join(base, "build", "targets.txt"), "w", encoding="utf-8") as f:
        f.write(targets_text(base))
    return os.path.join(base, "layering.txt"), os.path.join(base, "build", "targets.txt")


def run_checker(layering, targets, root):
    return subprocess.run([sys.executable, CHECKER, layering, targets, root], capture_output=True, text=True)


# (what is planted, file, included header, words the report must hold)
PLANTED = [
    ("a deliverable includes another deliverable's internal header", "beta/Beta.cpp", "core/Core.h",
     "a file of alpha/, a deliverable that a deliverable may not include"),
    ("a deliverable includes another's header by a relative path", "beta/Beta.cpp", "../alpha/core/Core.h",
     "a relative path into alpha/"),
    ("a deliverable includes a library's internal header", "alpha/page/Page.cpp", "src/internal.h",
     "an internal file of Shared/ (its public headers are in Shared/include/)"),
    ("a deliverable includes the platform's private header by a relative path", "alpha/page/Page.cpp",
     "../../platform/src/private.h", "a relative path into platform/"),
    ("a stand-in includes a product library", "sim/Sim.cpp", "Shared/Shared.h",
     "a file of Shared/, a library that a stand-in may not include"),
    # Core.h finds Sim.h only when the tests compile it: the include is judged as each target resolves it.
    ("a deliverable's header includes a stand-in", "alpha/core/Core.h", "Sim.h",
     "a file of sim/, a stand-in that a deliverable may not include"),
    ("a library includes a deliverable", "Shared/include/Shared/Shared.h", "../../../beta/Beta.cpp",
     "a relative path into beta/"),
    ("a deliverable includes a library's test fixture", "alpha/page/Page.cpp", "testing/Fixture.h",
     "a test file of Shared/, which only tests may include"),
    ("a deliverable includes a file of its own by a relative path", "alpha/page/Page.cpp", "../core/Core.h",
     "a relative path between folders"),
]


class LayeringCheck(unittest.TestCase):
    def test_sound_tree_passes(self):
        with tempfile.TemporaryDirectory() as base:
            result = run_checker(*make_tree(base, SOUND_TREE), base)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertEqual(result.stdout, "")

    def test_planted_includes_fail_with_file_and_include(self):
        for what, relpath, header, words in PLANTED:
            with self.subTest(what), tempfile.TemporaryDirectory() as base:
                files = dict(SOUND_TREE)
                files[relpath] += f'#include "{header}"\n'
                line = files[relpath].count("\n")
                result = run_checker(*make_tree(base, files), base)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                lines = [l for l in result.stdout.splitlines() if l]
                self.assertEqual(len(lines), 1, result.stdout)
                self.assertTrue(lines[0].startswith(f"{os.path.join(base, relpath)}:{line}: includes {header}: "),
                                lines[0])
                self.assertIn(words, lines[0])

    def test_named_include_is_allowed(self):
        with tempfile.TemporaryDirectory() as base:
            files = dict(SOUND_TREE)
            files["beta/Beta.cpp"] += '#include "core/Core.h"\n'
            layering = FIXTURE_LAYERING + "allow beta/Beta.cpp alpha/core/Core.h\n"
            result = run_checker(*make_tree(base, files, layering), base)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_folder_cycle_fails_unless_the_folders_are_one_module(self):
        with tempfile.TemporaryDirectory() as base:
            files = dict(SOUND_TREE)
            files["alpha/core/Core.h"] += '#include "page/Page.h"\n'
            result = run_checker(*make_tree(base, files), base)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            self.assertEqual(result.stdout.strip(),
                             f"{os.path.join(base, 'alpha/core')}:1: folders include each other: alpha/core <-> "
                             "alpha/page (move what both need into the lower one, or make them one folder)")
            layering = FIXTURE_LAYERING + "one-module alpha/core alpha/page\n"
            result = run_checker(*make_tree(base, files, layering), base)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_part_cycle_fails(self):
        with tempfile.TemporaryDirectory() as base:
            files = dict(SOUND_TREE)
            # Other includes Shared's header already; Shared's source including Other's closes a cycle of parts.
            files["Shared/src/Shared.cpp"] += '#include "Other/Other.h"\n'
            result = run_checker(*make_tree(base, files), base)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            self.assertEqual(result.stdout.strip(),
                             f"{os.path.join(base, 'Other')}:1: parts include each other: Other <-> Shared "
                             "(move what both need into the lower one)")

    def test_allow_line_naming_a_missing_file_fails(self):
        with tempfile.TemporaryDirectory() as base:
            layering = FIXTURE_LAYERING + "allow beta/Beta.cpp alpha/core/Gone.h\n"
            result = run_checker(*make_tree(base, SOUND_TREE, layering), base)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            line = layering.count("\n")
            self.assertEqual(result.stdout.strip(), f"{os.path.join(base, 'layering.txt')}:{line}: allow names "
                                                    "alpha/core/Gone.h, which does not exist")

    def test_tests_may_reach_stand_ins_but_their_folder_does_not_make_a_cycle(self):
        with tempfile.TemporaryDirectory() as base:
            files = dict(SOUND_TREE)
            # A test beside core/ includes page/, and page/ includes core/: tests are not part of the order.
            files["alpha/core/tests/core_tests.cpp"] = '#include "page/Page.h"\n#include "Sim.h"\n'
            layering, targets = make_tree(base, files)
            with open(targets, "a", encoding="utf-8") as f:
                f.write(f"target core_tests\nsources {os.path.join(base, 'alpha/core/tests/core_tests.cpp')}\n"
                        f"includes {os.path.join(base, 'alpha')};{os.path.join(base, 'sim')}\n")
            result = run_checker(layering, targets, base)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_file_of_no_part_fails(self):
        with tempfile.TemporaryDirectory() as base:
            files = dict(SOUND_TREE)
            files["stray/Stray.h"] = "#pragma once\n"
            files["beta/Beta.cpp"] += '#include "../stray/Stray.h"\n'
            result = run_checker(*make_tree(base, files), base)
            self.assertEqual(result.returncode, 1)
            self.assertIn("includes ../stray/Stray.h: a file of no part", result.stdout)

    def test_source_of_no_part_fails(self):
        with tempfile.TemporaryDirectory() as base:
            files = dict(SOUND_TREE)
            files["stray/Stray.cpp"] = '#include "kpl/afx.h"\n'
            layering, targets = make_tree(base, files)
            with open(targets, "a", encoding="utf-8") as f:
                f.write(f"target stray\nsources {os.path.join(base, 'stray/Stray.cpp')}\n"
                        f"includes {os.path.join(base, 'platform/include')}\n")
            result = run_checker(layering, targets, base)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stdout.strip(), f"{os.path.join(base, 'stray/Stray.cpp')}:1: belongs to no part "
                                                    "(name its folder in scripts/layering.txt)")

    def test_project_keeps_its_layering(self):
        result = run_checker(LAYERING, TARGETS, ROOT)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_project_check_reads_the_benchmarks(self):
        with open(TARGETS, encoding="utf-8") as f:
            sources = [line for line in f if line.startswith("sources ")]
        bench = os.path.join(os.path.abspath(ROOT), "bench") + os.sep
        self.assertTrue(any(bench in line for line in sources), "no benchmark source among the checked targets")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
