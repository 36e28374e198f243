// Finding an object's page servers in the display specifiers and loading
// their pages.
#include "object_pages.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

#include "platform/adsi.h"
#include "platform/class_factory.h"
#include "platform/codepage.h"
#include "platform/data_object.h"
#include "platform/ds_object_names.h"
#include "platform/error_text.h"
#include "platform/lang_id.h"
#include "platform/shell_ext.h"

namespace quarnprops {

using namespace platform;

namespace {

// Hex turns this into "409", the name of the US English container under DisplaySpecifiers.
constexpr uint32_t kUsEnglish = 0x409;

// "what: 0x80072030 (text)".
Status Failed(const std::string& what, HRESULT hr) {
  // Enough for "0x", eight hex digits and the terminator; E_FAIL gives "0x80004005".
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(hr));
  std::string message = what + ": " + code;
  if (auto text = SystemErrorText(hr)) message += " (" + *text + ")";
  // The HRESULT is also kept as the status code.
  return Status::Error(static_cast<uint32_t>(hr), message);
}

// "LDAP://server/" or "LDAP://": the part of path before the DN, so that
// the root DSE and the display specifiers are read where the object is.
std::string ServerPrefix(const std::string& path) {
  constexpr std::string_view kPrefix = "LDAP://";
  std::string_view rest = std::string_view(path).substr(kPrefix.size());
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos || rest.substr(0, slash).find('=') != std::string_view::npos)
    return std::string(kPrefix);
  return std::string(kPrefix) + std::string(rest.substr(0, slash + 1));
}

// On failure the pointer is empty and hr holds the reason; callers test the pointer and use hr in
// the message.
ComPtr<IADs> Bind(const std::string& path, HRESULT* hr) {
  ComPtr<IADs> object;
  *hr = ADsGetObject(Utf8ToUtf16(path).c_str(), IADs::kIid, object.ReceiveVoid());
  return object;
}

std::string GetText(IADs* object, const char16_t* name, HRESULT* hr) {
  ScopedVariant value;
  *hr = object->Get(name, value.get());
  // A value that is not a string counts as a failure, so the caller gets "" and a failing hr.
  if (SUCCEEDED(*hr) && value->vt != VT_BSTR) *hr = E_ADS_CANT_CONVERT_DATATYPE;
  return SUCCEEDED(*hr) ? BstrToUtf8(value->bstrVal) : "";
}

// Every string value of an attribute (none when it is absent).
std::vector<std::string> GetTexts(IADs* object, const char16_t* name) {
  ScopedVariant value;
  std::vector<std::string> texts;
  SAFEARRAY* array = nullptr;
  VARTYPE element = 0;
  if (FAILED(object->GetEx(name, value.get())) || FAILED(VariantGetArray(value.get(), &array, &element)))
    return texts;
  // When neither bound can be read, 0 to -1 leaves the loop empty.
  int32_t low = 0, high = -1;
  SafeArrayGetLBound(array, 1, &low);
  SafeArrayGetUBound(array, 1, &high);
  for (int32_t i = low; i <= high; ++i) {
    ScopedVariant item;
    // Elements that are not strings are skipped.
    if (SUCCEEDED(SafeArrayGetElement(array, &i, item.get())) && item->vt == VT_BSTR)
      texts.push_back(BstrToUtf8(item->bstrVal));
  }
  return texts;
}

std::string Hex(uint32_t number) {
  char text[16];
  // Lowercase, no leading zeros: 0x409 gives "409".
  std::snprintf(text, sizeof text, "%x", number);
  return text;
}

// The pages one server gives for the object; false when it cannot be made.
bool AddServerPages(const GUID& clsid, const std::string& path, SheetPages* pages) {
  ComPtr<IShellExtInit> init;
  // Each failing step returns false with no pages added; the caller only checks, after all
  // servers, whether any page came.
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IShellExtInit::kIid, init.ReceiveVoid())))
    return false;
  ComPtr<IDataObject> selection;
  if (FAILED(CreateDataObject(selection.Receive()))) return false;
  // The selection is a single directory object name for path, handed over in the
  // CFSTR_DSOBJECTNAMES format.
  const DsObjectEntry entry{Utf8ToUtf16(path), u""};
  FORMATETC format{static_cast<CLIPFORMAT>(RegisterClipboardFormat(CFSTR_DSOBJECTNAMES))};
  STGMEDIUM medium{TYMED_HGLOBAL, BuildDsObjectNames(GUID{}, {&entry, 1})};
  // On any failure here, a failed SetData included, the medium is released in this function.
  if (format.cfFormat == 0 || medium.hGlobal == nullptr || FAILED(selection->SetData(&format, &medium, true))) {
    ReleaseStgMedium(&medium);
    return false;
  }
  ComPtr<IShellPropSheetExt> sheet;
  // Initialize hands the selection to the server before AddPages asks for its pages.
  if (FAILED(init->Initialize(nullptr, selection.get(), nullptr)) ||
      FAILED(init->QueryInterface(IShellPropSheetExt::kIid, sheet.ReceiveVoid())))
    return false;
  // AddPageToList gets pages back through the LPARAM and adds each page to it.
  return SUCCEEDED(sheet->AddPages(AddPageToList, reinterpret_cast<LPARAM>(pages)));
}

}  // namespace

