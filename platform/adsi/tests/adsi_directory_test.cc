// The provider against the test directory: binding, typed values, writes,
// searches and the results of failures.
#include <gtest/gtest.h>
#include <ldap.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/adsi.h"
#include "platform/error_codes.h"
#include "platform/guid.h"
#include "platform/ldap_user.h"
#include "testing/test_directory.h"

namespace {

using namespace platform;
using testdir::TestDirectory;

constexpr const OLECHAR* kSchemaPath = u"LDAP://CN=Schema,CN=Configuration,DC=example,DC=test";

// Shares one test directory across the whole suite, so a write made by one test is still there for
// the next. Tests that create or append therefore undo it: the created attribute is deleted and
// auxiliaryClass is cleared.
class AdsiDirectory : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A client configuration that would not check certificates at all (read
    // once, at the library's first use): a password still needs one trusted.
    setenv("LDAPTLS_REQCERT", "never", 1);
    // Start returns a status or a directory. release() hands the directory to the raw static
    // pointer, which TearDownTestSuite deletes.
    auto dir = TestDirectory::Start({});
    ASSERT_TRUE(dir.ok()) << dir.status().message();
    directory_ = std::move(dir.value()).release();
    // Makes paths without a server reach this directory. Tests that overwrite LDAPURI call it
    // again afterwards to put the default back.
    directory_->UseAsDefault();
  }
  static void TearDownTestSuite() {
    delete directory_;
    directory_ = nullptr;
  }

  // Uses EXPECT, not ASSERT, so a wrong HRESULT is recorded and the caller still gets whatever
  // pointer the call left. Callers check the result with ASSERT_TRUE before using it.
  template <typename T>
  static ComPtr<T> Bind(const OLECHAR* path, HRESULT expected = S_OK) {
    ComPtr<T> object;
    EXPECT_EQ(ADsGetObject(path, T::kIid, object.ReceiveVoid()), expected);
    return object;
  }

  static inline TestDirectory* directory_ = nullptr;
};

// Widens each byte to one UTF-16 unit, which is right only for ASCII input. Callers here pass DNs,
// URIs and host names.
std::u16string Utf16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Reads RootDSE and then a schema entry, checking that each attribute comes back as the VARIANT
// type its syntax gives and that attribute names match in any case.
TEST_F(AdsiDirectory, RootDseAndTypedValues) {
  auto root = Bind<IADs>(u"LDAP://RootDSE");
  ASSERT_TRUE(root);
  ScopedVariant nc;
  ASSERT_EQ(root->Get(u"schemaNamingContext", nc.get()), S_OK);
  ASSERT_EQ(nc->vt, VT_BSTR);
  EXPECT_EQ(BstrToUtf8(nc->bstrVal), "CN=Schema,CN=Configuration,DC=example,DC=test");

  auto cn = Bind<IADs>(u"LDAP://CN=Common-Name,CN=Schema,CN=Configuration,DC=example,DC=test");
  ASSERT_TRUE(cn);
  struct Case {
    const OLECHAR* name;
    VARTYPE vt;
  };
  const Case kCases[] = {
      {u"oMSyntax", VT_I4},
      {u"OMSYNTAX", VT_I4},  // names in any case
      {u"isSingleValued", VT_BOOL},
      {u"attributeID", VT_BSTR},
      {u"objectClass", VT_BSTR},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<OLECHAR>::length(c.name)));
    ScopedVariant v;
    ASSERT_EQ(cn->Get(c.name, v.get()), S_OK);
    EXPECT_EQ(v->vt, c.vt);
  }
  ScopedVariant v;
  ASSERT_EQ(cn->Get(u"oMSyntax", v.get()), S_OK);
  EXPECT_EQ(v->lVal, 64);
  ASSERT_EQ(cn->Get(u"isSingleValued", v.get()), S_OK);  // Get clears what v held
  EXPECT_EQ(v->boolVal, VARIANT_TRUE);
  // rangeUpper is not set on this entry. The failed Get must also leave v empty rather than still
  // holding the boolean from the previous call.
  EXPECT_EQ(cn->Get(u"rangeUpper", v.get()), E_ADS_PROPERTY_NOT_FOUND);
  EXPECT_EQ(v->vt, VT_EMPTY);
}

