// The schema extension run: find the schema master, check rights, make it
// writeable, look for conflicts, create the definitions, attach the classes.
#include "schema_run.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "console.h"
#include "platform/codepage.h"
#include "platform/error_codes.h"
#include "platform/message_box.h"
#include "platform/registry.h"

namespace schemaext {

using namespace platform;

namespace {

// Registry key on the schema master. EnsureSchemaWriteable reads kUpdateAllowed under it and, with
// consent, sets it to 1.
constexpr char kParametersKey[] = "System\\CurrentControlSet\\Services\\NTDS\\Parameters";
constexpr char kUpdateAllowed[] = "Schema Update Allowed";

// Binds with secure authentication and passes no user name or password.
HRESULT Open(const std::u16string& path, REFIID iid, void** object) {
  return ADsOpenObject(path.c_str(), nullptr, nullptr, ADS_SECURE_AUTHENTICATION, iid, object);
}

// Reads one string attribute.
HRESULT GetString(IADs* object, const OLECHAR* name, std::u16string* out) {
  // A failed Get is returned as it is. A value that is not a BSTR gives DISP_E_TYPEMISMATCH; in
  // both cases *out is left unchanged.
  ScopedVariant value;
  HRESULT hr = object->Get(name, value.get());
  if (FAILED(hr)) return hr;
  if (value->vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
  *out = std::u16string(BstrView(value->bstrVal));
  return S_OK;
}

// Folds only ASCII A–Z, so other characters must match exactly. Strings of different lengths never
// match; "ClassSchema" and "classSchema" do.
bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= u'A' && a[i] <= u'Z' ? a[i] + 32 : a[i];
    char16_t y = b[i] >= u'A' && b[i] <= u'Z' ? b[i] + 32 : b[i];
    if (x != y) return false;
  }
  return true;
}

// Owns the strings and values of an ADS_ATTR_INFO list while it is in use.
class AttributeList {
 public:
  void String(std::u16string_view name, std::u16string_view value) { Strings(name, std::span(&value, 1)); }
  // Each value is copied into text_, so CaseIgnoreString stays valid after the caller's views end.
  // An empty span adds an entry with no values.
  void Strings(std::u16string_view name, std::span<const std::u16string_view> values) {
    auto& entry = Add(name, ADSTYPE_CASE_IGNORE_STRING, values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      text_.emplace_back(values[i]);
      entry.values[i].CaseIgnoreString = text_.back().data();
    }
  }
  // The int32_t bit pattern is stored unchanged in the unsigned field, so negative values keep
  // their bits.
  void Integer(std::u16string_view name, int32_t value) {
    Add(name, ADSTYPE_INTEGER, 1).values[0].Integer = static_cast<uint32_t>(value);
  }
  void Boolean(std::u16string_view name, bool value) { Add(name, ADSTYPE_BOOLEAN, 1).values[0].Boolean = value; }
  // The 16 GUID bytes are copied into bytes_; OctetString points at that copy and records length
  // 16.
  void Octets(std::u16string_view name, const GuidBytes& bytes) {
    auto& entry = Add(name, ADSTYPE_OCTET_STRING, 1);
    bytes_.emplace_back(bytes);
    entry.values[0].OctetString = {static_cast<uint32_t>(bytes.size()), bytes_.back().data()};
  }
  // REQUIRES: no Add after this call while the result is in use.
  std::vector<ADS_ATTR_INFO> Infos() {
    // The infos point into entries_, so the AttributeList must live while they are used. Every
    // entry is ADS_ATTR_UPDATE, and entries keep the order they were added in.
    std::vector<ADS_ATTR_INFO> infos;
    for (auto& e : entries_)
      infos.push_back({e.name.data(), ADS_ATTR_UPDATE, e.type, e.values.data(), static_cast<uint32_t>(e.values.size())});
    return infos;
  }

