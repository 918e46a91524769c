#!/usr/bin/env python3
"""The build's gates, each run on a planted fault and on a sound case:
- the benchmark runner (scripts/run_benchmark.py) fails a benchmark that reports an error, which the program
  itself answers with status 0;
- the quiet build of ./run (scripts/build.sh) shows the failed command and the compiler's message;
- the check that every header compiles alone (cmake/KplChecks.cmake) fails on a header that leans on its includer
  and on a header with a warning, and leaves the headers of tests/ folders out;
- every compile of the configured tree carries the tree's warning flags, -Werror among them when the tree fails
  on warnings (a target that bypasses the common settings shows here);
- the unity batches (cmake/KplUnity.cmake) fail the configure on a test file whose using-directive stands outside
  a named namespace, where it would reach the next files of its batch, and batch one whose directive is inside.

gate_tests.py --source ROOT --build BUILD_DIR --probe BENCHMARK_ERROR_PROBE --compiler CXX
"""
import argparse
import json
import os
import shlex
import subprocess
import sys
import tempfile
import unittest

ARGS = None


def run(command, env=None, cwd=None):
    return subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True, timeout=240)


class BenchmarkRunner(unittest.TestCase):
    def run_probe(self, error):
        env = dict(os.environ)
        env.pop("KPL_PROBE_ERROR", None)
        if error is not None:
            env["KPL_PROBE_ERROR"] = error
        runner = os.path.join(ARGS.source, "scripts", "run_benchmark.py")
        return run([sys.executable, runner, ARGS.probe, "--benchmark_min_time=0.01"], env=env)

    def test_an_error_a_benchmark_reports_fails_the_run(self):
        result = self.run_probe("planted probe failure")
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("ProbeRun reported an error: planted probe failure", result.stderr)

    def test_a_clean_benchmark_passes(self):
        result = self.run_probe(None)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("ProbeRun", result.stdout)
        self.assertNotIn("BENCHMARK FAILURE", result.stderr)

    def test_a_program_that_does_not_run_fails(self):
        runner = os.path.join(ARGS.source, "scripts", "run_benchmark.py")
        result = run([sys.executable, runner, "/bin/false"])
        self.assertEqual(result.returncode, 1)
        self.assertIn("BENCHMARK FAILURE in false: it ended with status 1", result.stderr)


class QuietBuild(unittest.TestCase):
    """scripts/build.sh on a ninja file of its own: one step that succeeds, one that may fail."""

    def build(self, fail):
        folder = tempfile.mkdtemp(prefix="kpl-gate-build-")
        self.addCleanup(lambda: subprocess.call(["rm", "-rf", folder]))
        step = "echo 'planted.cpp:3:1: error: planted compiler message' >&2; exit 1" if fail else "touch $out"
        with open(os.path.join(folder, "build.ninja"), "w", encoding="utf-8") as f:
            f.write("rule touch\n  command = touch $out\n"
                    f"rule step\n  command = {step}\n"
                    "build first: touch\nbuild second: step first\ndefault second\n")
        return run([os.path.join(ARGS.source, "scripts", "build.sh"), folder, "-j1"]), folder

    def test_a_failed_build_shows_its_output_and_fails(self):
        result, folder = self.build(fail=True)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("planted.cpp:3:1: error: planted compiler message", result.stderr)
        self.assertIn("FAILED: second", result.stderr)
        self.assertIn(os.path.join(folder, "build.log"), result.stderr)
        self.assertNotRegex(result.stderr, r"(?m)^\[\d+/\d+\] ")  # the progress lines stay in the log

    def test_a_sound_build_is_quiet(self):
        result, folder = self.build(fail=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout + result.stderr, "")
        self.assertTrue(os.path.exists(os.path.join(folder, "second")))


