// Connections to directory servers: one per server and identity, shared by
// the objects bound there, with the attribute types of the server's
// subschema.
#include <fcntl.h>
#include <ldap_schema.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "adsi_internal.h"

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

// Reads the DN and password of the credentials file. S_FALSE when there is
// none; E_ACCESSDENIED when others could read it or it is not the user's.
HRESULT ReadCredentials(std::string* user, std::string* password) {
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
  }
  close(fd);
  if (!safe) return E_ACCESSDENIED;
  size_t eol = text.find('\n');
  if (eol == std::string::npos) return E_INVALIDARG;
  *user = text.substr(0, eol);
  size_t end = text.find('\n', eol + 1);
  *password = text.substr(eol + 1, end == std::string::npos ? std::string::npos : end - eol - 1);
  std::fill(text.begin(), text.end(), '\0');
  if (!user->empty() && user->back() == '\r') user->pop_back();
  if (!password->empty() && password->back() == '\r') password->pop_back();
  return S_OK;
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
  std::string uri = ServerUri(server);
  if (uri.empty()) {
    // The client configuration's default: LDAPURI as it is now (the library
    // reads the environment only once per process), else ldap.conf.
    char* configured = nullptr;
    if (const char* env = std::getenv("LDAPURI"); env != nullptr && *env != '\0') {
      uri = env;
    } else if (ldap_get_option(nullptr, LDAP_OPT_URI, &configured) == LDAP_OPT_SUCCESS && configured != nullptr) {
      uri = configured;
      ldap_memfree(configured);
    }
    if (uri.empty()) return LdapResultToHresult(LDAP_SERVER_DOWN);  // no server configured
    // Only the first of several configured URIs is tried, like a bind to "the" server.
    size_t space = uri.find_first_of(" ,");
    if (space != std::string::npos) uri.resize(space);
  }
  std::string key = uri + '\n' + user + '\n' + std::to_string(std::hash<std::string>{}(password));
  std::lock_guard<std::mutex> lock(g_cache_mu);
  std::erase_if(Cache(), [](const auto& entry) { return entry.second.expired(); });
  if (auto existing = Cache()[key].lock()) {
    *out = std::move(existing);
    return S_OK;
  }
  std::shared_ptr<Connection> connection(new Connection);
  HRESULT hr = connection->Bind(uri, user, password);
  if (FAILED(hr)) return hr;
  connection->LoadSchema();
  Cache()[key] = connection;
  *out = std::move(connection);
  return S_OK;
}

HRESULT Connection::Bind(const std::string& uri, const std::string& user, const std::string& password) {
  LDAP* ld = nullptr;
  int rc = ldap_initialize(&ld, uri.c_str());
  if (rc != LDAP_SUCCESS) return LdapResultToHresult(rc);
  ld_.reset(ld);
  int version = LDAP_VERSION3;
  ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  struct timeval timeout = {kNetworkTimeoutSeconds, 0};
  ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &timeout);

  bool local_socket = uri.compare(0, 6, "ldapi:") == 0;
  bool encrypted = local_socket || uri.compare(0, 6, "ldaps:") == 0;
  std::string bind_dn = user;
  std::string secret = password;
  if (bind_dn.empty() && !local_socket) {
    HRESULT hr = ReadCredentials(&bind_dn, &secret);
    if (FAILED(hr)) return hr;
  }
  if (!bind_dn.empty()) {
    // A password never crosses the network in clear.
    if (!encrypted) {
      rc = ldap_start_tls_s(ld, nullptr, nullptr);
      if (rc != LDAP_SUCCESS) return LdapResultToHresult(rc);
    }
    berval credentials{secret.size(), secret.data()};
    rc = ldap_sasl_bind_s(ld, bind_dn.c_str(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, nullptr);
    std::fill(secret.begin(), secret.end(), '\0');
    return LdapResultToHresult(rc);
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