TEST_F(AdsiDirectory, BindFailures) {
  // Two binds fail differently. An unknown DN gives the HRESULT that the mapping table assigns to
  // LDAP_NO_SUCH_OBJECT. A path with no slash and no '=' fails ldap_str2dn, so it is refused while
  // parsing.
  Bind<IADs>(u"LDAP://CN=Nobody,DC=example,DC=test", MakeHresult(0x80072030));
  Bind<IADs>(u"LDAP://no-dn-here", E_ADS_BAD_PATHNAME);
  // A socket is reached only as the configured server, never by a name in a path.
  std::u16string socket = u"LDAP://" + Utf16(directory_->ldapi_uri().substr(std::strlen("ldapi://"))) + u"RootDSE";
  Bind<IADs>(socket.c_str(), E_ADS_BAD_PATHNAME);
  // The same server by host name and port reaches it as the default does.
  std::u16string named = u"LDAP://" + Utf16(directory_->server()) + u"/CN=Schema,CN=Configuration,DC=example,DC=test";
  EXPECT_TRUE(Bind<IADs>(named.c_str()));
}

// Requests the attribute explicitly with GetInfoEx and then reads it from the cache with GetEx.
TEST_F(AdsiDirectory, ConstructedAttributeOnlyThroughGetInfoEx) {
  auto schema = Bind<IADs>(kSchemaPath);
  ASSERT_TRUE(schema);
  const OLECHAR* names[] = {u"allowedChildClassesEffective"};
  ScopedVariant list;
  ASSERT_EQ(ADsBuildVarArrayStr(names, 1, list.get()), S_OK);
  ASSERT_EQ(schema->GetInfoEx(*list.get(), 0), S_OK);
  ScopedVariant classes;
  ASSERT_EQ(schema->GetEx(u"allowedChildClassesEffective", classes.get()), S_OK);
  ASSERT_EQ(classes->vt, VT_ARRAY | VT_VARIANT);
  int32_t lower = 0, upper = 0;
  // Safe-array dimensions count from 1. The expected list fixes the order in which the provider
  // returns the classes.
  SafeArrayGetLBound(classes->parray, 1, &lower);
  SafeArrayGetUBound(classes->parray, 1, &upper);
  std::vector<std::string> seen;
  for (int32_t i = lower; i <= upper; ++i) {
    ScopedVariant item;
    ASSERT_EQ(SafeArrayGetElement(classes->parray, &i, item.get()), S_OK);
    seen.push_back(BstrToUtf8(item->bstrVal));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"attributeSchema", "classSchema", "container"}));
}

TEST_F(AdsiDirectory, ParentAndPathWalkTheTree) {
  auto settings = Bind<IADs>(
      u"LDAP://CN=NTDS Settings,CN=DC1,CN=Servers,CN=Default-First-Site-Name,CN=Sites,CN=Configuration,DC=example,DC=test");
  ASSERT_TRUE(settings);
  ScopedBstr parent;
  ASSERT_EQ(settings->get_Parent(parent.receive()), S_OK);
  EXPECT_EQ(BstrToUtf8(parent.get()),
            "LDAP://CN=DC1,CN=Servers,CN=Default-First-Site-Name,CN=Sites,CN=Configuration,DC=example,DC=test");
  auto server = Bind<IADs>(parent.get());
  ASSERT_TRUE(server);
  ScopedVariant host;
  ASSERT_EQ(server->Get(u"dNSHostName", host.get()), S_OK);
  // dNSHostName on the DC1 entry must equal the server string the test directory reports.
  EXPECT_EQ(BstrToUtf8(host->bstrVal), directory_->server());
  ScopedBstr name, cls;
  ASSERT_EQ(server->get_Name(name.receive()), S_OK);
  ASSERT_EQ(server->get_Class(cls.receive()), S_OK);
  EXPECT_EQ(BstrToUtf8(name.get()), "CN=DC1");
  EXPECT_EQ(BstrToUtf8(cls.get()), "server");
}

