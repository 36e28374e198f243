#!/usr/bin/env bash
# How indexing and searching grow with the collection, in one run: for each
# size N, a generated collection of N documents (bench/corpus, drawn from the
# kernel documentation's words) is indexed by zeruzovoru, omindex and
# recollindex (documents/s, peak RSS, index size on disk); then a fixed mix
# of 1,000 queries runs on zeruzovoru's index through trvidx and through
# plain Xapian (page-of-10 p50 and p99), and the 200 records of started
# searches are read. Prints a table and draws it (PNG).
#
# Run by hand: bench/engine/growth.sh [options]   (needs a built tree)
#   --sizes N,N,...    collection sizes (default 10000,100000,1000000)
#   --out DIR          results, model, queries and plot (default ./growth-results)
#   --build DIR        the build tree (default ./build)
#   --no-peers         index with zeruzovoru alone
#   --peer-limit S     wall-clock seconds after which omindex or recollindex is
#                      stopped, and beyond which its time at the last size,
#                      scaled to the next, leaves it out from then on (default 3600)
#   --keep             keep zeruzovoru's index of each size as OUT/index-N, so that
#                      searches can be timed on it again (trvidx_mix_bench INDEX QUERIES)
#
# Rows of earlier runs into the same --out are kept (a size run again
# replaces its row), so sizes can be added later and the plot shows them all.
# Times are wall-clock (documents/s) and, beside them, the CPU seconds the
# indexer used (user + system; what counts on a machine shared with others).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
sizes=10000,100000,1000000 out=$PWD/growth-results build=$top/build limit=3600 peers=1 keep=0
while (($#)); do
  case $1 in
    --no-peers) peers=0; shift; continue ;;
    --keep) keep=1; shift; continue ;;
    --sizes) sizes=$2 ;;
    --out) out=$2 ;;
    --build) build=$2 ;;
    --peer-limit) limit=$2 ;;
    *) echo "growth: unknown argument $1 (see the head of $0)" >&2; exit 2 ;;
  esac
  shift 2 || { echo "growth: $1 wants a value" >&2; exit 2; }
done
[[ $sizes =~ ^[0-9]+(,[0-9]+)*$ ]] || { echo "growth: --sizes wants numbers joined by commas" >&2; exit 2; }
build=$(cd "$build" && pwd)
bin=$build/bin
for program in zeruzovoru trvfiles.so trvreg trvidx_mix_bench; do
  [[ -e $bin/$program ]] || { echo "growth: $bin/$program not built" >&2; exit 1; }
done
"$top/scripts/install-deps.sh" xapian-omega recoll linux-doc-6.1 time gnuplot-nox
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d /tmp/trvidx_growth.XXXXXX)
trap 'rm -rf "$work"' EXIT

model=$out/corpus-model.json.gz
[[ -e $model ]] || python3 "$top/bench/corpus/corpus.py" learn --model "$model" >&2
python3 "$here/query_mix.py" --model "$model" --count 1000 --seed 1 >"$out/queries.tsv"

# Seconds, peak RSS (kB) and CPU seconds of a command, as "seconds kB cpu";
# fails when the command does, or runs longer than the peers' limit.
measure() {
  /usr/bin/time -f "%e %M %U %S" -o "$work/time" timeout "$limit" "$@" >"$work/log" 2>&1 ||
    { tail -5 "$work/log" >&2; return 1; }
  awk '{ printf "%s %s %.2f\n", $1, $2, $3 + $4 }' "$work/time"
}
# Whether a peer that took seconds at the last size (of documents) can index
# n documents within the limit, by its rate there.
in_time() { awk -v s="$1" -v last="$2" -v n="$3" -v l="$limit" 'BEGIN { exit !(last == 0 || s * n / last <= l) }'; }
bytes() { du -sb "$1" | cut -f1; }
per_second() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? n / s : 0) }'; }

results=$out/results.tsv
header=$(printf '#N\tzeru_docs_s\tzeru_kb\tzeru_bytes\tzeru_cpu_s\tomindex_docs_s\tomindex_kb\tomindex_bytes'
printf '\tomindex_cpu_s\trecoll_docs_s\trecoll_kb\trecoll_bytes\trecoll_cpu_s\ttrvidx_p50_us\ttrvidx_p99_us\txapian_p50_us'
printf '\txapian_p99_us\tcheck_p50_us\tcheck_p99_us\tfetch200_p50_us\tfetch200_p99_us')
if [[ -e $results && $(head -1 "$results") == "$header" ]]; then
  awk -v sizes=",$sizes," 'NR == 1 || index(sizes, "," $1 ",") == 0' "$results" >"$work/kept"
  cp "$work/kept" "$results"
else
  echo "$header" >"$results"
