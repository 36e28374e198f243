#!/usr/bin/env bash
# Compares, in one run, on a real document collection from Debian packages:
#   indexing time and peak memory of zeruzovoru, omindex and recollindex;
#   the time of a page of 10 results through trvidx and through plain Xapian.
# Run by hand: bench/engine/compare.sh [build-dir]   (needs a built tree)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
bin=$build/bin
"$top/scripts/install-deps.sh" xapian-omega recoll linux-doc-6.1 time

work=$(mktemp -d /tmp/trvidx_bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
corpus=$work/corpus

# The collection: the kernel's documentation, unpacked (the package ships it
# compressed, which not every indexer reads).
src=/usr/share/doc/linux-doc-6.1/Documentation
mkdir -p "$corpus"
(cd "$src" && find . -type f -name '*.gz') | while read -r f; do
  out="$corpus/${f%.gz}"
  mkdir -p "$(dirname "$out")"
  zcat "$src/$f" >"$out"
done
# Every indexer is told the same: these are text files.
find "$corpus" -type f ! -name '*.rst' ! -name '*.txt' -delete
files=$(find "$corpus" -type f | wc -l)
bytes=$(du -sb "$corpus" | cut -f1)
echo "collection: $files files, $((bytes / 1024 / 1024)) MB"

# Seconds and peak RSS (kB) of a command, as "seconds kB".
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; return 1; }
  cat "$work/time"
}

# zeruzovoru with the file-system agent over the collection.
export TREVALO_REGISTRY=$work/registry.db XDG_RUNTIME_DIR=$work
agent=$bin/trvfiles.so
[[ -e $agent ]] || { echo "compare: $agent not built" >&2; exit 1; }
"$bin/trvreg" set 'HKCU\SOFTWARE\Korvane\Trevalo Search\Corvisk\1.0' IndexDirectory --sz "$work/trvidx" >/dev/null
"$bin/trvreg" set 'HKCU\SOFTWARE\Korvane\Trevalo Search\Corvisk\1.0' LoggingDirectory --sz "$work" >/dev/null
key='HKCU\SOFTWARE\Korvane\Trevalo Search\Corvisk\1.0\Agents\Docs'
"$bin/trvreg" set "$key" DLL --sz "$agent" >/dev/null
"$bin/trvreg" set "$key" Name --sz "Documents" >/dev/null
"$bin/trvreg" set "$key" Type --dword 0 >/dev/null
"$bin/trvreg" set "$key" Enable --dword 1 >/dev/null
"$bin/trvreg" set "$key\\Roots\\0" Path --sz "$corpus" >/dev/null
read -r z_s z_kb < <(measure "$bin/zeruzovoru" --quiet)

# omindex, plain text only, no stemming beyond its default.
read -r o_s o_kb < <(measure omindex --db "$work/omega" --url / --mime-type=rst:text/plain \
  --mime-type=txt:text/plain "$corpus")

# recollindex with a configuration of its own.
mkdir -p "$work/recoll"
printf 'topdirs = %s\nindexedmimetypes = text/plain\n[%s]\nindexallfilenames = 1\n' "$corpus" "$corpus" \
  >"$work/recoll/recoll.conf"
printf 'rst = text/plain\n' >"$work/recoll/mimemap"
read -r r_s r_kb < <(measure recollindex -c "$work/recoll" -z)

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
printf '\n%-12s %10s %12s %14s %14s\n' indexer seconds "peak kB" "time/omindex" "RSS/omindex"
printf '%-12s %10s %12s %14s %14s\n' zeruzovoru "$z_s" "$z_kb" "$(ratio "$z_s" "$o_s")" "$(ratio "$z_kb" "$o_kb")"
printf '%-12s %10s %12s %14s %14s\n' omindex "$o_s" "$o_kb" 1.00 1.00
printf '%-12s %10s %12s %14s %14s\n' recollindex "$r_s" "$r_kb" "$(ratio "$r_s" "$o_s")" "$(ratio "$r_kb" "$o_kb")"

# A page of 10 results: median of 200 rounds per query, in separate
# processes for separate peak RSS. trvidx gives exact totals; plain Xapian
# is timed both with its estimated total (its default) and with an exact
# one (every match counted), and trvidx compared with each.
printf '\n%-28s %10s %10s %10s %8s %8s %10s %10s\n' query "trvidx us" "xapian us" "exact us" "/xapian" "/exact" \
  "trvidx kB" "xapian kB"
for q in "memory" "interrupt handler" "device tree binding" "scheduler latency tuning"; do
  read -r t_us t_kb < <("$bin/trvidx_page_bench" trvidx "$work/trvidx" 200 $q)
  read -r x_us x_kb < <("$bin/trvidx_page_bench" xapian "$work/trvidx" 200 $q)
  read -r e_us _ < <("$bin/trvidx_page_bench" xapian-exact "$work/trvidx" 200 $q)
  printf '%-28s %10s %10s %10s %8s %8s %10s %10s\n' "$q" "$t_us" "$x_us" "$e_us" "$(ratio "$t_us" "$x_us")" \
    "$(ratio "$t_us" "$e_us")" "$t_kb" "$x_kb"
done
