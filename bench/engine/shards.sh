#!/usr/bin/env bash
# A search over a collection split in 4 shards, each served by xapian-tcpsrv
# on loopback, against the same collection in one local index: whether every
# query of the fixed mix (query_mix.py) shows the same first page, and how the
# page-of-10 times through trvidx compare (p50, p99, per kind of query).
#
# Run by hand: bench/engine/shards.sh [options]   (needs a built tree)
#   --count N      documents to generate (default 10000), a quarter in each
#                  shard's folder, each drawn with a seed of its own
#   --corpus DIR   a collection instead, whose top-level folders are dealt in
#                  turn to the 4 shards (it must hold folders only)
#   --model FILE   the corpus model (default OUT/corpus-model.json.gz, learnt
#                  from the kernel documentation when missing)
#   --out DIR      queries, pages, times and the summary (default ./shards-results)
#   --build DIR    the build tree (default ./build)
#
# Each shard is a local index made by zeruzovoru from its own folders, as each
# machine would index its own documents; the single index is made from the
# whole collection. Pages are compared as the client sees them: the records
# of the first page (rank, date, type, handle and texts) in order, and the
# hit counts of the ranking words, must be the same; totals must be the same
# too, except where both are 1,000 or more, where the engine reports an
# estimate, which may differ with the way the matches are split.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
count=10000 corpus= model= out=$PWD/shards-results build=$top/build
while (($#)); do
  case $1 in
    --count) count=${2-} ;;
    --corpus) corpus=${2-} ;;
    --model) model=${2-} ;;
    --out) out=${2-} ;;
    --build) build=${2-} ;;
    *) echo "shards: unknown argument $1 (see the head of $0)" >&2; exit 2 ;;
  esac
  shift 2 || { echo "shards: $1 wants a value" >&2; exit 2; }
done
[[ $count =~ ^[1-9][0-9]*$ ]] || { echo "shards: --count wants a number" >&2; exit 2; }
shards=4
build=$(cd "$build" && pwd)
bin=$build/bin
for program in zeruzovoru trvfiles.so trvreg trvidx_mix_bench; do
  [[ -e $bin/$program ]] || { echo "shards: $bin/$program not built" >&2; exit 1; }
done
"$top/scripts/install-deps.sh"
mkdir -p "$out"
out=$(cd "$out" && pwd)
model=${model:-$out/corpus-model.json.gz}

