#!/usr/bin/env bash
# A throw-away Samba Active Directory domain controller for the domain
# trevalo.test, on one loopback address of its own. Needs root (samba runs
# as root; the host name is resolved in a private mount namespace).
#
#   test-samba.sh provision <folder> <address>
#       Provisions the domain into <folder>/dc (the folder must exist, without
#       a dc in it), with a certificate authority of its own in <folder>/tls, and
#       keeps a copy of the fresh domain in <folder>/pristine. Writes beside
#       them: hosts (this machine's hosts file plus dc1.trevalo.test at
#       <address>), krb5.conf, ldap-credentials (the Administrator's DN and
#       password, "host dc1.trevalo.test"; mode 0600) and password (the
#       password alone, for ldapsearch -y and kinit). Prints shell lines:
#         export TEST_SAMBA=<folder>
#         export TEST_SAMBA_HOST=dc1.trevalo.test
#         export LDAPURI=ldap://dc1.trevalo.test/
#         export TREVALO_LDAP_CREDENTIALS=<folder>/ldap-credentials
#         export LDAPTLS_CACERT=<folder>/tls/ca.pem
#         export KRB5_CONFIG=<folder>/krb5.conf
#         export KRB5CCNAME=FILE:<folder>/ccache   (kinit's ticket cache)
#   test-samba.sh reset <folder>
#       Puts the fresh domain back (the server must be stopped).
#   test-samba.sh run <folder>
#       Runs the server in the foreground, in one process, until its
#       standard input ends. Run it where <folder>/hosts is /etc/hosts.
#   test-samba.sh shell [command...]
#       For people: provisions a domain in a new folder, starts it, and runs
#       the command (default: $SHELL) in a private mount namespace where the
#       domain controller's name resolves, with the lines above exported.
#       Stops the server and removes the folder when the command ends.
#
# Nothing outside the folder is written: logs, pid files and sockets stay in
# it, and no service of the machine is touched.
#
# Exit status: 0 on success, 1 on failure (the reason on standard error).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly realm=TREVALO.TEST domain=TREVALO host=dc1 dns_domain=trevalo.test
readonly fqdn=$host.$dns_domain

die() { echo "test-samba: $*" >&2; exit 1; }

# Where the server keeps what a machine-wide install keeps in /run and
# /var/log; given when provisioning, so they are in the domain's smb.conf.
folder_options() {
  local dc=$1/dc
  printf '%s\n' "--option=log file=$dc/log/%m" "--option=pid directory=$dc/run" \
    "--option=ncalrpc dir=$dc/run/ncalrpc" "--option=winbindd socket directory=$dc/run/winbindd" \
    "--option=ntp signd socket directory=$dc/run/ntp_signd" "--option=usershare path=$dc/usershares" \
    "--option=ldb:nosync=true"
}

make_certificates() {
  local tls=$1/tls
  mkdir -m 700 "$tls"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj "/CN=Trevalo test domain CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" -keyout "$tls/ca.key" -out "$tls/ca.pem" 2>"$tls/openssl.log" &&
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=$fqdn" \
    -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -addext "subjectAltName=DNS:$fqdn" \
    -addext "basicConstraints=CA:FALSE" -addext "extendedKeyUsage=serverAuth" \
    -keyout "$tls/server.key" -out "$tls/server.pem" 2>>"$tls/openssl.log" ||
    die "making the test certificates failed: $(cat "$tls/openssl.log")"
  chmod 600 "$tls/server.key" "$tls/ca.key"
}

exports() {
  local folder=$1
  echo "export TEST_SAMBA=$folder"
  echo "export TEST_SAMBA_HOST=$fqdn"
  echo "export LDAPURI=ldap://$fqdn/"
  echo "export TREVALO_LDAP_CREDENTIALS=$folder/ldap-credentials"
  echo "export LDAPTLS_CACERT=$folder/tls/ca.pem"
  echo "export KRB5_CONFIG=$folder/krb5.conf"
  echo "export KRB5CCNAME=FILE:$folder/ccache"
}