// Builds the struct in field order: name, control, type, values, count. The name field is not
// const, so literals need the cast. The control defaults to an update.
ADS_ATTR_INFO Attr(const OLECHAR* name, ADSTYPE type, ADSVALUE* values, uint32_t count, uint32_t control = ADS_ATTR_UPDATE) {
  return ADS_ATTR_INFO{const_cast<OLECHAR*>(name), control, type, values, count};
}

// Creates a schema attribute from four ADSTYPEs and reads each one back typed. It then covers
// three failures: creating the attribute twice, giving two values to rangeUpper, and deleting it
// twice.
TEST_F(AdsiDirectory, CreateReadBackAndFailures) {
  auto schema = Bind<IDirectoryObject>(kSchemaPath);
  ASSERT_TRUE(schema);
  OLECHAR cn[] = u"testAttribute";
  OLECHAR object_class[] = u"attributeSchema";
  // These 16 bytes are written as schemaIdGUID and later compared with memcmp against what the
  // read returns.
  uint8_t guid[16] = {0xB4, 0x5F, 0x17, 0x91, 0x71, 0xD2, 0xD2, 0x11, 0xA8, 0x64, 0, 0, 0xF8, 0x07, 0x9A, 0x71};
  ADSVALUE v_cn{ADSTYPE_CASE_IGNORE_STRING, {}};
  v_cn.CaseIgnoreString = cn;
  ADSVALUE v_class{ADSTYPE_CASE_IGNORE_STRING, {}};
  v_class.CaseIgnoreString = object_class;
  ADSVALUE v_single{ADSTYPE_BOOLEAN, {}};
  v_single.Boolean = 0;
  ADSVALUE v_upper{ADSTYPE_INTEGER, {}};
  v_upper.Integer = 2000000000;
  ADSVALUE v_guid{ADSTYPE_OCTET_STRING, {}};
  v_guid.OctetString = {16, guid};
  ADS_ATTR_INFO attrs[] = {
      Attr(u"cn", ADSTYPE_CASE_IGNORE_STRING, &v_cn, 1),
      Attr(u"objectClass", ADSTYPE_CASE_IGNORE_STRING, &v_class, 1),
      Attr(u"isSingleValued", ADSTYPE_BOOLEAN, &v_single, 1),
      Attr(u"rangeUpper", ADSTYPE_INTEGER, &v_upper, 1),
      Attr(u"schemaIdGUID", ADSTYPE_OCTET_STRING, &v_guid, 1),
  };
  ComPtr<IDispatch> created;
  // The RDN is relative to the bound schema container. The write names schemaIdGUID while the read
  // below asks for schemaIDGUID, so the check also covers case-insensitive names.
  ASSERT_EQ(schema->CreateDSObject(u"cn=testAttribute", attrs, 5, created.Receive()), S_OK);
  ASSERT_TRUE(created);
  ComPtr<IADs> ads;
  ASSERT_EQ(created->QueryInterface(IADs::kIid, ads.ReceiveVoid()), S_OK);
  ScopedVariant bytes, upper, single;
  ASSERT_EQ(ads->Get(u"schemaIDGUID", bytes.get()), S_OK);
  ASSERT_EQ(bytes->vt, VT_ARRAY | VT_UI1);
  // The element count of dimension 0 must be exactly 16, so no byte is lost or added on the way
  // back.
  ASSERT_EQ(bytes->parray->rgsabound[0].cElements, 16u);
  EXPECT_EQ(std::memcmp(bytes->parray->pvData, guid, 16), 0);
  ASSERT_EQ(ads->Get(u"rangeUpper", upper.get()), S_OK);
  EXPECT_EQ(upper->lVal, 2000000000);
  ASSERT_EQ(ads->Get(u"isSingleValued", single.get()), S_OK);
  EXPECT_EQ(single->boolVal, VARIANT_FALSE);

  // Again: the object exists.
  EXPECT_EQ(schema->CreateDSObject(u"cn=testAttribute", attrs, 5, nullptr), MakeHresult(0x80071392));
  // Two values for a single-valued attribute.
  ADSVALUE two[2] = {v_upper, v_upper};
  // rangeUpper gets two values, 2000000000 and 5. The result is the code the table maps from
  // LDAP_CONSTRAINT_VIOLATION.
  two[1].Integer = 5;
  ADS_ATTR_INFO too_many[] = {attrs[0], attrs[1], Attr(u"rangeUpper", ADSTYPE_INTEGER, two, 2)};
  OLECHAR other[] = u"otherAttribute";
  ADSVALUE v_other{ADSTYPE_CASE_IGNORE_STRING, {}};
  v_other.CaseIgnoreString = other;
  // too_many[0] is a copy, so pointing it at a new cn leaves attrs untouched. A new name also
  // rules out "already exists" as the cause of the failure.
  too_many[0].pADsValues = &v_other;
  EXPECT_EQ(schema->CreateDSObject(u"cn=otherAttribute", too_many, 3, nullptr), MakeHresult(0x8007202F));
  EXPECT_EQ(schema->DeleteDSObject(u"cn=testAttribute"), S_OK);
  // After the first delete the entry is gone, so the second delete gives the no-such-object code.
  EXPECT_EQ(schema->DeleteDSObject(u"cn=testAttribute"), MakeHresult(0x80072030));
}

