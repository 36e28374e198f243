#!/usr/bin/env bash
# Starts and stops a throw-away slapd laid out like an Active Directory forest.
#
#   test-directory.sh start [--rootdse-writable] [--allowed-child-classes a,b,...]
#                           [--dns-host-name NAME]
#       Creates a folder /tmp/trvd.XXXXXX with a private certificate
#       authority and a certificate for 127.0.0.1, loads the forest, starts
#       slapd on ldap://127.0.0.1:<free port>/ (StartTLS) and on the
#       folder's ldapi socket, and prints shell lines to eval:
#         export TEST_DIRECTORY=<folder>   (give this to "stop")
#         export LDAPURI=ldapi://...       (what OpenLDAP clients use)
#         export TEST_DIRECTORY_TCP_URI=ldap://127.0.0.1:<port>/
#         export TEST_DIRECTORY_SERVER=<server name of the schema master>
#         export TREVALO_LDAP_CREDENTIALS=<folder>/ldap-credentials
#         export LDAPTLS_CACERT=<folder>/tls/ca.pem
#       The user who runs it is mapped to CN=Administrator,CN=Users,
#       DC=example,DC=test through SASL EXTERNAL on the socket; over TCP the
#       same DN binds with the instance's random password, which the
#       credentials file holds (for the host 127.0.0.1). Nobody else may
#       write. The schema master's dNSHostName is 127.0.0.1:<port> unless
#       --dns-host-name says otherwise. --rootdse-writable redirects modifications of the root
#       DSE (schemaUpdateNow) to an entry of its own; without it they are
#       refused as by a plain slapd (unwilling to perform).
#   test-directory.sh stop <folder>
#       Stops that instance by its own process id and removes the folder.
#
# Exit status: 0 on success, 1 on failure (the reason on standard error).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
slapd=${SLAPD:-/usr/sbin/slapd}
slapadd=${SLAPADD:-/usr/sbin/slapadd}

die() { echo "test-directory: $*" >&2; exit 1; }

# A certificate authority of the instance's own and a server certificate
# from it for 127.0.0.1 and localhost; clients trust it only when told to.
make_certificates() {
  local tls=$1/tls
  mkdir "$tls"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj "/CN=Trevalo test directory CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" -keyout "$tls/ca.key" -out "$tls/ca.pem" 2>"$tls/openssl.log" &&
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=127.0.0.1" \
    -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
    -addext "basicConstraints=CA:FALSE" -addext "extendedKeyUsage=serverAuth" \
    -keyout "$tls/server.key" -out "$tls/server.pem" 2>>"$tls/openssl.log" ||
    die "making the test certificates failed: $(cat "$tls/openssl.log")"
}

urlencode() {
  local s=$1 out="" c i
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    case $c in
      [A-Za-z0-9._~-]) out+=$c ;;
      *) out+=$(printf '%%%02X' "'$c") ;;
    esac
  done
  printf '%s' "$out"
}

# Alive and not merely waiting to be reaped by whoever adopted it.
running() {
  local state
  state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
  [[ -n $state && $state != Z ]]
}

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

