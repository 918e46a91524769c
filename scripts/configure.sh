#!/usr/bin/env bash
# configure.sh BUILD_DIR [cmake options...]: configures a Ninja tree, with ccache when it is installed.
# ccache is told that the project root is its base folder and not to hash the working folder, so a fresh
# clone in another folder (CI) hits what an earlier build of the same sources left in the cache. In depend mode
# a miss takes the files a compile read from the compiler's dependency file instead of running the preprocessor
# a second time (a sixth of a cold compile here).
# Compiles and links run with glibc's malloc asking for transparent huge pages (the kernel gives them where its
# setting is "madvise" or "always"): the compiler's heap then faults in 2 MB at a time rather than 4 KB, a sixth
# less processor time a compile on a virtual machine where a page fault is dear. Only the compiler and the linker
# run so; the programs the build makes, and their tests, do not.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
tunables=glibc.malloc.hugetlb=1
if [ -n "${GLIBC_TUNABLES:-}" ]; then tunables="$GLIBC_TUNABLES:$tunables"; fi
compiler="env;GLIBC_TUNABLES=$tunables"
if command -v ccache >/dev/null 2>&1; then
  compiler+=";CCACHE_BASEDIR=$root;CCACHE_NOHASHDIR=1;CCACHE_MAXSIZE=12G;CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime;CCACHE_DEPEND=1;ccache"
fi
cmake -S "$root" -B "$dir" -G Ninja "-DCMAKE_CXX_COMPILER_LAUNCHER=$compiler" \
  "-DCMAKE_CXX_LINKER_LAUNCHER=env;GLIBC_TUNABLES=$tunables" "$@" >/dev/null