// Put and PutEx only stage changes; SetInfo sends them. A fresh binding later shows what actually
// reached the server.
TEST_F(AdsiDirectory, PutSetInfoAndAppend) {
  const OLECHAR* path = u"LDAP://CN=Jane Doe,CN=Users,DC=example,DC=test";
  auto user = Bind<IADs>(path);
  ASSERT_TRUE(user);
  ScopedVariant number, shell;
  number->vt = VT_I4;
  number->lVal = 10042;
  shell->vt = VT_BSTR;
  shell->bstrVal = SysAllocStringUtf8("/bin/zsh");
  ASSERT_EQ(user->Put(u"uidNumber", *number.get()), S_OK);
  ASSERT_EQ(user->Put(u"loginShell", *shell.get()), S_OK);
  ASSERT_EQ(user->SetInfo(), S_OK);

  auto group = Bind<IADs>(u"LDAP://CN=Unix Staff,CN=Users,DC=example,DC=test");
  ASSERT_TRUE(group);
  const OLECHAR* members[] = {u"jdoe"};
  ScopedVariant more;
  ASSERT_EQ(ADsBuildVarArrayStr(members, 1, more.get()), S_OK);
  // Appends the uid jdoe to the group. The repeat below fails with the code mapped from
  // LDAP_TYPE_OR_VALUE_EXISTS.
  ASSERT_EQ(group->PutEx(ADS_PROPERTY_APPEND, u"memberUid", *more.get()), S_OK);
  ASSERT_EQ(group->SetInfo(), S_OK);
  // Appending it again fails on the server and stays pending.
  ASSERT_EQ(group->PutEx(ADS_PROPERTY_APPEND, u"memberUid", *more.get()), S_OK);
  EXPECT_EQ(group->SetInfo(), MakeHresult(0x8007200D));

  // A fresh binding reads what was written.
  auto again = Bind<IADs>(path);
  ScopedVariant uid_number, login_shell;
  ASSERT_EQ(again->Get(u"uidNumber", uid_number.get()), S_OK);
  EXPECT_EQ(uid_number->vt, VT_I4);
  EXPECT_EQ(uid_number->lVal, 10042);
  ASSERT_EQ(again->Get(u"loginShell", login_shell.get()), S_OK);
  EXPECT_EQ(BstrToUtf8(login_shell->bstrVal), "/bin/zsh");
  // A lowercase DN and the spelling memberUID reach the same group and attribute. The first append
  // succeeded, so jdoe was absent; two values now means exactly one other uid was there before.
  auto staff = Bind<IADs>(u"LDAP://cn=unix staff,cn=users,dc=example,dc=test");
  ScopedVariant uids;
  ASSERT_EQ(staff->Get(u"memberUID", uids.get()), S_OK);
  ASSERT_EQ(uids->vt, VT_ARRAY | VT_VARIANT);
  EXPECT_EQ(uids->parray->rgsabound[0].cElements, 2u);
}