 private:
  struct Entry {
    std::u16string name;
    ADSTYPE type;
    std::vector<ADSVALUE> values;
  };
  // Tags every value with the entry's type. The returned reference stays valid because entries_ is
  // a deque.
  Entry& Add(std::u16string_view name, ADSTYPE type, size_t count) {
    Entry& e = entries_.emplace_back(Entry{std::u16string(name), type, std::vector<ADSVALUE>(count)});
    for (auto& v : e.values) v.dwType = type;
    return e;
  }
  std::deque<Entry> entries_;           // deques: no element moves when another is added
  std::deque<std::u16string> text_;
  std::deque<GuidBytes> bytes_;
};

// The object is created as "cn=<name>", for example "cn=uidNumber". Only an exact S_OK counts as
// success; any other result, even another success code, is reported as a failure.
bool CreateEach(IDirectoryObject* container, std::u16string_view name, AttributeList& list,
                std::string_view success_line, std::string_view failure_message) {
  std::u16string rdn = u"cn=" + std::u16string(name);
  std::vector<ADS_ATTR_INFO> infos = list.Infos();
  ComPtr<IDispatch> created;
  HRESULT hr = container->CreateDSObject(rdn.c_str(), infos.data(), static_cast<uint32_t>(infos.size()),
                                         created.Receive());
  if (hr == S_OK) {
    PrintLine("%s", success_line);
    return true;
  }
  ReportFailure(failure_message, hr);
  return false;
}

// One key without echo when key_fd is a terminal; no wait otherwise.
void WaitForKey(int key_fd) {
  // When key_fd is not a terminal it returns at once, so runs with redirected input never block.
  if (!isatty(key_fd)) return;
  termios saved;
  // If the terminal settings cannot be read, it returns without waiting, since it could not
  // restore them afterwards.
  if (tcgetattr(key_fd, &saved) != 0) return;
  termios raw = saved;
  // Clearing ICANON makes one keypress, not a whole line, end the read; clearing ECHO keeps the
  // key from showing.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // VMIN 1 with VTIME 0 makes read block until one byte arrives.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(key_fd, TCSANOW, &raw);
  char key;
  // Only an interrupted read is retried. End of input or any other error ends the wait.
  while (read(key_fd, &key, 1) < 0 && errno == EINTR) {
  }
  // Restores the saved settings so the terminal is left as it was found.
  tcsetattr(key_fd, TCSANOW, &saved);
}

// Steps 2 to 11; returns the exit status. What it binds is released when it
// returns, before COM is uninitialised.
int RunSteps() {
  std::u16string host;
  ComPtr<IADs> master_container;
  // Every step up to the schema container bind returns kExitEndedEarly on failure, before any
  // definition is created.
  HRESULT hr = FindSchemaMaster(&host, &master_container);
  if (FAILED(hr)) {
    ReportFailure("Can't bind to the Schema Master", hr);
    return kExitEndedEarly;
  }
  hr = CheckSchemaRights(master_container.get());
  if (FAILED(hr)) {
    ReportFailure("User has no rights to extend the schema", hr);
    return kExitEndedEarly;
  }
  // CheckSchemaRights returns 1 when either right is missing. FAILED does not catch 1, so it is
  // tested here.
  if (hr == 1) {
    PrintLine("User has no rights to extend the schema");
    return kExitEndedEarly;
  }
  // failed records refresh failures and creation_failed records creation and attachment failures.
  // Either one gives kExitWithFailures.
  bool failed = false;
  // Only a failure code ends the run here. EnsureSchemaWriteable's 0 and 1 both go on to the
  // conflict check.
  hr = EnsureSchemaWriteable(host);
  if (FAILED(hr)) {
    ReportFailure("Unable to modify Registry", hr);
    return kExitEndedEarly;
  }
  bool conflict = false;
  std::u16string conflict_name;
  // Class probes run first. Attribute probes run only when those succeeded and found nothing, so
  // conflict_name holds the first hit.
  hr = CheckNamingConflicts(master_container.get(), ClassProbes(), &conflict, &conflict_name);
  if (SUCCEEDED(hr) && !conflict) hr = CheckNamingConflicts(master_container.get(), AttributeProbes(), &conflict, &conflict_name);
  if (FAILED(hr)) {
    ReportFailure("Error checking naming conflicts", hr);
    return kExitEndedEarly;
  }
  // A conflict is only reported and creation still runs. CreateEach then reports each item that
  // cannot be created.
  if (conflict) PrintLine("Class or Attribute: %S already exists - continuing...", std::u16string_view(conflict_name));

  ComPtr<IADs> root;
  // Unlike FindSchemaMaster, this bind uses ADsGetObject and a path that names no server.
  hr = ADsGetObject(u"LDAP://RootDSE", IADs::kIid, root.ReceiveVoid());
  if (FAILED(hr)) {
    ReportFailure("Binding to the RootDSE failed", hr);
    return kExitEndedEarly;
  }
  std::u16string naming_context;
  hr = GetString(root.get(), u"schemaNamingContext", &naming_context);
  if (FAILED(hr)) {
    ReportFailure("Couldn't get schema naming context", hr);
    return kExitEndedEarly;
  }
  // The schema path and the link paths all go to the master host that FindSchemaMaster found.
  std::u16string prefix = u"LDAP://" + host + u"/";
  std::u16string schema_path = prefix + naming_context;
  PrintLine("ds path = %S", std::u16string_view(schema_path));
  ComPtr<IDirectoryObject> schema;
  hr = ADsGetObject(schema_path.c_str(), IDirectoryObject::kIid, schema.ReceiveVoid());
  if (FAILED(hr)) {
    // Nothing can be created without it.
    ReportFailure("Can't bind to the schema container", hr);
    return kExitEndedEarly;
  }

  // Attributes come first and the cache is refreshed before the classes, whose mayContain lists
  // name those attributes.
  bool creation_failed = CreateAttributeDefinitions(schema.get());
  if (hr = RefreshSchemaCache(host); FAILED(hr)) {
    ReportFailure("Updating Schema failed.", hr);
    failed = true;
  }
  // The call sits left of ||, so it runs even after an earlier failure; the other order would skip
  // it.
  creation_failed = CreateClassDefinitions(schema.get()) || creation_failed;
  if (hr = RefreshSchemaCache(host); FAILED(hr)) {
    ReportFailure("Updating Schema failed.", hr);
    failed = true;
  }
  for (const AuxiliaryLink& link : AuxiliaryLinks()) {
    std::u16string class_path = prefix + std::u16string(link.target) + u"," + naming_context;
    // Same ordering as above: every link is tried even when an earlier one failed.
    creation_failed = AttachAuxiliaryClass(link.class_name, class_path) != 0 || creation_failed;
  }
  if (hr = RefreshSchemaCache(host); FAILED(hr)) {
    ReportFailure("Updating Schema failed.", hr);
    failed = true;
  }
  // Refresh failures alone do not print this notice; they were already reported.
  if (creation_failed) {
    WriteText("\nErrors encountered in extending schema. Please review\n");
    WriteText("output to insure all attributes and classes have been\n");
    WriteText("added correctly. Run setup again if necessary.\n");
  }
  return failed || creation_failed ? kExitWithFailures : kExitComplete;
}

}  // namespace

