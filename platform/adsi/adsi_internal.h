// Pieces of the LDAP provider shared by its .cc files: path parsing, the
// connection with its schema, and value conversion.
#ifndef TREVALO_PLATFORM_ADSI_INTERNAL_H_
#define TREVALO_PLATFORM_ADSI_INTERNAL_H_

#include <ldap.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/adsi.h"

namespace platform::adsi {

// ---- paths -------------------------------------------------------------------
struct Path {
  std::string server;  // empty: the client configuration's default
  std::string dn;      // UTF-8; empty for the root DSE
  bool root_dse = false;
};

// E_ADS_BAD_PATHNAME for anything that is not an LDAP path, or whose server
// is not a host name or address with an optional port.
HRESULT ParsePath(std::u16string_view path, Path* out);
// "LDAP://[server/]dn" ("RootDSE" for the root DSE).
std::string FormatPath(const std::string& server, const std::string& dn, bool root_dse);
// Host name, IPv4 or [IPv6] address, optionally ":port".
bool ValidServer(std::string_view server);
// The ldap:// URI that reaches a valid server ("" = default).
std::string ServerUri(const std::string& server);
// The parent DN ("" for a top-level name); false when dn does not parse.
bool ParentDn(const std::string& dn, std::string* parent);
// The first RDN («CN=user»); false when dn does not parse.
bool FirstRdn(const std::string& dn, std::string* rdn);

// Lower-case ASCII, for attribute names and DNs as map keys.
std::string Fold(std::string_view text);

// ---- types -------------------------------------------------------------------
enum class ValueKind { kString = 0, kDn = 1, kInteger = 2, kBoolean = 3, kOctets = 4 };

struct AttributeType {
  ValueKind kind = ValueKind::kString;
  bool single = false;
};

// The kind of an LDAP syntax OID.
ValueKind KindOfSyntax(std::string_view oid);
ADSTYPE AdsTypeOf(ValueKind kind);

// ---- the connection ------------------------------------------------------------
struct LdapCloser {
  void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};

class Connection final {
 public:
  // A bound connection to server, shared with objects already bound there
  // with the same identity. user/password empty: the logged-on user.
  static HRESULT Open(const std::string& server, const std::string& user, const std::string& password,
                      std::shared_ptr<Connection>* out);

  // A connection of the caller's own to the configured server, bound as the
  // logged-on user; nothing of it is shared or cached.
  static HRESULT BindUnshared(LDAP** ld);

  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  LDAP* ld() const { return ld_.get(); }
  // Serialises calls on the handle.
  std::mutex& mu() { return mu_; }
  // The type the subschema gives name; unknown names are multi-valued strings.
  AttributeType TypeOf(std::string_view name) const;

 private:
  Connection() = default;
  // The URI that reaches server ("" = the client configuration's first).
  static HRESULT UriOf(const std::string& server, std::string* uri);
  // configured_server: uri is the client configuration's own server.
  HRESULT Bind(const std::string& uri, bool configured_server, const std::string& user,
               const std::string& password);
  void LoadSchema();

  std::unique_ptr<LDAP, LdapCloser> ld_;
  std::mutex mu_;
  std::map<std::string, AttributeType> types_;  // folded name -> type
};

// ---- values ---------------------------------------------------------------------
using Values = std::vector<std::string>;  // raw LDAP values

// The values of one attribute as a VARIANT: a scalar for one value unless
// as_array, else VT_ARRAY|VT_VARIANT.
HRESULT ValuesToVariant(const AttributeType& type, const Values& values, bool as_array, VARIANT* out);
// A VARIANT (scalar, byte array, or array of either) as LDAP values.
HRESULT VariantToValues(const VARIANT& value, Values* out);
// ADSVALUEs as LDAP values.
HRESULT AdsValuesToValues(const ADSVALUE* values, uint32_t count, Values* out);
// LDAP values as ADSVALUEs in one block from AllocADsMem (strings and bytes
// inside it), for a search column.
HRESULT ValuesToAdsValues(const AttributeType& type, const Values& values, ADSVALUE** out);

// One LDAPMod list that owns its storage.
class ModList final {
 public:
  void Add(int op, const std::string& name, const Values& values);
  LDAPMod** get();

 private:
  struct Mod {
    std::string name;
    std::vector<berval> bervals;
    std::vector<berval*> pointers;
    Values values;
    LDAPMod mod{};
  };
  std::vector<std::unique_ptr<Mod>> mods_;
  std::vector<LDAPMod*> list_;
};

// Reads the attributes of one entry of a search result.
std::map<std::string, std::pair<std::string, Values>> EntryAttributes(LDAP* ld, LDAPMessage* entry);

}  // namespace platform::adsi

#endif  // TREVALO_PLATFORM_ADSI_INTERNAL_H_