class HeadersAlone(unittest.TestCase):
    """kpl_check_headers_alone in a project of its own, with the tree's settings (a warning is an error)."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="kpl-gate-headers-")
        source = os.path.join(cls.folder, "src")
        cls.headers = os.path.join(source, "include")
        os.makedirs(os.path.join(cls.headers, "lib", "tests"))
        cls.write("lib/sound.h", "#pragma once\n#include <string>\ninline std::string Sound() { return \"x\"; }\n")
        # A test's helper may lean on what the test included first: it is not a public header.
        cls.write("lib/tests/helper.h", "#pragma once\ninline std::string Helper() { return \"x\"; }\n")
        cmake_dir = os.path.join(ARGS.source, "cmake")
        with open(os.path.join(source, "CMakeLists.txt"), "w", encoding="utf-8") as f:
            f.write("cmake_minimum_required(VERSION 3.25)\nproject(HeaderGate LANGUAGES CXX)\n"
                    "set(CMAKE_CXX_STANDARD 20)\n"
                    "option(KPL_WERROR \"\" ON)\n"
                    f"include({cmake_dir}/KplChecks.cmake)\n"
                    "add_library(lib INTERFACE)\n"
                    "kpl_check_headers_alone(NAME lib USING lib BASE ${CMAKE_SOURCE_DIR}/include HEADERS lib/*.h)\n")
        cls.build_dir = os.path.join(cls.folder, "build")
        result = run(["cmake", "-S", source, "-B", cls.build_dir, "-G", "Ninja",
                      f"-DCMAKE_CXX_COMPILER={ARGS.compiler}"])
        assert result.returncode == 0, result.stdout + result.stderr

    @classmethod
    def tearDownClass(cls):
        subprocess.call(["rm", "-rf", cls.folder])

    @classmethod
    def write(cls, name, text):
        with open(os.path.join(cls.headers, name), "w", encoding="utf-8") as f:
            f.write(text)

    def build_with(self, name, text):
        self.write(name, text)
        try:
            return run(["ninja", "-C", self.build_dir, "kpl_header_checks"])
        finally:
            os.remove(os.path.join(self.headers, name))

    def test_sound_headers_pass_and_tests_helpers_are_left_out(self):
        result = run(["ninja", "-C", self.build_dir, "kpl_header_checks"])
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertNotIn("helper.h", result.stdout)

    def test_a_header_that_leans_on_its_includer_fails(self):
        result = self.build_with("lib/leaning.h", "#pragma once\ninline std::string Leaning() { return \"x\"; }\n")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("leaning.h", result.stdout)
        self.assertIn("error:", result.stdout)

    def test_a_header_with_a_warning_fails(self):
        result = self.build_with("lib/warning.h", "#pragma once\ninline int Warning(int unused) { return 0; }\n")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("-Werror,-Wunused-parameter", result.stdout)


class UnityBatches(unittest.TestCase):
    """kpl_unity_batches in a project of its own: an executable of two test files, the second one planted."""

    def configure_with(self, planted):
        folder = tempfile.mkdtemp(prefix="kpl-gate-unity-")
        self.addCleanup(lambda: subprocess.call(["rm", "-rf", folder]))
        source = os.path.join(folder, "src")
        os.makedirs(source)
        files = {
            "first_tests.cpp": "namespace {\nint First() { return 1; }\n}  // namespace\n",
            "second_tests.cpp": planted,
            "CMakeLists.txt": "cmake_minimum_required(VERSION 3.25)\nproject(UnityGate LANGUAGES CXX)\n"
                              "set(KPL_UNITY_BUILD ON)\nset(KPL_UNITY_BATCH_SIZE 16)\n"
                              f"include({os.path.join(ARGS.source, 'cmake')}/KplUnity.cmake)\n"
                              "add_executable(unity_gate first_tests.cpp second_tests.cpp)\n"
                              "kpl_unity_batches()\n",
        }
        for name, text in files.items():
            with open(os.path.join(source, name), "w", encoding="utf-8") as f:
                f.write(text)
        build = os.path.join(folder, "build")
        return run(["cmake", "-S", source, "-B", build, "-G", "Ninja", f"-DCMAKE_CXX_COMPILER={ARGS.compiler}"]), build

    def test_a_directive_outside_a_named_namespace_fails_the_configure(self):
        for name, planted in [
            ("at file scope", "using namespace std;\nint main() { return 0; }\n"),
            ("in an unnamed namespace", "namespace {\nusing namespace std;\n}  // namespace\nint main() { return 0; }\n"),
            ("after its named namespace closed",
             "namespace second_tests {\n}  // namespace second_tests\nusing namespace std;\nint main() { return 0; }\n"),
        ]:
            with self.subTest(name):
                result, _ = self.configure_with(planted)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertIn("second_tests.cpp: \"using namespace std", result.stderr)

    def test_a_directive_inside_the_files_own_namespace_is_batched(self):
        result, build = self.configure_with(
            "namespace second_tests {\nnamespace {\nusing namespace std;\n}  // namespace\n"
            "}  // namespace second_tests\nint main() { return 0; }\n")
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        with open(os.path.join(build, "unity", "unity_gate", "batch_0.cpp"), encoding="utf-8") as f:
            batch = f.read()
        self.assertIn("first_tests.cpp", batch)
        self.assertIn("second_tests.cpp", batch)


class TreeFlags(unittest.TestCase):
    def test_every_compile_carries_the_tree_warning_flags(self):
        with open(os.path.join(ARGS.build, "CMakeCache.txt"), encoding="utf-8") as f:
            werror = any(line.strip() in ("KPL_WERROR:BOOL=ON", "KPL_WERROR:BOOL=TRUE") for line in f)
        wanted = ["-Wall", "-Wextra"] + (["-Werror"] if werror else [])
        with open(os.path.join(ARGS.build, "compile_commands.json"), encoding="utf-8") as f:
            commands = json.load(f)
        self.assertGreater(len(commands), 100)
        missing = []
        for entry in commands:
            words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
            lacking = [flag for flag in wanted if flag not in words]
            if lacking:
                missing.append(f"{entry['file']}: {' '.join(lacking)}")
        self.assertEqual(missing, [], "compiled without the tree's warning flags")


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--source", "--build", "--probe", "--compiler"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