// Steps through RootDSE, then the schema container, then the object fsmoRoleOwner names, then its
// parent's dNSHostName, and binds the schema container on that host. Any failure returns its code.
HRESULT FindSchemaMaster(std::u16string* host, ComPtr<IADs>* container) {
  ComPtr<IADs> root;
  HRESULT hr = Open(u"LDAP://RootDSE", IADs::kIid, root.ReceiveVoid());
  if (FAILED(hr)) return hr;
  std::u16string naming_context;
  if (hr = GetString(root.get(), u"schemaNamingContext", &naming_context); FAILED(hr)) return hr;
  ComPtr<IADs> schema;
  if (hr = Open(u"LDAP://" + naming_context, IADs::kIid, schema.ReceiveVoid()); FAILED(hr)) return hr;
  std::u16string owner;
  if (hr = GetString(schema.get(), u"fsmoRoleOwner", &owner); FAILED(hr)) return hr;
  ComPtr<IADs> settings;
  if (hr = Open(u"LDAP://" + owner, IADs::kIid, settings.ReceiveVoid()); FAILED(hr)) return hr;
  ScopedBstr parent;
  if (hr = settings->get_Parent(parent.receive()); FAILED(hr)) return hr;
  ComPtr<IADs> server;
  if (hr = Open(std::u16string(BstrView(parent.get())), IADs::kIid, server.ReceiveVoid()); FAILED(hr)) return hr;
  std::u16string dns_host;
  if (hr = GetString(server.get(), u"dNSHostName", &dns_host); FAILED(hr)) return hr;
  // Directory data names the host; it must not be able to name a socket or
  // smuggle a path into the ones built from it.
  if (!IsServerName(dns_host)) return E_ADS_BAD_PATHNAME;
  ComPtr<IADs> master;
  // The container is bound through the master host so later calls reach that host.
  if (hr = Open(u"LDAP://" + dns_host + u"/" + naming_context, IADs::kIid, master.ReceiveVoid()); FAILED(hr)) return hr;
  *host = std::move(dns_host);
  *container = std::move(master);
  return S_OK;
}