provision() {
  [[ $# -eq 2 ]] || die "usage: test-samba.sh provision <folder> <address>"
  local folder=$1 address=$2
  [[ -d $folder && ! -e $folder/dc ]] || die "$folder is no folder, or holds a domain already"
  [[ $address =~ ^127\.[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "$address is not a loopback address"
  command -v samba-tool >/dev/null || die "samba-tool not found (install samba, samba-ad-dc, samba-ad-provision)"
  command -v openssl >/dev/null || die "openssl not found (install the openssl package)"
  [[ $(id -u) -eq 0 ]] || die "a domain controller needs root"

  local password
  password="Tv1-$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')"
  mkdir -p "$folder/dc/log" "$folder/dc/run" "$folder/dc/usershares"
  local options
  mapfile -t options < <(folder_options "$folder")
  # The domain's own smb.conf and databases only: --targetdir keeps the
  # machine's /etc/samba and /var/lib/samba out of it.
  samba-tool domain provision --targetdir="$folder/dc" --realm=$realm --domain=$domain --server-role=dc \
    --dns-backend=NONE --host-name=$host --host-ip="$address" --adminpass="$password" \
    "--option=interfaces=$address/8" "--option=bind interfaces only=yes" "${options[@]}" \
    >"$folder/provision.log" 2>&1 || die "provisioning failed: $(tail -20 "$folder/provision.log")"
  # The service names Kerberos clients ask for (ldap/dc1.trevalo.test ...),
  # which a full server would add at its first start.
  samba_spnupdate -s "$folder/dc/etc/smb.conf" >>"$folder/provision.log" 2>&1 ||
    die "adding the service principal names failed: $(tail -20 "$folder/provision.log")"
  make_certificates "$folder"

  { cat /etc/hosts; echo "$address $fqdn $host"; } >"$folder/hosts"
  cat >"$folder/krb5.conf" <<EOF
[libdefaults]
	default_realm = $realm
	dns_lookup_realm = false
	dns_lookup_kdc = false
	rdns = false
	dns_canonicalize_hostname = false
[realms]
	$realm = {
		kdc = $address
	}
[domain_realm]
	.$dns_domain = $realm
	$dns_domain = $realm
EOF
  (umask 077 && printf '%s\n' "CN=Administrator,CN=Users,DC=trevalo,DC=test" "$password" "host $fqdn" \
    >"$folder/ldap-credentials" && printf '%s' "$password" >"$folder/password")
  cp -a "$folder/dc" "$folder/pristine"
  exports "$folder"
}

reset() {
  [[ $# -eq 1 && -d $1/pristine ]] || die "usage: test-samba.sh reset <provisioned folder>"
  rm -rf "$1/dc"
  cp -a "$1/pristine" "$1/dc"
}

run() {
  [[ $# -eq 1 && -f $1/dc/etc/smb.conf ]] || die "usage: test-samba.sh run <provisioned folder>"
  local folder=$1 tls=$1/tls
  # -i: foreground, log to standard output, end when standard input ends;
  # one process (-M single), so that stopping it stops everything.
  exec samba -i -M single -s "$folder/dc/etc/smb.conf" \
    "--option=server services=ldap kdc" "--option=dsdb:schema update allowed=true" \
    "--option=tls enabled=yes" "--option=tls keyfile=$tls/server.key" "--option=tls certfile=$tls/server.pem" \
    "--option=tls cafile=$tls/ca.pem"
}

# A loopback address no other server uses: 127.a.b.c outside 127.0.x.x.
free_address() {
  local i address
  for ((i = 0; i < 20; i++)); do
    address=127.$((1 + RANDOM % 250)).$((RANDOM % 256)).$((1 + RANDOM % 250))
    (exec 3<>"/dev/tcp/$address/389") 2>/dev/null && continue
    echo "$address"
    return 0
  done
  die "no free loopback address found"
}

shell() {
  [[ $(id -u) -eq 0 ]] || die "a domain controller needs root"
  local address
  # Global: the trap runs after this function has returned.
  folder=$(mktemp -d /tmp/trvs.XXXXXX) || die "cannot create a folder in /tmp"
  trap 'rm -rf "$folder"' EXIT
  address=$(free_address)
  echo "test-samba: provisioning $fqdn at $address in $folder ..." >&2
  provision "$folder" "$address" >"$folder/exports"
  [[ $# -gt 0 ]] || set -- "${SHELL:-/bin/bash}"
  unshare -m -- bash -c '
    set -e
    folder=$1; shift
    mount --make-rprivate /
    mount --bind "$folder/hosts" /etc/hosts
    source "$folder/exports"
    # The server lives as long as this pipe: it ends with this shell.
    exec 9> >("$0" run "$folder" >"$folder/dc/log/samba.out" 2>&1)
    server=$!
    for ((i = 0; i < 600; i++)); do
      (exec 3<>"/dev/tcp/'"$fqdn"'/389") 2>/dev/null && break
      sleep 0.2
    done
    echo "test-samba: $TEST_SAMBA_HOST is up; Administrator'\''s password in $folder/password" >&2
    "$@" || status=$?
    exec 9>&-
    while kill -0 "$server" 2>/dev/null; do sleep 0.2; done
    exit ${status:-0}
  ' "$here/test-samba.sh" "$folder" "$@"
}

case ${1:-} in
  provision) shift; provision "$@" ;;
  reset) shift; reset "$@" ;;
  run) shift; run "$@" ;;
  shell) shift; shell "$@" ;;
  *) echo "usage: test-samba.sh provision <folder> <address> | reset <folder> | run <folder> | shell [command...]" >&2
     exit 2 ;;
esac
