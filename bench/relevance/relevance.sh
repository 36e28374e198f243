#!/usr/bin/env bash
# Judged relevance: indexes the kernel documentation (the demo's collection,
# Debian's linux-doc-6.1, as it is installed) with zeruzovoru, omindex and
# recollindex, each with its defaults, asks each the queries of judged.tsv
# as a person would type them (trevalo search, quest, recollq) and reports
# where the expected document comes: hits@1, hits@3 and MRR.
# Run by hand: bench/relevance/relevance.sh [build-dir]   (needs a built tree)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
bin=$build/bin
[[ -x $bin/trevalo && -x $bin/zeruzovoru ]] || { echo "relevance: $bin has no trevalo or zeruzovoru" >&2; exit 1; }
"$top/scripts/install-deps.sh" xapian-omega recoll linux-doc-6.1

collection=/usr/share/doc/linux-doc-6.1
work=$(mktemp -d /tmp/trv_relevance.XXXXXX)
trap 'rm -rf "$work"' EXIT

# zeruzovoru, set up as the demo does (its own configuration and index).
export TREVALO_REGISTRY=$work/registry.db XDG_DATA_HOME=$work/data TMPDIR=$work
export TREVALO_RUNTIME_DIR=$work/run
mkdir -m 700 "$TREVALO_RUNTIME_DIR"
echo "== zeruzovoru" >&2
"$bin/trevalo" add "$collection" >/dev/null
"$bin/trevalo" index >/dev/null
echo "== omindex" >&2
omindex --db "$work/omega" --url / "$collection" >/dev/null
echo "== recollindex" >&2
mkdir "$work/recoll"
printf 'topdirs = %s\n' "$collection" >"$work/recoll/recoll.conf"
recollindex -c "$work/recoll" >/dev/null 2>&1

# Thirty hits each, so that ten different documents remain once the forms
# of one document are taken as one.
exec python3 "$here/score.py" "$here/judged.tsv" \
  trvidx="'$bin/trevalo' --raw search --size 30 -- \"\$1\" | sed -n 's/^location=//p'" \
  quest="quest -d '$work/omega' -m 30 \"\$1\" | sed -n 's/^url=//p'" \
  recollq="recollq -c '$work/recoll' -b -n 0-30 \"\$1\" 2>/dev/null | sed -n '/^file:/p'"