// Asks the server for allowedChildClassesEffective, then reads it. Returns 0 only when both
// attributeSchema and classSchema are listed, in any case. An empty list gives 1.
HRESULT CheckSchemaRights(IADs* container) {
  const OLECHAR* names[] = {u"allowedChildClassesEffective"};
  ScopedVariant list;
  HRESULT hr = ADsBuildVarArrayStr(names, 1, list.get());
  if (FAILED(hr)) return hr;
  if (hr = container->GetInfoEx(*list.get(), 0); FAILED(hr)) return hr;
  ScopedVariant classes;
  if (hr = container->GetEx(u"allowedChildClassesEffective", classes.get()); FAILED(hr)) return hr;
  // Elements are read into a VARIANT, so the array must hold VARIANTs.
  SAFEARRAY* array = nullptr;
  VARTYPE element = VT_EMPTY;
  if (hr = VariantGetArray(classes.get(), &array, &element); FAILED(hr)) return hr;
  if (element != VT_VARIANT) return DISP_E_TYPEMISMATCH;
  // If the bound calls did not run, lower 0 and upper -1 would make the loop empty. A
  // three-element zero-based array gives i = 0, 1, 2.
  int32_t lower = 0, upper = -1;
  if (hr = SafeArrayGetLBound(array, 1, &lower); FAILED(hr)) return hr;
  if (hr = SafeArrayGetUBound(array, 1, &upper); FAILED(hr)) return hr;
  bool attribute_schema = false, class_schema = false;
  for (int32_t i = lower; i <= upper; ++i) {
    ScopedVariant item;
    if (hr = SafeArrayGetElement(array, &i, item.get()); FAILED(hr)) return hr;
    // Elements that are not strings are skipped, not treated as errors.
    if (item->vt != VT_BSTR) continue;
    attribute_schema = attribute_schema || EqualsIgnoringCase(BstrView(item->bstrVal), u"attributeSchema");
    class_schema = class_schema || EqualsIgnoringCase(BstrView(item->bstrVal), u"classSchema");
  }
  return attribute_schema && class_schema ? 0 : 1;
}

// Returns 0 when the value already is 1 or has just been set. Returns 1 when the user declines or
// the write fails, and E_FAIL when the registry cannot be reached or read.
HRESULT EnsureSchemaWriteable(const std::u16string& host) {
  HKEY remote = nullptr;
  // The remote machine is named "\\" followed by the master's host name.
  if (RegConnectRegistry("\\\\" + Utf16ToUtf8(host), HKEY_LOCAL_MACHINE, &remote) != ERROR_SUCCESS) return E_FAIL;
  HKEY key = nullptr;
  if (RegOpenKey(remote, kParametersKey, KEY_READ, &key) != ERROR_SUCCESS) {
    RegCloseKey(remote);
    return E_FAIL;
  }
  // data starts zeroed, so a missing value reads as 0 and not as 1.
  uint8_t data[4] = {};
  uint32_t type = 0, size = sizeof data;
  uint32_t rc = RegQueryValue(key, kUpdateAllowed, &type, data, &size);
  RegCloseKey(key);
  uint32_t allowed = 0;
  std::memcpy(&allowed, data, sizeof allowed);
  if (rc == ERROR_SUCCESS && allowed == 1) {
    RegCloseKey(remote);
    return 0;
  }
  // A missing value leads to the question. Any other read error ends with E_FAIL.
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) {
    RegCloseKey(remote);
    return E_FAIL;
  }
  // Nothing is written unless the answer is IDYES.
  int answer = MessageBox(nullptr, "The schema master is not writeable. Do you want to make it writeable?",
                          "BRELAN Extend Schema Wizard", MB_YESNO | MB_ICONEXCLAMATION);
  if (answer != IDYES) {
    RegCloseKey(remote);
    return 1;
  }
  // The key is opened again for writing, because the first handle was read-only and is already
  // closed.
  if (RegOpenKey(remote, kParametersKey, KEY_WRITE, &key) != ERROR_SUCCESS) {
    RegCloseKey(remote);
    return 1;
  }
  const uint32_t one = 1;
  uint8_t bytes[4];
  std::memcpy(bytes, &one, sizeof bytes);  // REG_DWORD: little-endian
  rc = RegSetValue(key, kUpdateAllowed, REG_DWORD, bytes, sizeof bytes);
  RegCloseKey(key);
  RegCloseKey(remote);
  // Both handles are closed on every path before this point.
  if (rc == ERROR_SUCCESS) return 0;
  MessageBox(nullptr, "Could not set the Schema Master as writeable.", "Extend Schema Wizard",
             MB_OK | MB_ICONEXCLAMATION);
  return 1;
}

