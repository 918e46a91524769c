#!/usr/bin/env bash
# build.sh BUILD_DIR [ninja arguments...]: builds a configured tree quietly. The build's output is kept in
# BUILD_DIR/build.log; when the build fails it is printed (without ninja's progress lines), so that the failed
# command and the compiler's messages show, and the status is ninja's.
set -uo pipefail
dir=$1; shift
log=$dir/build.log
if ninja -C "$dir" "$@" > "$log" 2>&1; then
  exit 0
else
  status=$?
fi
{
  echo "the build in $dir failed; its output (all of it in $log):"
  grep -Ev '^\[[0-9]+/[0-9]+\] ' "$log"
} >&2
exit $status