fi
omindex_on=$peers recoll_on=$peers o_s=0 r_s=0 last=0
for n in ${sizes//,/ }; do
  echo "== $n documents" >&2
  corpus=$work/corpus
  python3 "$top/bench/corpus/corpus.py" generate --model "$model" --count "$n" --seed 1 --jobs 2 \
    --no-gzip "$corpus" >&2

  # zeruzovoru with the file-system agent over the collection.
  export TREVALO_REGISTRY=$work/registry.db XDG_RUNTIME_DIR=$work
  rm -f "$TREVALO_REGISTRY"*
  config='HKCU\SOFTWARE\Korvane\Trevalo Search\Corvisk\1.0'
  "$bin/trvreg" set "$config" IndexDirectory --sz "$work/trvidx" >/dev/null
  "$bin/trvreg" set "$config" LoggingDirectory --sz "$work" >/dev/null
  "$bin/trvreg" set "$config\\Agents\\Docs" DLL --sz "$bin/trvfiles.so" >/dev/null
  "$bin/trvreg" set "$config\\Agents\\Docs" Name --sz Documents >/dev/null
  "$bin/trvreg" set "$config\\Agents\\Docs" Type --dword 0 >/dev/null
  "$bin/trvreg" set "$config\\Agents\\Docs" Enable --dword 1 >/dev/null
  "$bin/trvreg" set "$config\\Agents\\Docs\\Roots\\0" Path --sz "$corpus" >/dev/null
  read -r z_s z_kb z_cpu < <(limit=0 measure "$bin/zeruzovoru" --quiet)
  row="$n	$(per_second "$n" "$z_s")	$z_kb	$(bytes "$work/trvidx")	$z_cpu"

  # omindex and recollindex, told that every kind written is text or HTML.
  o="-	-	-	-"
  if ((omindex_on)) && ! in_time "$o_s" "$last" "$n"; then
    echo "growth: omindex left out from $n documents on (${o_s} s for $last)" >&2
    omindex_on=0
  fi
  if ((omindex_on)); then
    if read -r o_s o_kb o_cpu < <(measure omindex --db "$work/omega" --url / --mime-type=rst:text/plain \
      --mime-type=md:text/plain "$corpus"); then
      o="$(per_second "$n" "$o_s")	$o_kb	$(bytes "$work/omega")	$o_cpu"
    else
      echo "growth: omindex left out from $n documents on" >&2
      omindex_on=0
    fi
  fi
  r="-	-	-	-"
  if ((recoll_on)) && ! in_time "$r_s" "$last" "$n"; then
    echo "growth: recollindex left out from $n documents on (${r_s} s for $last)" >&2
    recoll_on=0
  fi
  if ((recoll_on)); then
    mkdir -p "$work/recoll"
    printf 'topdirs = %s\nindexedmimetypes = text/plain text/html\n' "$corpus" >"$work/recoll/recoll.conf"
    printf 'rst = text/plain\nmd = text/plain\n' >"$work/recoll/mimemap"
    if read -r r_s r_kb r_cpu < <(measure recollindex -c "$work/recoll" -z); then
      r="$(per_second "$n" "$r_s")	$r_kb	$(bytes "$work/recoll/xapiandb")	$r_cpu"
    else
      echo "growth: recollindex left out from $n documents on" >&2
      recoll_on=0
    fi
  fi
  rm -rf "$work/omega" "$work/recoll" "$corpus"
  last=$n

  "$bin/trvidx_mix_bench" "$work/trvidx" "$out/queries.tsv" | tee "$out/queries-$n.txt" >&2
  read -r _ _ t50 t99 x50 x99 c50 c99 < <(grep '^all ' "$out/queries-$n.txt")
  read -r _ _ f50 f99 < <(grep '^fetch200 ' "$out/queries-$n.txt")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$row" "$o" "$r" "$t50" "$t99" "$x50" "$x99" \
    "$c50" "$c99" "$f50" "$f99" >>"$results"
  if ((keep)); then
    rm -rf "$out/index-$n"
    mv "$work/trvidx" "$out/index-$n"
  else
    rm -rf "$work/trvidx"
  fi
done

# In order of size, for the table and the plot's lines.
{ head -1 "$results"; tail -n +2 "$results" | sort -n; } >"$work/sorted"
cp "$work/sorted" "$results"
echo
column -t -s $'\t' "$results"

gnuplot <<EOF
set terminal png size 1400,1000
set output "$out/growth.png"
set datafile missing "-"
set logscale x
set key top left
set grid
set xlabel "documents"
set multiplot layout 2,2 title "trvidx as the collection grows"
set title "indexing, documents/s (wall clock; dashed: per CPU second)"
plot "$results" using 1:2 with linespoints lc 1 title "zeruzovoru", \
     "" using 1:6 with linespoints lc 2 title "omindex", "" using 1:10 with linespoints lc 3 title "recollindex", \
     "" using 1:(\$1/\$5) with linespoints lc 1 dt 2 notitle, "" using 1:(\$1/\$9) with linespoints lc 2 dt 2 notitle, \
     "" using 1:(\$1/\$13) with linespoints lc 3 dt 2 notitle
set title "indexer peak RSS, MB"
plot "$results" using 1:(\$3/1024) with linespoints title "zeruzovoru", \
     "" using 1:(\$7/1024) with linespoints title "omindex", "" using 1:(\$11/1024) with linespoints title "recollindex"
set title "index size on disk, MB"
plot "$results" using 1:(\$4/1e6) with linespoints title "zeruzovoru", \
     "" using 1:(\$8/1e6) with linespoints title "omindex", "" using 1:(\$12/1e6) with linespoints title "recollindex"
set title "search, microseconds (1,000 queries)"
set logscale y
plot "$results" using 1:14 with linespoints title "trvidx page p50", \
     "" using 1:15 with linespoints title "trvidx page p99", \
     "" using 1:16 with linespoints title "Xapian default page p50", \
     "" using 1:17 with linespoints title "Xapian default page p99", \
     "" using 1:20 with linespoints title "200 records p50"
unset multiplot
EOF
echo "results: $results; plot: $out/growth.png"