// Searches one level below the container's own path, one search per probe, and stops at the first
// match. *conflict is never cleared here, so the caller must start it at false.
HRESULT CheckNamingConflicts(IADs* container, std::span<const ConflictProbe> probes, bool* conflict,
                             std::u16string* name) {
  ScopedBstr path;
  HRESULT hr = container->get_ADsPath(path.receive());
  if (FAILED(hr)) return hr;
  ComPtr<IDirectorySearch> search;
  if (hr = Open(std::u16string(BstrView(path.get())), IDirectorySearch::kIid, search.ReceiveVoid()); FAILED(hr))
    return hr;
  ADS_SEARCHPREF_INFO scope{};
  scope.dwSearchPref = ADS_SEARCHPREF_SEARCH_SCOPE;
  scope.vValue.dwType = ADSTYPE_INTEGER;
  scope.vValue.Integer = ADS_SCOPE_ONELEVEL;
  // Any result other than S_OK counts as failure; a non-S_OK success code becomes E_FAIL.
  if (hr = search->SetSearchPreference(&scope, 1); hr != S_OK) return FAILED(hr) ? hr : E_FAIL;

  for (const ConflictProbe& probe : probes) {
    OLECHAR* encoded = nullptr;
    // The GUID bytes are encoded for the filter and freed right after being copied into it.
    hr = ADsEncodeBinaryData(probe.guid.data(), static_cast<uint32_t>(probe.guid.size()), &encoded);
    if (FAILED(hr)) return hr;
    std::u16string oid(probe.oid);
    // For uidNumber this gives
    // (|(cn=uidNumber)(attributeID=1.3.6.1.1.1.1.0)(governsID=1.3.6.1.1.1.1.0)(schemaIDGUID=<encoded>)).
    std::u16string filter = u"(|(cn=" + std::u16string(probe.name) + u")(attributeID=" + oid + u")(governsID=" + oid +
                            u")(schemaIDGUID=" + std::u16string(encoded) + u"))";
    FreeADsMem(encoded);
    ADS_SEARCH_HANDLE handle = nullptr;
    const OLECHAR* no_attributes[] = {nullptr};  // only the presence of a row counts
    hr = search->ExecuteSearch(filter.c_str(), no_attributes, 0, &handle);
    if (FAILED(hr)) return hr;
    hr = search->GetFirstRow(handle);
    // The fetch is tried up to kRowFetchAttempts times in all while it fails. S_OK means a row
    // exists; another success code means no row.
    for (int attempt = 1; FAILED(hr) && attempt < kRowFetchAttempts; ++attempt) hr = search->GetFirstRow(handle);
    if (hr == S_OK) {
      *conflict = true;
      *name = std::u16string(probe.name);
      search->AbandonSearch(handle);
    }
    search->CloseSearchHandle(handle);
    if (FAILED(hr)) return hr;  // the row could not be fetched: the check cannot tell
    // Stops at the first conflict, so conflict_name names one object only.
    if (*conflict) break;
  }
  // Returns S_OK after a conflict, otherwise the last probe's no-row result, which is a success
  // code.
  return hr;
}