// Each value is "order,clsid" with possibly more after a second comma. Values "2,{B}" and "1,{A}"
// give A, then B; equal orders keep their input order. A value without a comma, with a non-numeric
// order or with an unreadable clsid is skipped.
std::vector<GUID> PageClassesOf(const std::vector<std::string>& values) {
  std::multimap<uint32_t, GUID> ordered;
  for (const std::string& value : values) {
    size_t comma = value.find(',');
    if (comma == std::string::npos) continue;
    uint32_t order = 0;
    // The number must fill all the text before the comma: "1x,…", ",…" and "-1,…" are skipped.
    auto [end, error] = std::from_chars(value.data(), value.data() + comma, order);
    if (error != std::errc() || end != value.data() + comma) continue;
    std::string rest = value.substr(comma + 1);
    // With no second comma, find gives npos and the whole rest is read as the clsid.
    std::optional<GUID> clsid = GuidFromString(rest.substr(0, rest.find(',')));
    if (clsid) ordered.emplace(order, *clsid);
  }
  std::vector<GUID> classes;
  for (const auto& [order, clsid] : ordered) classes.push_back(clsid);
  return classes;
}

Result<ObjectPages> LoadObjectPages(const std::string& path) {
  // Checked first, since ServerPrefix depends on this prefix.
  if (path.rfind("LDAP://", 0) != 0) {
    return Status::Error(E_ADS_BAD_PATHNAME, path + ": not a directory path (LDAP://…)");
  }
  HRESULT hr = S_OK;
  ComPtr<IADs> object = Bind(path, &hr);
  if (!object) return Failed(path + ": cannot read the object", hr);
  ObjectPages found;
  ScopedBstr text;
  // The class is required; the name is optional.
  if (FAILED(hr = object->get_Class(text.receive()))) return Failed(path + ": cannot read its class", hr);
  found.class_name = BstrToUtf8(text.get());
  if (SUCCEEDED(object->get_Name(text.receive()))) {
    found.name = BstrToUtf8(text.get());
    // "CN=Jane Doe" keeps "Jane Doe". With no '=', npos + 1 wraps to 0 and the whole name is kept.
    found.name = found.name.substr(found.name.find('=') + 1);
  }

  std::string server = ServerPrefix(path);
  // The RootDSE on the same server gives the configuration naming context, under which the display
  // specifiers are looked up.
  ComPtr<IADs> root = Bind(server + "RootDSE", &hr);
  std::string configuration = root ? GetText(root.get(), u"configurationNamingContext", &hr) : "";
  // hr comes from whichever of the two reads failed.
  if (configuration.empty()) return Failed(path + ": cannot read the directory's configuration", hr);

  // The user's language first; the tool falls back to US English.
  std::vector<std::string> values;
  // For system language 0x407 the first try is
  // "CN=user-Display,CN=407,CN=DisplaySpecifiers,<configuration>". The first specifier that binds
  // wins, even when it names no pages.
  for (uint32_t language : {uint32_t{GetSystemDefaultLangID()}, kUsEnglish}) {
    std::string specifier = server + "CN=" + found.class_name + "-Display,CN=" + Hex(language) +
                            ",CN=DisplaySpecifiers," + configuration;
    if (ComPtr<IADs> display = Bind(specifier, &hr)) {
      values = GetTexts(display.get(), u"adminPropertyPages");
      break;
    }
  }
  // Empty when neither specifier could be bound.
  std::vector<GUID> classes = PageClassesOf(values);
  if (classes.empty()) {
    return Status::Error(static_cast<uint32_t>(E_FAIL), path + ": the display specifiers name no property pages for class «" +
                                                           found.class_name + "»");
  }
  // A server that fails is skipped; pages from the others still count.
  for (const GUID& clsid : classes) AddServerPages(clsid, path, &found.pages);
  // Fails only when no server gave a single page.
  if (found.pages.pages.empty()) {
    return Status::Error(static_cast<uint32_t>(REGDB_E_CLASSNOTREG),
                         path + ": none of the page servers for class «" + found.class_name +
                             "» is registered here or has a page for it (quarn-props register)");
  }
  return found;
}

}  // namespace quarnprops
