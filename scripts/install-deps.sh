#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need.
# Idempotent and quiet when everything is already there. Needs root (or sudo)
# only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev libxapian-dev libicu-dev libldap-dev zlib1g-dev libdeflate-dev libgmime-3.0-dev
  slapd ldap-utils openssl
  samba samba-ad-dc samba-ad-provision krb5-user ldb-tools libsasl2-modules-gssapi-mit
  poppler-utils unzip
  dpkg-dev file
  xapian-tools python3
  libsystemd-dev dbus-daemon
  tmux
  libcpp-httplib-dev nlohmann-json3-dev chromium
  libgtk-4-dev xvfb dbus-daemon xdotool
)
# Optional groups, installed only for the caller that names them.
fuzz_packages=(clang-14 libclang-rt-14-dev)   # --fuzz: fuzz/run.sh
# Extra packages a caller asks for (the demo's document collection, say).
for arg in "$@"; do
  case $arg in
    --fuzz) packages+=("${fuzz_packages[@]}") ;;
    *) packages+=("$arg") ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "install-deps: need root to install: ${missing[*]}" >&2; exit 1; }
  sudo=(sudo)
fi

echo "install-deps: installing ${missing[*]}" >&2
# slapd must not create a system database or start a service: the tests run
# their own server in a temporary folder.
echo "slapd slapd/no_configuration boolean true" | "${sudo[@]}" debconf-set-selections
export DEBIAN_FRONTEND=noninteractive
# Keep package scripts from starting services on this machine.
policy=/usr/sbin/policy-rc.d
created_policy=0
if [[ ! -e $policy ]]; then
  printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
  "${sudo[@]}" chmod +x "$policy"
  created_policy=1
fi
trap '[[ $created_policy -eq 1 ]] && "${sudo[@]}" rm -f "$policy"' EXIT
"${sudo[@]}" apt-get update -qq >/dev/null || true
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