// Returns true when any attribute failed, the inverse of CreateEach. Every attribute is still
// tried. Each gets a fresh list, and only uidNumber and gidNumber have ranged set.
bool CreateAttributeDefinitions(IDirectoryObject* container) {
  bool any_failed = false;
  for (const AttributeDefinition& a : AttributeDefinitions()) {
    AttributeList list;
    list.String(u"cn", a.name);
    list.Boolean(u"isSingleValued", a.single_valued);
    list.String(u"objectClass", u"attributeSchema");
    list.String(u"attributeID", a.attribute_id);
    list.String(u"attributeSyntax", a.attribute_syntax);
    list.Integer(u"oMSyntax", a.om_syntax);
    list.Octets(u"schemaIdGUID", a.schema_id_guid);
    list.String(u"adminDescription", a.admin_description);
    list.Integer(u"searchFlags", a.search_flags);
    if (a.ranged) {
      list.Integer(u"rangeLower", a.range_lower);
      list.Integer(u"rangeUpper", a.range_upper);
    }
    if (!CreateEach(container, a.name, list, a.success_line, a.failure_message)) any_failed = true;
  }
  return any_failed;
}

// Like the attribute loop, it returns true when any class failed. mayContain is written with all
// its names in one entry.
bool CreateClassDefinitions(IDirectoryObject* container) {
  bool any_failed = false;
  for (const ClassDefinition& c : ClassDefinitions()) {
    AttributeList list;
    list.String(u"cn", c.name);
    list.String(u"objectClass", u"classSchema");
    list.String(u"governsID", c.governs_id);
    list.Integer(u"objectClassCategory", kObjectClassCategoryAuxiliary);
    list.Octets(u"schemaIdGUID", c.schema_id_guid);
    list.String(u"defaultSecurityDescriptor", kDefaultSecurityDescriptor);
    list.Boolean(u"defaultHidingValue", kDefaultHidingValue);
    list.String(u"subClassOf", kSubClassOf);
    list.String(u"adminDescription", c.admin_description);
    list.Strings(u"mayContain", c.may_contain);
    if (!CreateEach(container, c.name, list, c.success_line, c.failure_message)) any_failed = true;
  }
  return any_failed;
}

// Put only stages schemaUpdateNow = 1 on the master's rootDSE; SetInfo sends it.
HRESULT RefreshSchemaCache(const std::u16string& host) {
  ComPtr<IADs> root;
  HRESULT hr = Open(u"LDAP://" + host + u"/rootDSE", IADs::kIid, root.ReceiveVoid());
  if (FAILED(hr)) return hr;
  ScopedVariant one;
  one->vt = VT_I4;
  one->lVal = 1;
  if (hr = root->Put(u"schemaUpdateNow", *one.get()); FAILED(hr)) return hr;
  return root->SetInfo();
}

// Returns 0 or 1, and RunSteps treats any nonzero value as a failure. ADS_ATTR_APPEND adds
// class_name to the existing auxiliaryClass values and keeps the others.
int AttachAuxiliaryClass(std::u16string_view class_name, const std::u16string& class_path) {
  ComPtr<IDirectoryObject> target;
  if (FAILED(ADsGetObject(class_path.c_str(), IDirectoryObject::kIid, target.ReceiveVoid()))) {
    PrintLine("Unable to get: %S class", std::u16string_view(class_path));
    return 1;
  }
  std::u16string value(class_name);
  OLECHAR attribute[] = u"auxiliaryClass";
  ADSVALUE v{};
  v.dwType = ADSTYPE_CASE_IGNORE_STRING;
  v.CaseIgnoreString = value.data();
  ADS_ATTR_INFO info{attribute, ADS_ATTR_APPEND, ADSTYPE_CASE_IGNORE_STRING, &v, 1};
  uint32_t modified = 0;
  if (FAILED(target->SetObjectAttributes(&info, 1, &modified))) {
    PrintLine("unable to add %S to %S", class_name, std::u16string_view(class_path));
    return 1;
  }
  PrintLine("added %S class to %S class", class_name, std::u16string_view(class_path));
  return 0;
}

// RunSteps runs even when COM setup fails, and CoUninitialize is called only after a successful
// setup. The prompt and key wait come last and do not change the status.
int RunSchemaExtension(const RunOptions& options) {
  HRESULT init = CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE);
  int status = RunSteps();
  if (SUCCEEDED(init)) CoUninitialize();
  WriteText("\nPlease hit return to finish.");
  WaitForKey(options.key_fd);
  return status;
}

}  // namespace schemaext
