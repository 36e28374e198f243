// Connections to directory servers: one per server and identity, shared by
// the objects bound there, with the attribute types of the server's
// subschema.
#include <fcntl.h>
#include <ldap_schema.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>

#include "adsi_internal.h"
#include "platform/ldap_user.h"
#include "platform/error_codes.h"

namespace platform::adsi {
namespace {

constexpr int kNetworkTimeoutSeconds = 15;

std::mutex g_cache_mu;
std::map<std::string, std::weak_ptr<Connection>>& Cache() {
  static auto* cache = new std::map<std::string, std::weak_ptr<Connection>>;
  return *cache;
}

std::string CredentialsPath() {
  if (const char* file = std::getenv("TREVALO_LDAP_CREDENTIALS"); file != nullptr && *file != '\0') return file;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0')
    return std::string(config) + "/trevalo/ldap-credentials";
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
    return std::string(home) + "/.config/trevalo/ldap-credentials";
  return "";
}

// What the credentials file holds. The password is wiped when it goes.
struct Credentials {
  std::string user;
  std::string password;
  std::vector<std::string> hosts;  // folded; further hosts the password may go to
  Credentials() = default;
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;
  ~Credentials() { std::fill(password.begin(), password.end(), '\0'); }
};

// Splits the file into its lines, without their "\r\n" or "\n".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    at = end + 1;
  }
  return lines;
}

// The DN on the first line, the password on the second, then optional lines
// "host NAME" (blank lines allowed). S_FALSE when there is no file;
// E_ACCESSDENIED when others could read it or it is not the user's;
// E_INVALIDARG when a line is neither.
HRESULT ReadCredentials(Credentials* out) {
  std::string path = CredentialsPath();
  if (path.empty()) return S_FALSE;
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? S_FALSE : E_ACCESSDENIED;
  struct stat st;
  std::string text;
  bool safe = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
  if (safe) {
    char buffer[1024];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536) text.append(buffer, static_cast<size_t>(n));
    std::fill(std::begin(buffer), std::end(buffer), '\0');
  }
  close(fd);
  if (!safe) return E_ACCESSDENIED;
  std::vector<std::string> lines = Lines(text);
  std::fill(text.begin(), text.end(), '\0');
  HRESULT hr = lines.size() >= 2 ? S_OK : E_INVALIDARG;
  if (SUCCEEDED(hr)) {
    out->user = lines[0];
    out->password = lines[1];
  }
  constexpr std::string_view kHost = "host ";
  for (size_t i = 2; SUCCEEDED(hr) && i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.empty()) continue;
    std::string_view name = line.substr(std::min(line.size(), kHost.size()));
    bool bracketed = name.size() > 2 && name.front() == '[' && name.back() == ']';
    bool has_port = bracketed ? false : name.find(':') != std::string_view::npos;
    if (line.substr(0, kHost.size()) != kHost || has_port || !ValidServer(name)) {
      hr = E_INVALIDARG;
    } else {
      // As a URI's host comes out of parsing it: an IPv6 address without brackets.
      out->hosts.push_back(Fold(bracketed ? name.substr(1, name.size() - 2) : name));
    }
  }
  for (std::string& line : lines) std::fill(line.begin(), line.end(), '\0');
  return hr;
}

// The client configuration's URIs: LDAPURI as it is now (the library reads
// the environment only once per process), else ldap.conf.
std::vector<std::string> ConfiguredUris() {
  std::string list;
  char* configured = nullptr;
  if (const char* env = std::getenv("LDAPURI"); env != nullptr && *env != '\0') {
    list = env;
  } else if (ldap_get_option(nullptr, LDAP_OPT_URI, &configured) == LDAP_OPT_SUCCESS && configured != nullptr) {
    list = configured;
    ldap_memfree(configured);
  }
  std::vector<std::string> uris;
  size_t at = 0;
  while ((at = list.find_first_not_of(" ,", at)) != std::string::npos) {
    size_t end = list.find_first_of(" ,", at);
    uris.push_back(list.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end;
  }
  return uris;
}

struct UriParts {
  std::string scheme;  // folded
  std::string host;    // folded; "" for a socket
};

UriParts PartsOf(const std::string& uri) {
  UriParts parts;
  LDAPURLDesc* url = nullptr;
  if (ldap_url_parse(uri.c_str(), &url) != LDAP_URL_SUCCESS) return parts;
  parts.scheme = Fold(url->lud_scheme != nullptr ? url->lud_scheme : "ldap");
  if (parts.scheme != "ldapi" && url->lud_host != nullptr) parts.host = Fold(url->lud_host);
  ldap_free_urldesc(url);
  return parts;
}

// Whether a password may go to host: one the administrator configured, as a
// URI of the client configuration or in the credentials file.
bool ConfiguredHost(const std::string& host, const std::vector<std::string>& file_hosts) {
  if (host.empty()) return false;
  if (std::find(file_hosts.begin(), file_hosts.end(), host) != file_hosts.end()) return true;
  for (const std::string& uri : ConfiguredUris()) {
    if (PartsOf(uri).host == host) return true;
  }
  return false;
}

// Over the network a password goes only to a server whose certificate the
// client trusts, whatever ldap.conf says about checking it.
HRESULT SecureForPassword(LDAP* ld, bool ldaps) {
  const HRESULT kNoTls = LdapResultToHresult(LDAP_CONFIDENTIALITY_REQUIRED);
  int demand = LDAP_OPT_X_TLS_DEMAND;
  if (ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand) != LDAP_OPT_SUCCESS) return kNoTls;
  if (const char* ca = std::getenv("LDAPTLS_CACERT"); ca != nullptr && *ca != '\0') {
    if (ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, ca) != LDAP_OPT_SUCCESS) return kNoTls;
  }
  int is_server = 0;
  if (ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &is_server) != LDAP_OPT_SUCCESS) return kNoTls;
  if (ldaps) return S_OK;  // the handshake comes with the bind
  int rc = ldap_start_tls_s(ld, nullptr, nullptr);
  // The server answered the request; only the handshake failed.
  if (rc == LDAP_CONNECT_ERROR) return kNoTls;
  return LdapResultToHresult(rc);
}

