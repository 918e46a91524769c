#!/usr/bin/env python3
"""run_benchmark.py PROGRAM [arguments...]: runs a Google Benchmark program and fails when any of its benchmarks
reported an error (SkipWithError), which the program itself answers with status 0. The console report shows as
usual; the errors are read from the program's JSON report, written to a file of its own."""
import json
import os
import subprocess
import sys
import tempfile


def errors_in(report):
    """The (name, message) of every benchmark the JSON report marks as failed."""
    return [(run.get("name", "?"), run.get("error_message", ""))
            for run in report.get("benchmarks", []) if run.get("error_occurred")]


def main(argv):
    if len(argv) < 2:
        print("usage: run_benchmark.py PROGRAM [arguments...]", file=sys.stderr)
        return 2
    program = argv[1]
    name = os.path.basename(program)
    with tempfile.TemporaryDirectory(prefix="kpl-bench-") as folder:
        out = os.path.join(folder, "report.json")
        status = subprocess.call([program, *argv[2:], f"--benchmark_out={out}", "--benchmark_out_format=json"])
        if status != 0:
            print(f"BENCHMARK FAILURE in {name}: it ended with status {status}", file=sys.stderr)
            return 1
        try:
            with open(out, encoding="utf-8") as f:
                report = json.load(f)
        except (OSError, ValueError) as e:
            print(f"BENCHMARK FAILURE in {name}: its report cannot be read ({e})", file=sys.stderr)
            return 1
    errors = errors_in(report)
    for bench, message in errors:
        print(f"BENCHMARK FAILURE in {name}: {bench} reported an error: {message}", file=sys.stderr)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