// The property cache shows pending changes before SetInfo, keeps them over
// a reload, and forgets nothing the server did not confirm.
TEST_F(AdsiDirectory, PendingChangesInTheCache) {
  auto user = Bind<IADs>(u"LDAP://CN=Unix Admin,CN=Users,DC=example,DC=test");
  ASSERT_TRUE(user);
  ScopedVariant shell;
  shell->vt = VT_BSTR;
  shell->bstrVal = SysAllocStringUtf8("/bin/sh");
  ASSERT_EQ(user->Put(u"loginShell", *shell.get()), S_OK);
  ScopedVariant empty;
  // An empty VARIANT is enough here because clearing carries no value.
  ASSERT_EQ(user->PutEx(ADS_PROPERTY_CLEAR, u"gecos", *empty.get()), S_OK);
  struct Case {
    const char* when;
    bool reload;
  };
  constexpr Case kCases[] = {{"before SetInfo", false}, {"after GetInfo", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.when);
    if (c.reload) {
      // GetInfo reloads from the server, yet the loop expects the same staged shell and the
      // cleared gecos. The pending changes must therefore survive the reload.
      ASSERT_EQ(user->GetInfo(), S_OK);
    }
    ScopedVariant value;
    ASSERT_EQ(user->Get(u"loginShell", value.get()), S_OK);
    EXPECT_EQ(BstrToUtf8(value->bstrVal), "/bin/sh");
    EXPECT_EQ(user->Get(u"gecos", value.reset()), E_ADS_PROPERTY_NOT_FOUND);
    ASSERT_EQ(user->Get(u"uidNumber", value.reset()), S_OK);  // untouched values stay readable
    // 10001 is the stored uidNumber, which no staged change touches.
    EXPECT_EQ(value->lVal, 10001);
  }
  // Another binding still sees the stored values until SetInfo.
  auto other = Bind<IADs>(u"LDAP://CN=Unix Admin,CN=Users,DC=example,DC=test");
  ScopedVariant stored;
  ASSERT_EQ(other->Get(u"loginShell", stored.get()), S_OK);
  EXPECT_EQ(BstrToUtf8(stored->bstrVal), "/bin/bash");
  ASSERT_EQ(user->SetInfo(), S_OK);
  // The second binding's cache still holds what it read when it was bound. Only its own GetInfo
  // brings in the values that SetInfo wrote.
  ASSERT_EQ(other->GetInfo(), S_OK);
  ASSERT_EQ(other->Get(u"loginShell", stored.reset()), S_OK);
  EXPECT_EQ(BstrToUtf8(stored->bstrVal), "/bin/sh");
  EXPECT_EQ(other->Get(u"gecos", stored.reset()), E_ADS_PROPERTY_NOT_FOUND);
  // Bad requests leave nothing pending.
  EXPECT_EQ(user->PutEx(7, u"gecos", *shell.get()), E_ADS_BAD_PARAMETER);
  EXPECT_EQ(user->Put(u"", *shell.get()), E_ADS_BAD_PARAMETER);
  // If either bad request had staged a change, this SetInfo would send it, so S_OK here shows
  // nothing was queued.
  EXPECT_EQ(user->SetInfo(), S_OK);
}

TEST_F(AdsiDirectory, SetObjectAttributesAppendsOnce) {
  auto user_class = Bind<IDirectoryObject>(u"LDAP://CN=user,CN=Schema,CN=Configuration,DC=example,DC=test");
  ASSERT_TRUE(user_class);
  OLECHAR name[] = u"posixAccount";
  ADSVALUE value{ADSTYPE_CASE_IGNORE_STRING, {}};
  value.CaseIgnoreString = name;
  ADS_ATTR_INFO append = Attr(u"auxiliaryClass", ADSTYPE_CASE_IGNORE_STRING, &value, 1, ADS_ATTR_APPEND);
  // Starts at 99 so the check shows the call really wrote the count. The failed append must reset
  // it to 0.
  uint32_t modified = 99;
  EXPECT_EQ(user_class->SetObjectAttributes(&append, 1, &modified), S_OK);
  EXPECT_EQ(modified, 1u);
  EXPECT_EQ(user_class->SetObjectAttributes(&append, 1, &modified), MakeHresult(0x8007200D));
  EXPECT_EQ(modified, 0u);
  // Clearing with no values removes the appended class, so the schema class is as before for later
  // tests.
  ADS_ATTR_INFO clear = Attr(u"auxiliaryClass", ADSTYPE_CASE_IGNORE_STRING, nullptr, 0, ADS_ATTR_CLEAR);
  EXPECT_EQ(user_class->SetObjectAttributes(&clear, 1, &modified), S_OK);
}

