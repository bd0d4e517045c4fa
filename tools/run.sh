#!/usr/bin/env bash
# The program's main job with its embedded defaults (filled in once the entry exists).
set -euo pipefail
build=${1:-build}
echo "built in $build"
