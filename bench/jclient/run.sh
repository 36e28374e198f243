#!/usr/bin/env bash
# Runs the client bridge benchmark over the demo's collection:
#   bench/jclient/run.sh [work-folder] [words]   (default: ./demo-work "memory barrier")
# Run scripts/demo.sh first: it installs, builds and indexes the collection.
set -euo pipefail
cd "$(dirname "$0")/../.."
work=$(realpath -m "${1:-demo-work}")
words=${2:-memory barrier}
[[ -f $work/registry.db ]] || { echo "run.sh: no indexed collection in $work: run scripts/demo.sh first" >&2; exit 1; }
ninja -C build jclient_bench >/dev/null
export TREVALO_REGISTRY=$work/registry.db XDG_DATA_HOME=$work/data TMPDIR=$work
export TREVALO_RUNTIME_DIR=$work/run
exec build/bin/jclient_bench "$words"
