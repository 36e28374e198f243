#!/usr/bin/env bash
# The project's test command: installs what is missing, builds, and runs every
# test twice: in the normal build and in the sanitizer build
# (AddressSanitizer + UndefinedBehaviorSanitizer, leaks checked). Among them
# install_tree installs the build into a temporary prefix and searches from
# there alone (scripts/check-install.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)

# Tests and test discovery never touch the user's own settings, logs or
# desktop: everything they do not place themselves lands in a scratch home.
source scripts/scratch-home.sh test

echo "== build" >&2
scripts/build.sh build
# What an earlier build made and this one no longer does (test programs once
# built into bin/) would be taken for a deliverable.
ninja -C build -t cleandead >/dev/null
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600

echo "== sanitizer build" >&2
scripts/build.sh build-asan -DTREVALO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
ninja -C build-asan -t cleandead >/dev/null
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 900