start() {
  local writable=0 classes="attributeSchema,classSchema,container" host=""
  while [[ $# -gt 0 ]]; do
    case $1 in
      --rootdse-writable) writable=1 ;;
      --allowed-child-classes) [[ $# -ge 2 ]] || die "--allowed-child-classes needs a value"; classes=$2; shift ;;
      --dns-host-name) [[ $# -ge 2 ]] || die "--dns-host-name needs a value"; host=$2; shift ;;
      *) die "unknown option: $1" ;;
    esac
    shift
  done
  [[ -x $slapd ]] || die "$slapd not found (install the slapd package)"
  command -v openssl >/dev/null || die "openssl not found (install the openssl package)"

  # The socket path must stay well below the 107 bytes slapd can handle.
  local dir
  dir=$(mktemp -d /tmp/trvd.XXXXXX) || die "cannot create a folder in /tmp"
  trap 'rm -rf "$dir"' EXIT
  local socket="$dir/ldapi"
  local server
  server=$(urlencode "$socket")
  make_certificates "$dir"
  local password
  password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  (umask 077 && printf '%s\n' "CN=Administrator,CN=Users,DC=example,DC=test" "$password" "host 127.0.0.1" \
    >"$dir/ldap-credentials")

  local allowed="" c
  IFS=, read -ra list <<<"$classes"
  for c in "${list[@]}"; do
    [[ -n $c ]] && allowed+="allowedChildClassesEffective: $c"$'\n'
  done

  local rwm_module="" rwm_frontend=""
  if [[ $writable -eq 1 ]]; then
    rwm_module="moduleload rwm"
    rwm_frontend=$(printf '%s\n' 'overlay rwm' 'rwm-rewriteEngine on' 'rwm-rewriteContext modifyDN' \
      'rwm-rewriteRule "^$" "CN=RootDSE Updates,CN=Configuration,DC=example,DC=test" ":"')
  fi

  local conf="$dir/slapd.conf"
  (umask 077 && awk -v schema="$here/trevalo-ad.schema" -v dir="$dir" -v uid="$(id -u)" -v gid="$(id -g)" \
      -v rootpw="$password" -v rwm_module="$rwm_module" -v rwm_frontend="$rwm_frontend" '
    { gsub(/@SCHEMA@/, schema); gsub(/@DIR@/, dir); gsub(/@UID@/, uid); gsub(/@GID@/, gid)
      gsub(/@ROOTPW@/, rootpw)
      if ($0 == "@RWM_MODULE@") { print rwm_module; next }
      if ($0 == "@RWM_FRONTEND@") { print rwm_frontend; next }
      print }' "$here/slapd.conf.in" >"$conf")
  cp "$here/rootdse.ldif" "$dir/rootdse.ldif"

  local attempt port pid
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + RANDOM % 40000))
    port_in_use "$port" && continue
    # The schema master's name carries the port, so the forest is loaded anew
    # for each port tried.
    awk -v host="${host:-127.0.0.1:$port}" -v allowed="$allowed" '
      { gsub(/@DNS_HOST_NAME@/, host)
        if ($0 == "@ALLOWED_CHILD_CLASSES@") { printf "%s", allowed; next }
        print }' "$here/forest.ldif.in" >"$dir/forest.ldif"
    rm -rf "$dir/data"
    mkdir "$dir/data"
    "$slapadd" -q -f "$conf" -l "$dir/forest.ldif" >"$dir/slapadd.log" 2>&1 ||
      die "loading the forest failed: $(cat "$dir/slapadd.log")"
    # -d none keeps slapd in the foreground with fatal errors shown in its log.
    setsid "$slapd" -f "$conf" -h "ldap://127.0.0.1:$port/ ldapi://$server/" -d none \
      </dev/null >"$dir/slapd.log" 2>&1 &
    pid=$!
    echo "$pid" >"$dir/slapd.ownpid"
    local i
    for ((i = 0; i < 200; i++)); do
      if ! kill -0 "$pid" 2>/dev/null; then break; fi
      if [[ -S $socket ]] && port_in_use "$port"; then
        echo "export TEST_DIRECTORY=$dir"
        echo "export LDAPURI=ldapi://$server/"
        echo "export TEST_DIRECTORY_TCP_URI=ldap://127.0.0.1:$port/"
        echo "export TEST_DIRECTORY_SERVER=${host:-127.0.0.1:$port}"
        echo "export TREVALO_LDAP_CREDENTIALS=$dir/ldap-credentials"
        echo "export LDAPTLS_CACERT=$dir/tls/ca.pem"
        trap - EXIT
        return 0
      fi
      sleep 0.02
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    rm -f "$socket"
  done
  local log
  log=$(cat "$dir/slapd.log" 2>/dev/null || true)
  rm -rf "$dir"
  die "slapd did not start: $log"
}

stop() {
  [[ $# -eq 1 ]] || die "usage: test-directory.sh stop <folder>"
  local dir=$1
  [[ $dir == /tmp/trvd.* && -f $dir/slapd.ownpid ]] || die "$dir is not a test directory"
  local pid
  pid=$(<"$dir/slapd.ownpid")
  [[ $pid =~ ^[0-9]+$ ]] || die "bad process id in $dir/slapd.ownpid"
  # Only our own slapd: the process must still run our configuration.
  if kill -0 "$pid" 2>/dev/null && grep -qF -- "$dir/slapd.conf" "/proc/$pid/cmdline" 2>/dev/null; then
    kill "$pid"
    local i
    for ((i = 0; i < 500; i++)); do
      running "$pid" || break
      sleep 0.01
    done
    running "$pid" && kill -9 "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}

case ${1:-} in
  start) shift; start "$@" ;;
  stop) shift; stop "$@" ;;
  *) echo "usage: test-directory.sh start [options] | stop <folder>" >&2; exit 2 ;;
esac
