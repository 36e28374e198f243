#!/usr/bin/env bash
# Installs a build into a temporary prefix and uses it from there alone:
# every deliverable installed; no run-time path but relative ones and nothing
# that names the build folder; the help file and the libraries named by bare
# name found relative to the installed programs; add, index and search over
# a small collection with only the prefix's bin/ and the system's folders on
# PATH, in a scratch home.
#
#   scripts/check-install.sh [build-dir] [install-probe]
#
# The probe (testing/install) is copied into the prefix's bin/ to report the
# paths it was given.
set -euo pipefail
build=$(realpath "${1:-build}")
probe=${2:-$build/test-bin/install_probe}

work=$(mktemp -d "${TMPDIR:-/tmp}/trevalo-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
work=$(realpath "$work")
prefix=$work/prefix
fail() {
  echo "check-install: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" --strip >/dev/null
libdir=$(dirname "$(find "$prefix" -name trvcmn.so -print -quit)")
[[ $libdir == "$prefix"/lib*/trevalo ]] || fail "trvcmn.so not installed in lib/trevalo (found: $libdir)"

# Every deliverable of the build (bin/ holds nothing else but benchmarks).
for file in "$build"/bin/*; do
  name=${file##*/}
  [[ $name == *_bench ]] && continue
  if [[ $name == *.so ]]; then
    [[ -f $libdir/$name ]] || fail "$name is not installed in $libdir"
  elif [[ -f $file && -x $file ]]; then
    [[ -x $prefix/bin/$name ]] || fail "$name is not installed in $prefix/bin"
  fi
done

while IFS= read -r -d '' file; do
  head -c 4 "$file" | grep -q 'ELF' || continue
  for path in $(readelf -d "$file" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p' | tr ':' ' '); do
    [[ $path == '$ORIGIN'* ]] || fail "${file#"$prefix"/}: run-time path $path is not relative to the file"
  done
done < <(find "$prefix" -type f -print0)
if found=$(grep -rlF "$build" "$prefix"); then
  fail "installed files name the build folder: $found"
fi

# From here on only the prefix and the system.
cp "$probe" "$prefix/bin/"
home=$work/home
mkdir -p "$home" "$work/docs"
mkdir -m 700 "$work/run"
run() {
  env -i HOME="$home" PATH="$prefix/bin:/usr/bin:/bin" LC_ALL=C.UTF-8 \
    XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_RUNTIME_DIR="$work/run" TMPDIR="$work" \
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    "$@"
}

report=$(run install_probe trvfiles PTV_CMNDE) || fail "install_probe failed: $report"
expect() { grep -qxF "$1" <<<"$report" || fail "install_probe: expected \"$1\" in: $report"; }
expect "help $prefix/bin/zeruzovoru.hlp"
for help in zeruzovoru.hlp zeruzovoruDE.hlp; do
  [[ -s $prefix/bin/$help ]] || fail "the help file $help is not installed beside the programs"
done
expect "library $libdir/trvfiles.so"
expect "library $libdir/PTV_CMNDE.so"
if grep -F "$build" <<<"$report"; then fail "a library was loaded from the build folder"; fi

printf 'Apple pie with cinnamon and a crumble topping.\n' >"$work/docs/pie.txt"
printf '<html><title>Plum tart</title><body>Plums, butter, flour.</body></html>\n' >"$work/docs/tart.html"
run trevalo add "$work/docs" >/dev/null || fail "trevalo add failed"
run trevalo index >/dev/null 2>&1 || fail "trevalo index failed"
hits=$(run trevalo search cinnamon) || fail "trevalo search failed: $hits"
grep -q 'pie.txt' <<<"$hits" || fail "trevalo search cinnamon did not find pie.txt: $hits"
hits=$(run trevalo search plums) || fail "trevalo search failed: $hits"
grep -q 'Plum tart' <<<"$hits" || fail "trevalo search plums did not find the tart: $hits"
[[ -x $libdir/viewers/quikview ]] || fail "quikview is not installed in $libdir/viewers"
shown=$(run env PAGER=cat trevalo open 1 2>&1) || fail "trevalo open 1 failed: $shown"
grep -q 'Plums, butter' <<<"$shown" || fail "trevalo open 1 did not show the tart: $shown"

# The mail agent and GMime, from the prefix too.
mkdir -p "$work/Maildir/cur" "$work/Maildir/new" "$work/Maildir/tmp"
printf 'From: Alice <alice@example.org>\nSubject: Quince jam\n\nBudget for jars.\n' >"$work/Maildir/new/1.a.host"
run trevalo add --mail "$work/Maildir" >/dev/null || fail "trevalo add --mail failed"
run trevalo index >/dev/null 2>&1 || fail "trevalo index failed after adding mail"
hits=$(run trevalo search --in mail from:alice budget) || fail "trevalo search --in mail failed: $hits"
grep -q 'Quince jam' <<<"$hits" || fail "trevalo search --in mail from:alice budget did not find the mail: $hits"
shown=$(run env PAGER=cat trevalo open 1 2>&1) || fail "trevalo open 1 failed for the mail: $shown"
grep -q 'Budget for jars' <<<"$shown" || fail "trevalo open 1 did not show the mail: $shown"
if compgen -G "$work/PTV*" >/dev/null; then fail "the mail's temporary copy was left behind"; fi
echo "check-install: the tree installed in a temporary prefix works from there"
