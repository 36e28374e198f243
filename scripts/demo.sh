#!/usr/bin/env bash
# The main job end to end: installs what is missing (with a real document
# collection from Debian's documentation packages), builds, indexes the
# collection and runs a few searches through the search front end.
#
#   scripts/demo.sh [work-folder]      (default: ./demo-work)
#
# Everything the demo writes (configuration store, index, log files) stays
# in the work folder, so the user's own settings are never touched. Run it
# again to bring the index up to date and search once more.
set -euo pipefail
cd "$(dirname "$0")/.."

# About 15,000 readable documents: the kernel documentation's compressed
# reStructuredText and text sources, and their HTML pages.
collection_packages=(linux-doc-6.1)
collection_folders=(/usr/share/doc/linux-doc-6.1)

work=$(realpath -m "${1:-demo-work}")
mkdir -p "$work"

scripts/install-deps.sh "${collection_packages[@]}"
echo "== build" >&2
scripts/build.sh build
bin=$PWD/build/bin

export TREVALO_REGISTRY=$work/registry.db
export XDG_DATA_HOME=$work/data          # the index: $work/data/trevalo/index
export TMPDIR=$work
export TREVALO_RUNTIME_DIR=$work/run
mkdir -p "$TREVALO_RUNTIME_DIR"
chmod 700 "$TREVALO_RUNTIME_DIR"

run() {
  printf '\n$ trevalo %s\n' "$*"
  "$bin/trevalo" "$@"
}

run add "${collection_folders[@]}"
run index
run agents
run search memory barrier
run search --size 5 +scheduler deadline
run search --in docs --size 3 '"page cache"' writeback
run search --size 3 title:ext4
run search --advanced --rank "interrupt handler" --size 3 'irq & (handler | thread)'
run search --page 2 --size 5 power management
# The first hit of that page (hit 6), its first lines on this terminal.
DISPLAY= WAYLAND_DISPLAY= PAGER="head -n 20" run open 6
