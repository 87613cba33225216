#!/usr/bin/env bash
# Fails when a tracked C++ source differs from what clang-format (the repository's .clang-format)
# makes of it; `git ls-files '*.cpp' '*.h' | xargs clang-format -i` mends it.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