// EXTERNAL and GSSAPI take the identity from the connection or the ticket
// cache; there is nothing to ask.
int NoInteraction(LDAP*, unsigned, void*, void*) { return LDAP_SUCCESS; }

ValueKind KindOfAttributeType(const LDAPAttributeType* at,
                              const std::map<std::string, const LDAPAttributeType*>& by_name) {
  for (int depth = 0; at != nullptr && depth < 16; ++depth) {
    if (at->at_syntax_oid != nullptr) return KindOfSyntax(at->at_syntax_oid);
    if (at->at_sup_oid == nullptr) break;
    auto it = by_name.find(Fold(at->at_sup_oid));
    at = it == by_name.end() ? nullptr : it->second;
  }
  return ValueKind::kString;
}

}  // namespace

ValueKind KindOfSyntax(std::string_view oid) {
  constexpr std::string_view kLdap = "1.3.6.1.4.1.1466.115.121.1.";
  if (oid.substr(0, kLdap.size()) == kLdap) {
    std::string_view n = oid.substr(kLdap.size());
    if (n == "27") return ValueKind::kInteger;
    if (n == "7") return ValueKind::kBoolean;
    if (n == "12") return ValueKind::kDn;
    // Octet string, binary, certificates, JPEG.
    if (n == "40" || n == "5" || n == "8" || n == "9" || n == "10" || n == "28") return ValueKind::kOctets;
  }
  return ValueKind::kString;
}

ADSTYPE AdsTypeOf(ValueKind kind) {
  switch (kind) {
    case ValueKind::kDn: return ADSTYPE_DN_STRING;
    case ValueKind::kInteger: return ADSTYPE_INTEGER;
    case ValueKind::kBoolean: return ADSTYPE_BOOLEAN;
    case ValueKind::kOctets: return ADSTYPE_OCTET_STRING;
    case ValueKind::kString: break;
  }
  return ADSTYPE_CASE_IGNORE_STRING;
}

HRESULT Connection::Open(const std::string& server, const std::string& user, const std::string& password,
                         std::shared_ptr<Connection>* out) {
  std::string uri;
  if (HRESULT hr = UriOf(server, &uri); FAILED(hr)) return hr;
  std::string key = uri + '\n' + user + '\n' + std::to_string(std::hash<std::string>{}(password));
  std::lock_guard<std::mutex> lock(g_cache_mu);
  std::erase_if(Cache(), [](const auto& entry) { return entry.second.expired(); });
  if (auto existing = Cache()[key].lock()) {
    *out = std::move(existing);
    return S_OK;
  }
  std::shared_ptr<Connection> connection(new Connection);
  HRESULT hr = connection->Bind(uri, server.empty(), user, password);
  if (FAILED(hr)) return hr;
  connection->LoadSchema();
  Cache()[key] = connection;
  *out = std::move(connection);
  return S_OK;
}

HRESULT Connection::UriOf(const std::string& server, std::string* uri) {
  *uri = ServerUri(server);
  if (!uri->empty()) return S_OK;
  // Only the first of several configured URIs is tried, like a bind to "the" server.
  std::vector<std::string> configured = ConfiguredUris();
  if (configured.empty()) return LdapResultToHresult(LDAP_SERVER_DOWN);  // no server configured
  *uri = configured.front();
  return S_OK;
}

HRESULT Connection::BindUnshared(LDAP** ld) {
  *ld = nullptr;
  std::string uri;
  if (HRESULT hr = UriOf("", &uri); FAILED(hr)) return hr;
  Connection connection;
  if (HRESULT hr = connection.Bind(uri, true, "", ""); FAILED(hr)) return hr;
  *ld = connection.ld_.release();
  return S_OK;
}