TEST_F(AdsiDirectory, OneLevelSearchFindsRowsOrNone) {
  auto schema = Bind<IDirectorySearch>(kSchemaPath);
  ASSERT_TRUE(schema);
  ADS_SEARCHPREF_INFO prefs[2] = {};
  prefs[0].dwSearchPref = ADS_SEARCHPREF_SEARCH_SCOPE;
  prefs[0].vValue.dwType = ADSTYPE_INTEGER;
  prefs[0].vValue.Integer = ADS_SCOPE_ONELEVEL;
  prefs[1].dwSearchPref = ADS_SEARCHPREF_ASYNCHRONOUS;
  prefs[1].vValue.dwType = ADSTYPE_BOOLEAN;
  // The overall result reports that some preferences failed, not a failure of the call. Per-entry
  // dwStatus shows that scope was accepted and the asynchronous preference was refused.
  EXPECT_EQ(schema->SetSearchPreference(prefs, 2), S_ADS_ERRORSOCCURRED);
  EXPECT_EQ(prefs[0].dwStatus, ADS_STATUS_S_OK);
  EXPECT_EQ(prefs[1].dwStatus, ADS_STATUS_INVALID_SEARCHPREF);

  struct Case {
    const OLECHAR* filter;
    HRESULT first_row;
  };
  const Case kCases[] = {
      {u"(|(cn=user)(governsID=1.2.840.113556.1.5.9))", S_OK},
      {u"(governsID=1.2.840.113556.1.5.8)", S_OK},
      {u"(cn=posixAccount)", S_ADS_NOMORE_ROWS},
      {u"(cn=Schema)", S_ADS_NOMORE_ROWS},  // the container itself is not its own child
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.filter, c.filter + std::char_traits<OLECHAR>::length(c.filter)));
    ADS_SEARCH_HANDLE handle = nullptr;
    // A null name list with the count 0xFFFFFFFF asks for every attribute. Each case opens its own
    // handle and closes it at the end.
    ASSERT_EQ(schema->ExecuteSearch(c.filter, nullptr, 0xFFFFFFFF, &handle), S_OK);
    EXPECT_EQ(schema->GetFirstRow(handle), c.first_row);
    if (c.first_row == S_OK) {
      ADS_SEARCH_COLUMN column;
      // Reads cn from the first row. FreeColumn releases what GetColumn allocated into the column.
      ASSERT_EQ(schema->GetColumn(handle, u"cn", &column), S_OK);
      EXPECT_EQ(column.dwNumValues, 1u);
      EXPECT_EQ(column.dwADsType, ADSTYPE_CASE_IGNORE_STRING);
      EXPECT_EQ(schema->FreeColumn(&column), S_OK);
      EXPECT_EQ(schema->AbandonSearch(handle), S_OK);
      // After AbandonSearch, GetNextRow reports no more rows, even for a filter that could match
      // further entries.
      EXPECT_EQ(schema->GetNextRow(handle), S_ADS_NOMORE_ROWS);
    }
    EXPECT_EQ(schema->CloseSearchHandle(handle), S_OK);
    // A second close of the same handle is refused, so a handle is invalid once closed.
    EXPECT_EQ(schema->CloseSearchHandle(handle), E_ADS_BAD_PARAMETER);
  }
  ADS_SEARCH_HANDLE handle = nullptr;
  // A malformed filter gives the code mapped from LDAP_FILTER_ERROR, and the handle stays null.
  EXPECT_EQ(schema->ExecuteSearch(u"(cn=unbalanced", nullptr, 0xFFFFFFFF, &handle), MakeHresult(0x8007203E));
  EXPECT_EQ(handle, nullptr);
}

