#!/usr/bin/env bash
# The framework-free engine tests under clang's undefined-behaviour sanitizer, including
# float-cast-overflow (not part of -fsanitize=undefined), in their own build
# (CMakePresets.json, "ubsan"): no float reaches an integer conversion out of range, at any
# input level or parameter value.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset ubsan
cmake --build --preset ubsan -j "${JOBS:-$(nproc)}"
ctest --preset ubsan
