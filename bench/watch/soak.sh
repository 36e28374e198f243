#!/usr/bin/env bash
# Soak run of the watching indexer: thousands of cycles that create, change and delete
# files and folders below a watched root (which also holds the index and the log), with a
# pause now and then so that runs happen. Prints the zeruzovoru process's resident memory,
# open descriptors and inotify watches after the first run and after each quarter of the
# cycles, then stops it with SIGTERM. Run by hand, never by the test suite:
#   bench/watch/soak.sh [cycles] [work-folder]   (default: 3000 cycles, a new temporary folder)
# Needs a configured build/ (scripts/build.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
cycles=${1:-3000}
work=$(realpath -m "${2:-$(mktemp -d "${TMPDIR:-/tmp}/trevalo-soak-XXXXXX")}")
ninja -C build -j2 zeruzovoru trvreg trvfiles >/dev/null

docs=$work/docs
mkdir -p "$docs" "$work/run" "$work/tmp" "$work/config" "$work/data"
export TREVALO_REGISTRY=$work/registry.db XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
unset TREVALO_REGISTRY_HOSTS TREVALO_RUNTIME_DIR
config='HKCU\SOFTWARE\Korvane\Trevalo Search\Corvisk\1.0'
agent="$config\\Agents\\Files"
reg() { build/bin/trvreg set "$@" >/dev/null; }
reg "$config" IndexDirectory --sz "$docs/index"
reg "$config" LoggingDirectory --sz "$docs/"
reg "$agent" DLL --sz "$PWD/build/bin/trvfiles.so"
reg "$agent" Type --dword 0
reg "$agent" Enable --dword 1
reg "$agent" Name --sz Documents
reg "$agent\\Roots\\0" Path --sz "$docs"
reg "$agent" NextRoot --dword 1

for i in $(seq 0 199); do
  mkdir -p "$docs/base$((i % 20))"
  printf 'Document %d\nbase words %d\n' "$i" "$i" >"$docs/base$((i % 20))/doc$i.txt"
done

build/bin/zeruzovoru --watch --quiet >"$work/stdout" 2>"$work/stderr" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

runs() { grep -c '^zeruzovoru: ' "$work/stdout" || true; }
# Until a run has ended and none followed for 3 s.
settle() {
  local before
  until [[ $(runs) -ge 1 ]]; do sleep 0.2; done
  while :; do
    before=$(runs)
    sleep 3
    [[ $(runs) == "$before" ]] && return
  done
}
measure() {
  local rss fds watches
  rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
  fds=$(find "/proc/$pid/fd" -mindepth 1 | wc -l)
  watches=$(cat /proc/"$pid"/fdinfo/* 2>/dev/null | grep -c '^inotify wd:' || true)
  printf '%-12s %8d kB resident  %4d descriptors  %5d watches  %5d runs\n' "$1" "$rss" "$fds" "$watches" "$(runs)"
}
cycle() {
  local i=$1
  mkdir -p "$docs/c$i/sub/deeper"
  printf 'Cycle %d\nwords of cycle %d\n' "$i" "$i" >"$docs/c$i/sub/f.txt"
  printf 'deeper %d\n' "$i" >"$docs/c$i/sub/deeper/g.txt"
  printf 'changed in cycle %d\n' "$i" >>"$docs/base$((i % 20))/doc$((i % 200)).txt"
  mv "$docs/c$i/sub/deeper" "$docs/c$i/moved"
  rm -rf "$docs/c$((i - 25))"
}

settle
measure start
for ((i = 1; i <= cycles; i++)); do
  cycle "$i"
  if ((i % 100 == 0)); then sleep 0.7; fi   # quiet long enough for a run
  if ((i % (cycles / 4) == 0 && i < cycles)); then settle; measure "$i cycles"; fi
done
settle
measure "$cycles cycles"
started=$(date +%s%N)
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
trap - EXIT
printf 'SIGTERM: exit status %d after %d ms; %d lines on standard error; work folder %s\n' \
  "$status" $((($(date +%s%N) - started) / 1000000)) "$(wc -l <"$work/stderr")" "$work"
