#!/usr/bin/env bash
# Judged relevance: indexes the kernel documentation (the demo's collection,
# Debian's linux-doc-6.1, as it is installed) with zeruzovoru, omindex and
# recollindex, each with its defaults, asks each the queries of judged.tsv
# as a person would type them (trevalo search, quest, recollq) and reports
# where the expected document comes: hits@1, hits@3 and MRR.
# Run by hand: bench/relevance/relevance.sh [build-dir [work-folder]]
# (needs a built tree). A work folder given is kept, and the peers' indexes
# in it are used again on the next run (zeruzovoru's is always made anew,
# so that the engine's changes count); otherwise a temporary one is removed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
bin=$build/bin
[[ -x $bin/trevalo && -x $bin/zeruzovoru ]] || { echo "relevance: $bin has no trevalo or zeruzovoru" >&2; exit 1; }
"$top/scripts/install-deps.sh" xapian-omega recoll linux-doc-6.1

collection=/usr/share/doc/linux-doc-6.1
if [[ -n ${2:-} ]]; then
  mkdir -p "$2"
  work=$(cd "$2" && pwd)
else
  work=$(mktemp -d /tmp/trv_relevance.XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi

# zeruzovoru, set up as the demo does (its own configuration and index).
export TREVALO_REGISTRY=$work/registry.db XDG_DATA_HOME=$work/data TMPDIR=$work
export TREVALO_RUNTIME_DIR=$work/run
rm -rf "$work/data" "$TREVALO_REGISTRY"* "$TREVALO_RUNTIME_DIR"
mkdir -m 700 "$TREVALO_RUNTIME_DIR"
echo "== zeruzovoru" >&2
"$bin/trevalo" add "$collection" >/dev/null
"$bin/trevalo" index >/dev/null
# A peer's index is complete once its mark is written.
if [[ ! -e $work/omega.done ]]; then
  echo "== omindex" >&2
  rm -rf "$work/omega"
  omindex --db "$work/omega" --url / "$collection" >/dev/null
  touch "$work/omega.done"
fi
if [[ ! -e $work/recoll.done ]]; then
  echo "== recollindex" >&2
  rm -rf "$work/recoll"
  mkdir "$work/recoll"
  # The devicetree bindings' YAML schemas (3,000 files, none of them an
  # answer; omindex does not read them either) cost recollindex a helper
  # program each to learn their type: hours on this collection. At its own
  # lowest priority it would wait behind everything else on a busy machine.
  printf 'topdirs = %s\nskippedNames+ = *.yaml.gz *.yaml\nidxniceprio = 0\n' "$collection" \
    >"$work/recoll/recoll.conf"
  recollindex -c "$work/recoll" >/dev/null 2>&1
  touch "$work/recoll.done"
fi

# Thirty hits each, so that ten different documents remain once the forms
# of one document are taken as one.
exec python3 "$here/score.py" "$here/judged.tsv" \
  trvidx="'$bin/trevalo' --raw search --size 30 -- \"\$1\" | sed -n 's/^location=//p'" \
  quest="quest -d '$work/omega' -m 30 \"\$1\" | sed -n 's/^url=//p'" \
  recollq="recollq -c '$work/recoll' -b -n 0-30 \"\$1\" 2>/dev/null | sed -n '/^file:/p'"