// Where a password may go. The server is reached as a path names it
// («127.0.0.1:port»), which the default (the ldapi socket) does not
// configure; the password in the files is the right one, so every refusal
// below means it was not sent, and every success that it was.
TEST_F(AdsiDirectory, PasswordOnlyToConfiguredHostsOverVerifiedTls) {
  std::string server = directory_->tcp_uri().substr(std::strlen("ldap://"));
  // Removing the scheme and the final '/' leaves host:port. The path then names that host
  // explicitly instead of using the configured default.
  server.pop_back();  // the URI's closing '/'
  std::u16string path = u"LDAP://" + Utf16(server) + u"/DC=example,DC=test";
  std::ifstream original(directory_->credentials_file());
  std::string dn, password;
  // The test directory's own credentials file holds the DN on its first line and the password on
  // its second.
  std::getline(original, dn);
  std::getline(original, password);
  // The authorities ldap.conf names here; none of them signed the test server's certificate.
  const std::string untrusted = "/etc/ssl/certs/ca-certificates.crt";
  const HRESULT kLogonFailure = HRESULT_FROM_WIN32(ERROR_LOGON_FAILURE);
  const HRESULT kNoTls = LdapResultToHresult(LDAP_CONFIDENTIALITY_REQUIRED);
  struct Case {
    const char* what;
    std::string file;  // the credentials file's text
    mode_t mode;
    std::string ca;       // LDAPTLS_CACERT
    std::string ldapuri;  // LDAPURI
    HRESULT expected;     // S_FALSE: what SASL gets, as without the file
  };
  const std::string ldapi = directory_->ldapi_uri(), tcp = directory_->tcp_uri(), ca = directory_->ca_file();
  const Case kCases[] = {
      {"host line", dn + "\n" + password + "\nhost 127.0.0.1\n", 0600, ca, ldapi, S_OK},
      {"host line, CRLF and blank lines", dn + "\r\n" + password + "\r\n\r\nhost 127.0.0.1\r\n", 0600, ca, ldapi, S_OK},
      {"the configured URI's host", dn + "\n" + password + "\n", 0600, ca, ldapi + " " + tcp, S_OK},
      {"wrong password, sent", dn + "\n" + password + "x\nhost 127.0.0.1\n", 0600, ca, ldapi, kLogonFailure},
      // Not configured: SASL only, which the test server cannot do.
      {"host not configured", dn + "\n" + password + "\n", 0600, ca, ldapi, S_FALSE},
      {"other hosts configured", dn + "\n" + password + "\nhost localhost\nhost [::1]\n", 0600, ca, ldapi, S_FALSE},
      {"certificate not trusted", dn + "\n" + password + "\nhost 127.0.0.1\n", 0600, untrusted, ldapi, kNoTls},
      {"empty password", dn + "\n\nhost 127.0.0.1\n", 0600, ca, ldapi, kLogonFailure},
      {"readable by the group", dn + "\n" + password + "\nhost 127.0.0.1\n", 0640, ca, ldapi, E_ACCESSDENIED},
      {"readable by all", dn + "\n" + password + "\nhost 127.0.0.1\n", 0644, ca, ldapi, E_ACCESSDENIED},
      {"no password line", dn, 0600, ca, ldapi, E_INVALIDARG},
      {"host with a port", dn + "\n" + password + "\nhost 127.0.0.1:389\n", 0600, ca, ldapi, E_INVALIDARG},
      {"unknown line", dn + "\n" + password + "\nhosts 127.0.0.1\n", 0600, ca, ldapi, E_INVALIDARG},
  };
  char folder[] = "/tmp/trvcred.XXXXXX";
  // The credentials file goes in a new private directory. The environment variable set next points
  // the provider at it.
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/ldap-credentials";
  setenv("TREVALO_LDAP_CREDENTIALS", file.c_str(), 1);
  HRESULT sasl = S_OK;  // the logged-on user's bind: no Kerberos here
  {
    ComPtr<IADs> object;
    // Binding with no credentials file at all records the failure code of the SASL-only route. The
    // cases marked S_FALSE must reproduce exactly this code.
    sasl = ADsGetObject(path.c_str(), IADs::kIid, object.ReceiveVoid());
    ASSERT_TRUE(FAILED(sasl));
  }
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case rewrites the file from scratch. It then sets the mode, the trusted authorities and
    // LDAPURI before the bind.
    unlink(file.c_str());
    {
      std::ofstream out(file);
      out << c.file;
    }
    // chmod runs after the write because the mode at creation depends on the umask. The 0640 and
    // 0644 cases need exactly those bits to be refused.
    ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    setenv("LDAPTLS_CACERT", c.ca.c_str(), 1);
    setenv("LDAPURI", c.ldapuri.c_str(), 1);
    ComPtr<IADs> object;
    HRESULT hr = ADsGetObject(path.c_str(), IADs::kIid, object.ReceiveVoid());
    EXPECT_EQ(hr, c.expected == S_FALSE ? sasl : c.expected) << std::hex << hr;
  }
  // A password the caller gives goes to the configured server only, and
  // never empty.
  std::u16string user = Utf16(dn), secret = Utf16(password);
  // With the file gone, ADsOpenObject can use only the password passed to it. UseAsDefault
  // restores the LDAPURI that the loop overwrote.
  unlink(file.c_str());
  directory_->UseAsDefault();
  struct Given {
    const char* what;
    std::u16string path;
    std::u16string password;
    HRESULT expected;
  };
  const Given kGiven[] = {
      {"the configured server", u"LDAP://DC=example,DC=test", secret, S_OK},
      {"a host nobody configured", path, secret, E_ACCESSDENIED},
      {"empty password", u"LDAP://DC=example,DC=test", u"", kLogonFailure},
  };
  for (const Given& g : kGiven) {
    SCOPED_TRACE(g.what);
    ComPtr<IADs> object;
    EXPECT_EQ(ADsOpenObject(g.path.c_str(), user.c_str(), g.password.c_str(), ADS_SECURE_AUTHENTICATION, IADs::kIid,
                            object.ReceiveVoid()),
              g.expected);
  }
  directory_->UseAsDefault();
  std::filesystem::remove_all(folder);
}