HRESULT Connection::Bind(const std::string& uri, bool configured_server, const std::string& user,
                         const std::string& password) {
  LDAP* ld = nullptr;
  int rc = ldap_initialize(&ld, uri.c_str());
  if (rc != LDAP_SUCCESS) return LdapResultToHresult(rc);
  ld_.reset(ld);
  int version = LDAP_VERSION3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  struct timeval timeout = {kNetworkTimeoutSeconds, 0};
  ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &timeout);

  UriParts parts = PartsOf(uri);
  bool local_socket = parts.scheme == "ldapi";
  Credentials file;
  bool from_file = false;
  if (user.empty() && !local_socket) {
    HRESULT hr = ReadCredentials(&file);
    if (FAILED(hr)) return hr;
    from_file = hr == S_OK;
  }
  const std::string& bind_dn = from_file ? file.user : user;
  if (!bind_dn.empty()) {
    std::string secret = from_file ? file.password : password;
    // An empty password makes an unauthenticated bind, which succeeds
    // without proving anything.
    if (secret.empty()) return HRESULT_FROM_WIN32(ERROR_LOGON_FAILURE);
    if (configured_server || ConfiguredHost(parts.host, file.hosts)) {
      HRESULT hr = local_socket ? S_OK : SecureForPassword(ld, parts.scheme == "ldaps");
      if (SUCCEEDED(hr)) {
        berval credentials{secret.size(), secret.data()};
        hr = LdapResultToHresult(
            ldap_sasl_bind_s(ld, bind_dn.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, nullptr));
      }
      std::fill(secret.begin(), secret.end(), '\0');
      return hr;
    }
    std::fill(secret.begin(), secret.end(), '\0');
    // A password the caller chose is not sent where nobody configured it.
    if (!from_file) return E_ACCESSDENIED;
    // The file's password is for the configured hosts; elsewhere the user is
    // who the Kerberos ticket says.
  }
  const char* mechanism = local_socket ? "EXTERNAL" : "GSSAPI";
  rc = ldap_sasl_interactive_bind_s(ld, nullptr, mechanism, nullptr, nullptr, LDAP_SASL_QUIET, NoInteraction,
                                    nullptr);
  return LdapResultToHresult(rc);
}

void Connection::LoadSchema() {
  // Without a readable subschema every attribute reads as strings.
  const char* subschema_attrs[] = {"subschemaSubentry", nullptr};
  LDAPMessage* result = nullptr;
  std::string subschema = "cn=Subschema";
  if (ldap_search_ext_s(ld(), "", LDAP_SCOPE_BASE, "(objectClass=*)", const_cast<char**>(subschema_attrs), 0,
                        nullptr, nullptr, nullptr, 0, &result) == LDAP_SUCCESS) {
    if (LDAPMessage* entry = ldap_first_entry(ld(), result)) {
      berval** values = ldap_get_values_len(ld(), entry, "subschemaSubentry");
      if (values != nullptr && values[0] != nullptr) subschema.assign(values[0]->bv_val, values[0]->bv_len);
      ldap_value_free_len(values);
    }
  }
  ldap_msgfree(result);
  result = nullptr;
  const char* type_attrs[] = {"attributeTypes", nullptr};
  int rc = ldap_search_ext_s(ld(), subschema.c_str(), LDAP_SCOPE_BASE, "(objectClass=subschema)",
                             const_cast<char**>(type_attrs), 0, nullptr, nullptr, nullptr, 0, &result);
  LDAPMessage* entry = rc == LDAP_SUCCESS ? ldap_first_entry(ld(), result) : nullptr;
  berval** values = entry != nullptr ? ldap_get_values_len(ld(), entry, "attributeTypes") : nullptr;
  std::vector<LDAPAttributeType*> parsed;
  std::map<std::string, const LDAPAttributeType*> by_name;
  for (size_t i = 0; values != nullptr && values[i] != nullptr; ++i) {
    std::string text(values[i]->bv_val, values[i]->bv_len);
    int code = 0;
    const char* error = nullptr;
    LDAPAttributeType* at = ldap_str2attributetype(text.c_str(), &code, &error, LDAP_SCHEMA_ALLOW_ALL);
    if (at == nullptr) continue;
    parsed.push_back(at);
    for (char** name = at->at_names; name != nullptr && *name != nullptr; ++name) by_name[Fold(*name)] = at;
    if (at->at_oid != nullptr) by_name[Fold(at->at_oid)] = at;
  }
  for (const auto& [name, at] : by_name) types_[name] = {KindOfAttributeType(at, by_name), at->at_single_value != 0};
  for (LDAPAttributeType* at : parsed) ldap_attributetype_free(at);
  ldap_value_free_len(values);
  ldap_msgfree(result);
}

AttributeType Connection::TypeOf(std::string_view name) const {
  auto it = types_.find(Fold(name));
  return it == types_.end() ? AttributeType{} : it->second;
}

}  // namespace platform::adsi

namespace platform {

HRESULT LdapBindAsUser(LDAP** ld) {
  if (ld == nullptr) return E_POINTER;
  return adsi::Connection::BindUnshared(ld);
}

}  // namespace platform
