// Directory objects over LDAP (OpenLDAP's libldap): the LDAP provider's
// paths, interfaces, value types and helper functions.
//
// Paths: LDAP://[server[:port]/]distinguished-name and LDAP://[server/]RootDSE,
// the prefix and "RootDSE" in any letter case. A server is a host name or
// address, reached over ldap://; anything else (a socket path, '%', a second
// ':', blanks) is a bad path. Without a server the OpenLDAP client
// configuration names it (LDAPURI, ldap.conf), which may be an ldapi:// socket.
//
// Binding as the logged-on user: SASL EXTERNAL over ldapi:// (the peer's
// credentials), SASL GSSAPI over ldap:// and ldaps://, or, when the file
// $TREVALO_LDAP_CREDENTIALS (default ${XDG_CONFIG_HOME:-~/.config}/trevalo/
// ldap-credentials) exists, a simple bind with the DN on its first line and
// the password on its second; further lines "host NAME" name more hosts it
// may go to. That file must belong to the user and be readable by nobody
// else. A password goes only to the configured server (no server in the
// path), to the hosts of the configured URIs and to the file's hosts; other
// hosts get SASL only. A simple bind over the network demands a server
// certificate the client trusts (ldap.conf's CA, or $LDAPTLS_CACERT as it is
// when binding), whatever ldap.conf says, with StartTLS first over ldap://.
// An empty password is refused (it would be an unauthenticated bind).
// Passwords are never logged.
//
// Attribute values take their type from the server's subschema: integers as
// VT_I4, booleans as VT_BOOL, octet strings as VT_ARRAY|VT_UI1, all else as
// VT_BSTR; several values as VT_ARRAY|VT_VARIANT. Attribute names and DNs are
// compared without regard to letter case.
//
// Strings crossing these interfaces are UTF-16 (OLECHAR); the interfaces
// follow COM's rules for ownership (com.h, ole.h).
#ifndef TREVALO_PLATFORM_ADSI_H_
#define TREVALO_PLATFORM_ADSI_H_

#include <cstdint>
#include <string_view>

#include "platform/com.h"
#include "platform/ole.h"