work=$(mktemp -d /tmp/trvidx_shards.XXXXXX)
servers=()
stop() {
  # Each server in its own process group, with the children it forks per
  # connection.
  for pid in "${servers[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM

if [[ ! -e $model ]]; then
  "$top/scripts/install-deps.sh" linux-doc-6.1
  python3 "$top/bench/corpus/corpus.py" learn --model "$model" >&2
fi
python3 "$here/query_mix.py" --model "$model" --count 1000 --seed 1 >"$out/queries.tsv"

if [[ -z $corpus ]]; then
  corpus=$work/corpus
  for ((k = 0; k < shards; ++k)); do
    n=$(((count + k) / shards))  # the quarters add up to count
    python3 "$top/bench/corpus/corpus.py" generate --model "$model" --count "$n" --seed $((k + 1)) \
      --jobs 2 --no-gzip "$corpus/part$k" >&2
  done
fi
corpus=$(cd "$corpus" && pwd)
if [[ -n $(find "$corpus" -mindepth 1 -maxdepth 1 ! -type d -print -quit) ]]; then
  echo "shards: $corpus holds files beside its folders; it must hold folders only" >&2
  exit 1
fi
mapfile -t folders < <(find "$corpus" -mindepth 1 -maxdepth 1 -type d | sort)
((${#folders[@]} >= shards)) || { echo "shards: $corpus has fewer than $shards folders" >&2; exit 1; }

# A configuration of its own (registry file) for each index and for the
# search over the shards.
config='HKCU\SOFTWARE\Korvane\Trevalo Search\Corvisk\1.0'
export XDG_RUNTIME_DIR=$work
configure() {  # registry index-directory [root...]
  local registry=$1 index=$2 i=0
  shift 2
  rm -f "$registry"*
  TREVALO_REGISTRY=$registry "$bin/trvreg" set "$config" IndexDirectory --sz "$index" >/dev/null
  TREVALO_REGISTRY=$registry "$bin/trvreg" set "$config" LoggingDirectory --sz "$work" >/dev/null
  (($#)) || return 0
  for value in "DLL --sz $bin/trvfiles.so" "Name --sz Documents" "Type --dword 0" "Enable --dword 1"; do
    read -r name type data <<<"$value"
    TREVALO_REGISTRY=$registry "$bin/trvreg" set "$config\\Agents\\Docs" "$name" "$type" "$data" >/dev/null
  done
  for root in "$@"; do
    TREVALO_REGISTRY=$registry "$bin/trvreg" set "$config\\Agents\\Docs\\Roots\\$i" Path --sz "$root" >/dev/null
    i=$((i + 1))
  done
}
# Indexes with the configuration in registry; prints the seconds it took.
index() {
  local start=$SECONDS
  TREVALO_REGISTRY=$1 "$bin/zeruzovoru" --quiet >"$work/log" 2>&1 || { tail -5 "$work/log" >&2; exit 1; }
  echo $((SECONDS - start))
}
documents() { xapian-delve "$1" | awk '/^number of documents/ { print $NF }'; }

configure "$work/single.reg" "$work/single" "$corpus"
single_s=$(index "$work/single.reg")
single_docs=$(documents "$work/single")
echo "single index: $single_docs documents in $single_s s" >&2
shard_docs=()
for ((k = 0; k < shards; ++k)); do
  roots=()
  for ((i = k; i < ${#folders[@]}; i += shards)); do roots+=("${folders[i]}"); done
  configure "$work/shard$k.reg" "$work/shard$k" "${roots[@]}"
  seconds=$(index "$work/shard$k.reg")
  shard_docs+=("$(documents "$work/shard$k")")
  echo "shard $k: ${shard_docs[k]} documents in $seconds s (${#roots[@]} folders)" >&2
done
sum=0
for n in "${shard_docs[@]}"; do sum=$((sum + n)); done
((sum == single_docs)) || { echo "shards: the shards hold $sum documents, the single index $single_docs" >&2; exit 1; }

# A free port for each server, found when it starts: a port taken in the
# meantime makes it exit, and another is tried.
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
accepts() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
serve() {  # index; sets port
  local pid tries
  for tries in 1 2 3 4 5; do
    port=$(free_port)
    setsid xapian-tcpsrv --quiet --interface 127.0.0.1 --port "$port" "$1" >>"$work/servers.log" 2>&1 &
    pid=$!
    servers+=("$pid")
    for ((i = 0; i < 500; ++i)); do
      accepts "$port" && return
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.01
    done
    kill -- "-$pid" 2>/dev/null || true
  done
  echo "shards: xapian-tcpsrv does not serve $1:" >&2
  tail -5 "$work/servers.log" >&2
  exit 1
}
: >"$work/shards"
for ((k = 0; k < shards; ++k)); do
  serve "$work/shard$k"
  echo "remote 127.0.0.1:$port" >>"$work/shards"
done
configure "$work/shards.reg" "$work/shards"
echo "stub file:" >&2
sed 's/^/  /' "$work/shards" >&2

# The first pages, compared.
TREVALO_REGISTRY=$work/single.reg "$bin/trvidx_mix_bench" --pages "$out/queries.tsv" >"$out/pages-single.txt"
TREVALO_REGISTRY=$work/shards.reg "$bin/trvidx_mix_bench" --pages "$out/queries.tsv" >"$out/pages-shards.txt"
python3 - "$out/queries.tsv" "$out/pages-single.txt" "$out/pages-shards.txt" <<'EOF' | tee "$out/summary.txt"
import sys

FIELDS = ["title", "subject", "author", "location", "text"]
ESTIMATED_FROM = 1000  # totals from here on are estimates


def pages(path):
    """{query line: (total, [hit lines], [word lines])}"""
    found = {}
    for line in open(path, encoding="utf-8", errors="surrogateescape"):
        line = line.rstrip("\n")
        if line.startswith("Q "):
            _, number, total = line.split(" ")
            page = found[int(number)] = (int(total), [], [])
        else:
            page[1 if line.startswith("H ") else 2].append(line[2:])
    return found


def hit_difference(a, b):
    """How two hit lines differ, shortly."""
    ha, hb = a.split("\t"), b.split("\t")
    if ha[0] != hb[0]:
        return f"single {ha[0]!r}, shards {hb[0]!r} (rank date type handle)"
    field = next(i for i in range(1, len(ha)) if ha[i] != hb[i])
    return f"{ha[0]}: {FIELDS[field - 1]} single {ha[field][:60]!r}, shards {hb[field][:60]!r}"


queries = [line.rstrip("\n").replace("\t", " ") for line in open(sys.argv[1])]
single, shards = pages(sys.argv[2]), pages(sys.argv[3])
same = estimates = 0
differences = []
for number, query in enumerate(queries, 1):
    (ts, hs, ws), (tr, hr, wr) = single[number], shards[number]
    why = []
    if hs != hr:
        if len(hs) != len(hr):
            why.append(f"{len(hs)} hits on the single index's page, {len(hr)} on the shards'")
        else:
            i = next(i for i in range(len(hs)) if hs[i] != hr[i])
            why.append(f"hit {i + 1}: {hit_difference(hs[i], hr[i])}")
    if ws != wr:
        why.append(f"hit words: single {ws}, shards {wr}")
    if ts != tr:
        if min(ts, tr) >= ESTIMATED_FROM:
            estimates += 1
        else:
            why.append(f"total: single {ts}, shards {tr}")
    if why:
        differences.append(f"  query {number} ({query}): " + "; ".join(why))
    else:
        same += 1
print(f"first pages: {same} of {len(queries)} the same (records, order, hit words and totals,"
      f" {estimates} of them with estimated totals of {ESTIMATED_FROM} or more that differ)")
if differences:
    print(f"{len(differences)} differ; the first ones:")
    print("\n".join(differences[:10]))
EOF

# The page-of-10 times, one index after the other, each after a warming pass.
TREVALO_REGISTRY=$work/single.reg "$bin/trvidx_mix_bench" "$work/single" "$out/queries.tsv" >"$out/times-single.txt"
TREVALO_REGISTRY=$work/shards.reg "$bin/trvidx_mix_bench" "$work/shards" "$out/queries.tsv" >"$out/times-shards.txt"
{
  echo
  echo "page of 10 through trvidx, microseconds: single index, $shards shards on loopback, ratio"
  echo "(xapian50: the same ratio for plain Xapian's default on the same indexes)"
  awk 'NR == FNR { if (FNR > 1) { s50[$1] = $3; s99[$1] = $4; x50[$1] = $5 } next }
       FNR == 1 { printf "%-10s %6s %9s %9s %6s %9s %9s %6s %9s\n", "kind", "count", "single50", "shards50",
                         "ratio", "single99", "shards99", "ratio", "xapian50" }
       FNR > 1 && ($1 in s50) {
         if ($1 == "fetch200") {
           printf "%-10s %6s %9s %9s %6.2f  (all 200 records of a started search, p50)\n", $1, $2, s50[$1], $3, $3 / s50[$1]
           next
         }
         printf "%-10s %6s %9s %9s %6.2f %9s %9s %6.2f %9.2f\n", $1, $2, s50[$1], $3, $3 / s50[$1],
                s99[$1], $4, $4 / s99[$1], $5 / x50[$1] }' "$out/times-single.txt" "$out/times-shards.txt"
} | tee -a "$out/summary.txt"
echo "results: $out (summary.txt, pages-*.txt, times-*.txt)"
