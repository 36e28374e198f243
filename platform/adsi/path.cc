// LDAP://[server[:port]/]dn paths and the DN pieces the interfaces need.
#include <ldap.h>

#include <algorithm>
#include <cctype>

#include "adsi_internal.h"
#include "platform/codepage.h"

namespace platform::adsi {
namespace {

constexpr std::string_view kPrefix = "ldap://";

bool StartsWithFolded(std::string_view text, std::string_view lower_prefix) {
  return text.size() >= lower_prefix.size() && Fold(text.substr(0, lower_prefix.size())) == lower_prefix;
}

bool HostCharacter(unsigned char c) { return std::isalnum(c) || c == '.' || c == '-' || c == '_'; }

// Offset of the first separator ',' outside escapes and quotes, or npos.
size_t FirstSeparator(std::string_view dn) {
  bool quoted = false;
  for (size_t i = 0; i < dn.size(); ++i) {
    char c = dn[i];
    if (c == '\\') {
      ++i;  // the escaped character (or the first of two hex digits)
    } else if (c == '"') {
      quoted = !quoted;
    } else if ((c == ',' || c == ';') && !quoted) {
      return i;
    }
  }
  return std::string_view::npos;
}

bool ParsesAsDn(const std::string& dn) {
  LDAPDN parsed = nullptr;
  int rc = ldap_str2dn(dn.c_str(), &parsed, LDAP_DN_FORMAT_LDAP);
  if (parsed != nullptr) ldap_dnfree(parsed);
  return rc == LDAP_SUCCESS;
}

}  // namespace

// A host name, an IPv4 address or a bracketed IPv6 address, with an optional
// decimal port: nothing that could make the URI built from it mean anything
// else (no socket path, no second port, no path or query).
bool ValidServer(std::string_view server) {
  std::string_view host = server;
  std::string_view port;
  if (!server.empty() && server.front() == '[') {
    size_t close = server.find(']');
    if (close == std::string_view::npos || close == 1) return false;
    std::string_view inside = server.substr(1, close - 1);
    auto address = [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; };
    if (!std::all_of(inside.begin(), inside.end(), address)) return false;
    std::string_view after = server.substr(close + 1);
    if (!after.empty() && after.front() != ':') return false;
    port = after.empty() ? after : after.substr(1);
    if (!after.empty() && port.empty()) return false;
  } else {
    size_t colon = server.find(':');
    if (colon != std::string_view::npos) {
      host = server.substr(0, colon);
      port = server.substr(colon + 1);
      if (port.empty()) return false;
    }
    if (host.empty() || host.front() == '.' || host.front() == '-') return false;
    if (!std::all_of(host.begin(), host.end(), [](unsigned char c) { return HostCharacter(c); })) return false;
  }
  if (port.empty()) return true;
  if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
    return false;
  int number = std::stoi(std::string(port));
  return number > 0 && number <= 65535;
}

std::string Fold(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

HRESULT ParsePath(std::u16string_view path, Path* out) {
  std::string text = Utf16ToUtf8(path);
  if (!StartsWithFolded(text, kPrefix)) return E_ADS_BAD_PATHNAME;
  std::string_view rest = std::string_view(text).substr(kPrefix.size());
  Path parsed;
  size_t slash = rest.find('/');
  // A server name has no '='; a DN's first component always has one.
  if (slash != std::string_view::npos && rest.substr(0, slash).find('=') == std::string_view::npos) {
    parsed.server = std::string(rest.substr(0, slash));
    if (!ValidServer(parsed.server)) return E_ADS_BAD_PATHNAME;
    rest = rest.substr(slash + 1);
  }
  if (rest.empty()) return E_ADS_BAD_PATHNAME;
  if (Fold(rest) == "rootdse") {
    parsed.root_dse = true;
  } else {
    // "\/" is the path syntax's escape for a '/' inside the DN.
    std::string dn;
    for (size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '\\' && i + 1 < rest.size() && rest[i + 1] == '/') continue;
      dn += rest[i];
    }
    if (!ParsesAsDn(dn)) return E_ADS_BAD_PATHNAME;
    parsed.dn = std::move(dn);
  }
  *out = std::move(parsed);
  return S_OK;
}

std::string FormatPath(const std::string& server, const std::string& dn, bool root_dse) {
  std::string path = "LDAP://";
  if (!server.empty()) path += server + "/";
  if (root_dse) return path + "RootDSE";
  for (char c : dn) {
    if (c == '/') path += '\\';
    path += c;
  }
  return path;
}

std::string ServerUri(const std::string& server) {
  if (server.empty()) return "";
  return "ldap://" + server + "/";
}

bool ParentDn(const std::string& dn, std::string* parent) {
  if (!ParsesAsDn(dn)) return false;
  size_t comma = FirstSeparator(dn);
  if (comma == std::string::npos) {
    parent->clear();
    return true;
  }
  size_t start = dn.find_first_not_of(' ', comma + 1);
  *parent = start == std::string::npos ? "" : dn.substr(start);
  return true;
}

bool FirstRdn(const std::string& dn, std::string* rdn) {
  if (!ParsesAsDn(dn)) return false;
  *rdn = dn.substr(0, FirstSeparator(dn));
  return true;
}

}  // namespace platform::adsi