namespace platform {

// clang-format off
// The provider's own result codes.
inline constexpr HRESULT E_ADS_BAD_PATHNAME          = MakeHresult(0x80005000);
inline constexpr HRESULT E_ADS_UNKNOWN_OBJECT        = MakeHresult(0x80005004);
inline constexpr HRESULT E_ADS_PROPERTY_NOT_SET      = MakeHresult(0x80005005);
inline constexpr HRESULT E_ADS_BAD_PARAMETER         = MakeHresult(0x80005008);
inline constexpr HRESULT E_ADS_OBJECT_UNBOUND        = MakeHresult(0x80005009);
inline constexpr HRESULT E_ADS_CANT_CONVERT_DATATYPE = MakeHresult(0x8000500C);
inline constexpr HRESULT E_ADS_PROPERTY_NOT_FOUND    = MakeHresult(0x8000500D);
inline constexpr HRESULT E_ADS_COLUMN_NOT_SET        = MakeHresult(0x80005010);
inline constexpr HRESULT S_ADS_ERRORSOCCURRED        = MakeHresult(0x00005011);
inline constexpr HRESULT S_ADS_NOMORE_ROWS           = MakeHresult(0x00005012);
inline constexpr HRESULT S_ADS_NOMORE_COLUMNS        = MakeHresult(0x00005013);
inline constexpr HRESULT E_ADS_INVALID_FILTER        = MakeHresult(0x80005014);

// Authentication flags of ADsOpenObject.
inline constexpr uint32_t ADS_SECURE_AUTHENTICATION = 0x1;
inline constexpr uint32_t ADS_USE_ENCRYPTION        = 0x2;

// PutEx control codes.
inline constexpr uint32_t ADS_PROPERTY_CLEAR  = 1;
inline constexpr uint32_t ADS_PROPERTY_UPDATE = 2;
inline constexpr uint32_t ADS_PROPERTY_APPEND = 3;
inline constexpr uint32_t ADS_PROPERTY_DELETE = 4;

// ADS_ATTR_INFO control codes.
inline constexpr uint32_t ADS_ATTR_CLEAR  = 1;
inline constexpr uint32_t ADS_ATTR_UPDATE = 2;
inline constexpr uint32_t ADS_ATTR_APPEND = 3;
inline constexpr uint32_t ADS_ATTR_DELETE = 4;
// clang-format on

enum ADSTYPE : uint32_t {
  ADSTYPE_INVALID = 0,
  ADSTYPE_DN_STRING = 1,
  ADSTYPE_CASE_EXACT_STRING = 2,
  ADSTYPE_CASE_IGNORE_STRING = 3,
  ADSTYPE_PRINTABLE_STRING = 4,
  ADSTYPE_NUMERIC_STRING = 5,
  ADSTYPE_BOOLEAN = 6,
  ADSTYPE_INTEGER = 7,
  ADSTYPE_OCTET_STRING = 8,
};

struct ADS_OCTET_STRING {
  uint32_t dwLength;
  uint8_t* lpValue;
};

struct ADSVALUE {
  ADSTYPE dwType;
  union {
    OLECHAR* DNString;
    OLECHAR* CaseExactString;
    OLECHAR* CaseIgnoreString;
    OLECHAR* PrintableString;
    OLECHAR* NumericString;
    uint32_t Boolean;
    uint32_t Integer;
    ADS_OCTET_STRING OctetString;
  };
};

struct ADS_ATTR_INFO {
  OLECHAR* pszAttrName;
  uint32_t dwControlCode;
  ADSTYPE dwADsType;
  ADSVALUE* pADsValues;
  uint32_t dwNumValues;
};

enum ADS_SEARCHPREF : uint32_t {
  ADS_SEARCHPREF_ASYNCHRONOUS = 0,
  ADS_SEARCHPREF_DEREF_ALIASES = 1,
  ADS_SEARCHPREF_SIZE_LIMIT = 2,
  ADS_SEARCHPREF_TIME_LIMIT = 3,
  ADS_SEARCHPREF_ATTRIBTYPES_ONLY = 4,
  ADS_SEARCHPREF_SEARCH_SCOPE = 5,
  ADS_SEARCHPREF_TIMEOUT = 6,
  ADS_SEARCHPREF_PAGESIZE = 7,
};

inline constexpr uint32_t ADS_SCOPE_BASE = 0;
inline constexpr uint32_t ADS_SCOPE_ONELEVEL = 1;
inline constexpr uint32_t ADS_SCOPE_SUBTREE = 2;

enum ADS_STATUS : uint32_t {
  ADS_STATUS_S_OK = 0,
  ADS_STATUS_INVALID_SEARCHPREF = 1,
  ADS_STATUS_INVALID_SEARCHPREFVALUE = 2,
};

struct ADS_SEARCHPREF_INFO {
  ADS_SEARCHPREF dwSearchPref;
  ADSVALUE vValue;
  ADS_STATUS dwStatus;
};

struct AdsSearch;
using ADS_SEARCH_HANDLE = AdsSearch*;

// A column of the current row: the values of one attribute, owned by the
// column until FreeColumn.
struct ADS_SEARCH_COLUMN {
  OLECHAR* pszAttrName;
  ADSTYPE dwADsType;
  ADSVALUE* pADsValues;
  uint32_t dwNumValues;
  void* hReserved;
};

// Automation's dispatch interface; bound objects answer it. It adds nothing
// here: callers query it for the directory interfaces.
class IDispatch : public IUnknown {
 public:
  static constexpr IID kIid = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
};

class IADs : public IDispatch {
 public:
  static constexpr IID kIid = {0xFD8256D0, 0xFD15, 0x11CE, {0xAB, 0xC4, 0x02, 0x60, 0x8C, 0x9E, 0x75, 0x53}};

  // The last component of the path («CN=user»), its parent's path, its own
  // path and its most specific object class.
  virtual HRESULT get_Name(BSTR* name) = 0;
  virtual HRESULT get_Class(BSTR* name) = 0;
  virtual HRESULT get_Parent(BSTR* path) = 0;
  virtual HRESULT get_ADsPath(BSTR* path) = 0;
  // Loads the object's attributes into the property cache, replacing it.
  virtual HRESULT GetInfo() = 0;
  // Loads only the named attributes (names: a BSTR or an array of them),
  // constructed ones included.
  virtual HRESULT GetInfoEx(VARIANT names, int32_t reserved) = 0;
  // Writes the changes made with Put and PutEx since the last SetInfo as one
  // modification; they stay pending when it fails.
  virtual HRESULT SetInfo() = 0;
  // One value as scalar, several as VT_ARRAY|VT_VARIANT. Loads the cache
  // first when it was never loaded. E_ADS_PROPERTY_NOT_FOUND when absent.
  virtual HRESULT Get(const OLECHAR* name, VARIANT* value) = 0;
  // Always VT_ARRAY|VT_VARIANT.
  virtual HRESULT GetEx(const OLECHAR* name, VARIANT* value) = 0;
  // Replaces the values (pending until SetInfo).
  virtual HRESULT Put(const OLECHAR* name, VARIANT value) = 0;
  // control: ADS_PROPERTY_CLEAR, _UPDATE, _APPEND or _DELETE.
  virtual HRESULT PutEx(int32_t control, const OLECHAR* name, VARIANT value) = 0;
};

class IDirectoryObject : public IUnknown {
 public:
  static constexpr IID kIid = {0xE798DE2C, 0x22E4, 0x11D0, {0x84, 0xFE, 0x00, 0xC0, 0x4F, 0xD8, 0xD5, 0x03}};

