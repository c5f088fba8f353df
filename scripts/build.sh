#!/usr/bin/env bash
# Configures (when needed) and builds one build folder: build.sh DIR [extra CMake options…]
# BUILD_TARGET, when set, names the one target to build. Says what it builds; in a terminal the
# build shows its own one-line progress, elsewhere a line per step; errors always in full.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$1"
shift

launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Lets the cache serve compilations that use the precompiled header.
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
fi
if [[ ! -f "$root/$dir/build.ninja" ]]; then
    echo "building $dir (the first build takes a few minutes)…"
fi
cmake -S "$root" -B "$root/$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
cmake --build "$root/$dir" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
