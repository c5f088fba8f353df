#!/usr/bin/env bash
# Configures (when needed) and builds one build folder: build.sh DIR [extra CMake options…]
# BUILD_TARGET, when set, names the one target to build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$1"
shift

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$root/$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
cmake --build "$root/$dir" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
