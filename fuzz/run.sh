#!/usr/bin/env bash
# Builds the fuzzers with clang into build-fuzz/ and runs each one for a
# bounded time: fuzz/run.sh [seconds-per-target] [target...]
#
# Every target runs on its own, one after the other (libFuzzer's fork mode
# with one worker, so that a crash or hang is saved and the run goes on).
# Corpora grow in build-fuzz/corpus/<target>, findings land in
# build-fuzz/crashes/<target>, logs in build-fuzz/logs; the summary counts
# the findings of this run. Reproduce a finding:
#   build-fuzz/bin/fuzz_<target> build-fuzz/crashes/<target>/<file>
# FUZZ_OPTIONS adds libFuzzer options to every run, after a target's own
# (say -max_len=64, which also cuts the longer seeds); JOBS limits the
# build's parallel jobs. Exit status 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
[[ $seconds =~ ^[0-9]+$ && $seconds -gt 0 ]] || { echo "usage: fuzz/run.sh [seconds-per-target] [target...]" >&2; exit 64; }

# name|dictionary|libFuzzer options of this target
targets=(
  "html|html.dict"
  "markdown|text.dict"
  "rst|text.dict"
  "office_xml|html.dict"
  "binary|"
  "query_text|query.dict|-max_len=65536"   # the engine's longest query text
  "ranking_text|query.dict"
  "request|request.dict"
  "record|"
  "object_string|"
  "parse_query|query.dict"
  "mail_message|"
  "mbox|"
)
if [[ $# -gt 0 ]]; then
  wanted=" $* "
  chosen=()
  for t in "${targets[@]}"; do [[ $wanted == *" ${t%%|*} "* ]] && chosen+=("$t"); done
  [[ ${#chosen[@]} -eq $# ]] || { echo "fuzz/run.sh: unknown target among: $*" >&2; exit 64; }
  targets=("${chosen[@]}")
fi

scripts/install-deps.sh --fuzz
out=$PWD/build-fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
echo "== build ($out)" >&2
mkdir -p "$out"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$out" -G Ninja -DTREVALO_FUZZ=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >"$out/configure.log" 2>&1 ||
  { cat "$out/configure.log" >&2; exit 1; }
ninja -C "$out" -j "${JOBS:-$(nproc)}" fuzzers >/dev/null || ninja -C "$out" -j 1 fuzzers

# The fuzzers load trvcmn, which reads the configuration store and may
# write a log: everything goes to a scratch home, never the user's own.
source scripts/scratch-home.sh fuzz

# --- seeds ---------------------------------------------------------------
seeds=fuzz/seeds
max_doc=32k   # larger documents only slow the fuzzer down

# add_output <target> <command...>: what the command prints, as one seed
# named by its content; nothing when it prints nothing.
add_output() {
  local target=$1 tmp=$out/corpus/.new
  shift
  "$@" >"$tmp" 2>/dev/null || true
  if [[ -s $tmp ]]; then
    mv "$tmp" "$out/corpus/$target/seed-$(sha1sum "$tmp" | cut -c1-16)"
  else
    rm -f "$tmp"
  fi
}

# add_repeat <target> <count> <text> [tail]: text count times, then tail.
add_repeat() {
  add_output "$1" awk -v n="$2" -v s="$3" -v t="${4:-}" \
    'BEGIN { for (i = 0; i < n; i++) printf "%s", s; printf "%s", t }'
}

# add_lines <target> <file> [hex]: one seed per line.
add_lines() {
  local target=$1 file=$2 hex=${3:-} line
  [[ -f $file ]] || return 0
  while IFS= read -r line || [[ -n $line ]]; do
    if [[ $hex == hex ]]; then
      add_output "$target" printf "$(sed 's/../\\x&/g' <<<"$line")"
    else
      add_output "$target" printf '%s' "$line"
    fi
  done <"$file"
}

# real_documents <pattern...>: up to 40 small documents on this machine,
# Debian's documentation (the kernel's too when linux-doc is installed).
real_documents() {
  local args=() p
  for p in "$@"; do args+=(-o -name "$p"); done
  find /usr/share/doc -type f -size -"$max_doc" \( "${args[@]:1}" \) 2>/dev/null |
    sort | shuf -n 40 --random-source=<(yes)
}

for t in "${targets[@]}"; do
  name=${t%%|*}
  mkdir -p "$out/corpus/$name" "$out/crashes/$name" "$out/logs"
  if [[ -d $seeds/$name ]]; then
    for f in "$seeds/$name"/*; do add_output "$name" cat "$f"; done
  fi
  add_lines "$name" "$seeds/$name.txt"
  add_lines "$name" "$seeds/$name.hex" hex
  case $name in
    html)
      # Bare headings: each one once searched the rest of the document.
      add_repeat html 30 '<h1>'
      add_repeat html 2000 '<h1>'
      while IFS= read -r f; do add_output html zcat -f "$f"; done < <(real_documents '*.html' '*.htm' '*.html.gz')
      ;;
    query_text)
      # Nesting deeper than the parser takes, and a long run of negations.
      add_repeat query_text 4000 '(' a
      add_repeat query_text 20000 '!' a
      ;;
    markdown) while IFS= read -r f; do add_output markdown zcat -f "$f"; done < <(real_documents '*.md' '*.md.gz' '*.markdown') ;;
    rst) while IFS= read -r f; do add_output rst zcat -f "$f"; done < <(real_documents '*.rst' '*.rst.gz' '*.txt.gz') ;;
    office_xml)
      # The XML parts of office documents, and a few XML files.
      while IFS= read -r f; do
        for part in word/document.xml docProps/core.xml content.xml meta.xml; do
          add_output office_xml unzip -p -- "$f" "$part"
        done
      done < <(find /usr/share -type f \( -name '*.docx' -o -name '*.odt' -o -name '*.ods' -o -name '*.xlsx' \) 2>/dev/null | sort | head -n 10)
      while IFS= read -r f; do add_output office_xml cat "$f"; done < <(find /usr/share/mime /usr/share/xml -type f -name '*.xml' -size -"$max_doc" 2>/dev/null | sort | head -n 20)
      ;;
    binary)
      # Text, compressed and executable bytes, a window's worth each.
      while IFS= read -r f; do add_output binary head -c 16384 "$f"; done < <(
        real_documents copyright '*.gz' | head -n 10; find /usr/bin -maxdepth 1 -type f | sort | head -n 5)
      ;;
  esac
done

# --- runs ----------------------------------------------------------------
declare -A summary
found=0
for t in "${targets[@]}"; do
  IFS='|' read -r name dict own <<<"$t"
  options=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -timeout=10
           -rss_limit_mb=2048 -max_total_time="$seconds" -artifact_prefix="$out/crashes/$name/")
  [[ -n $dict ]] && options+=(-dict="fuzz/dicts/$dict")
  read -r -a more <<<"${own:-}" && options+=("${more[@]}")
  read -r -a more <<<"${FUZZ_OPTIONS:-}" && options+=("${more[@]}")
  echo "== $name (${seconds}s)" >&2
  log=$out/logs/$name.log
  touch "$out/crashes/.start"
  "$out/bin/fuzz_$name" "${options[@]}" "$out/corpus/$name" >"$log" 2>&1 || true
  # Fork mode's status lines: "#<execs>: cov: N ft: N corp: N exec/s N oom/timeout/crash: a/b/c time: Ns ..."
  last=$(grep -E '^#[0-9]+: cov:' "$log" | tail -n 1 || true)
  artifacts=$(find "$out/crashes/$name" -type f -newer "$out/crashes/.start" | wc -l)
  [[ $artifacts -gt 0 ]] && found=1
  summary[$name]=$(awk -v a="$artifacts" '{
      sub(/^#/, "", $1); sub(/:$/, "", $1)
      printf "%-10s %-6s %-7s %-7s %-8s %-6s %-9s %s", $1, $3, $5, $7, $9, $13, $11, a
    }' <<<"${last:-#0: cov: - ft: - corp: - exec/s - oom/timeout/crash: -/-/- time: -}")
done

printf '\n%-14s %-10s %-6s %-7s %-7s %-8s %-6s %-9s %s\n' \
  target execs cov ft corpus exec/s time o/t/c findings
for t in "${targets[@]}"; do
  name=${t%%|*}
  printf '%-14s %s\n' "$name" "${summary[$name]}"
done
exit $found