  // Creates the child with relative name rdn («cn=uidNumber») and the given
  // attributes (control codes are not used). *object (may be null) receives
  // the new object.
  virtual HRESULT CreateDSObject(const OLECHAR* rdn, const ADS_ATTR_INFO* attributes, uint32_t count,
                                 IDispatch** object) = 0;
  virtual HRESULT DeleteDSObject(const OLECHAR* rdn) = 0;
  // One modification with every entry; *modified (may be null) is the number
  // of entries written: all of them or none.
  virtual HRESULT SetObjectAttributes(const ADS_ATTR_INFO* attributes, uint32_t count,
                                      uint32_t* modified) = 0;
};

class IDirectorySearch : public IUnknown {
 public:
  static constexpr IID kIid = {0x109BA8EC, 0x92F0, 0x11D0, {0xA7, 0x90, 0x00, 0xC0, 0x4F, 0xD8, 0xD5, 0xA8}};

  // Supported: ADS_SEARCHPREF_SEARCH_SCOPE, _SIZE_LIMIT, _TIME_LIMIT and
  // _PAGESIZE (results are fetched whole). Others get a dwStatus and the
  // call returns S_ADS_ERRORSOCCURRED.
  virtual HRESULT SetSearchPreference(ADS_SEARCHPREF_INFO* preferences, uint32_t count) = 0;
  // names: the attributes to return (count 0xFFFFFFFF or names null: all).
  virtual HRESULT ExecuteSearch(const OLECHAR* filter, const OLECHAR* const* names, uint32_t count,
                                ADS_SEARCH_HANDLE* handle) = 0;
  // S_OK at a row, S_ADS_NOMORE_ROWS past the last one.
  virtual HRESULT GetFirstRow(ADS_SEARCH_HANDLE handle) = 0;
  virtual HRESULT GetNextRow(ADS_SEARCH_HANDLE handle) = 0;
  // The values of name in the current row ("ADsPath" gives the row's path).
  virtual HRESULT GetColumn(ADS_SEARCH_HANDLE handle, const OLECHAR* name, ADS_SEARCH_COLUMN* column) = 0;
  virtual HRESULT FreeColumn(ADS_SEARCH_COLUMN* column) = 0;
  // No further rows come from this search.
  virtual HRESULT AbandonSearch(ADS_SEARCH_HANDLE handle) = 0;
  virtual HRESULT CloseSearchHandle(ADS_SEARCH_HANDLE handle) = 0;
};

// Binds the object at path and returns the interface iid with one reference.
// user and password may be null (the logged-on user); flags as above.
HRESULT ADsOpenObject(const OLECHAR* path, const OLECHAR* user, const OLECHAR* password, uint32_t flags,
                      REFIID iid, void** object);
// ADsOpenObject as the logged-on user with ADS_SECURE_AUTHENTICATION.
HRESULT ADsGetObject(const OLECHAR* path, REFIID iid, void** object);

// Whether name may stand as the server of a path: a host name, an IPv4 or
// a bracketed IPv6 address, optionally with ":port". For names read from
// directory data before they are put into a path.
bool IsServerName(std::u16string_view name);

// A VT_ARRAY|VT_VARIANT of count BSTRs copied from strings, into *value
// (which is overwritten, not cleared).
HRESULT ADsBuildVarArrayStr(const OLECHAR* const* strings, uint32_t count, VARIANT* value);

// Writes each byte as a backslash and two hexadecimal digits, for a search
// filter. *encoded is freed with FreeADsMem.
HRESULT ADsEncodeBinaryData(const uint8_t* data, uint32_t length, OLECHAR** encoded);

// Memory of the provider's helpers; zeroed.
void* AllocADsMem(uint32_t size);
bool FreeADsMem(void* memory);

// The result code of an LDAP result code (libldap's, negative ones included),
// the way the original platform maps them.
HRESULT LdapResultToHresult(int ldap_result);

}  // namespace platform

#endif  // TREVALO_PLATFORM_ADSI_H_
