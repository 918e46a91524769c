#!/usr/bin/env bash
# configure.sh BUILD_DIR [cmake options...]: configures a Ninja tree, with ccache when it is installed.
set -euo pipefail
dir=$1; shift
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