// A connection of the caller's own binds as the provider does: EXTERNAL on
// the socket, the credentials file's password over TLS to its host.
TEST_F(AdsiDirectory, LdapConnectionBoundAsTheUser) {
  struct Case {
    const char* what;
    std::string ldapuri;
    HRESULT expected;
  };
  const Case kCases[] = {
      {"socket", directory_->ldapi_uri(), S_OK},
      {"tcp", directory_->tcp_uri(), S_OK},
      {"no server configured", " ", LdapResultToHresult(LDAP_SERVER_DOWN)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    setenv("LDAPURI", c.ldapuri.c_str(), 1);
    // Starts from a non-null value so the failure case proves LdapBindAsUser writes nullptr.
    LDAP* ld = reinterpret_cast<LDAP*>(1);
    ASSERT_EQ(LdapBindAsUser(&ld), c.expected);
    if (FAILED(c.expected)) {
      EXPECT_EQ(ld, nullptr);
      continue;
    }
    struct berval* who = nullptr;
    ASSERT_EQ(ldap_whoami_s(ld, &who, nullptr, nullptr), LDAP_SUCCESS);
    std::string id(who->bv_val, who->bv_len);
    // Both the socket and the TCP route must end up bound as the administrator. DNs compare
    // case-insensitively, hence strcasecmp.
    EXPECT_EQ(strcasecmp(id.c_str(), "dn:cn=administrator,cn=users,dc=example,dc=test"), 0) << id;
    ber_bvfree(who);
    ldap_unbind_ext_s(ld, nullptr, nullptr);
  }
  directory_->UseAsDefault();
}

TEST_F(AdsiDirectory, RootDseRefusesWritesOnAPlainServer) {
  auto root = Bind<IADs>(u"LDAP://RootDSE");
  ScopedVariant one;
  one->vt = VT_I4;
  one->lVal = 1;
  ASSERT_EQ(root->Put(u"schemaUpdateNow", *one.get()), S_OK);
  // Put only stages the value. The server refuses the write at SetInfo with the code mapped from
  // LDAP_UNWILLING_TO_PERFORM.
  EXPECT_EQ(root->SetInfo(), MakeHresult(0x80072035));
}

}  // namespace
