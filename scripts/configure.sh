#!/usr/bin/env bash
# configure.sh BUILD_DIR [cmake options...]: configures a Ninja tree, with ccache when it is installed.
# ccache is told that the project root is its base folder and not to hash the working folder, so a fresh
# clone in another folder (CI) hits what an earlier build of the same sources left in the cache. In depend mode
# a miss takes the files a compile read from the compiler's dependency file instead of running the preprocessor
# a second time (a sixth of a cold compile here).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_BASEDIR=$root;CCACHE_NOHASHDIR=1;CCACHE_MAXSIZE=12G;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;CCACHE_DEPEND=1;ccache")
fi
cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
