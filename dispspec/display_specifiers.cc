// The display specifier run: bind the root DSE, find the configuration
// naming context, append each page entry its display specifier lacks.
#include "display_specifiers.h"

#include <cstdio>
#include <memory>
#include <string>

#include "platform/adsi.h"
#include "platform/codepage.h"
#include "platform/error_text.h"
#include "platform/lang_id.h"
#include "platform/ldap_user.h"
#include "platform/message_box.h"

namespace dispspec {

using namespace platform;

namespace {

// The attribute that AppendValue extends. IsPagesValuePresent spells the same name again in a
// narrow char array, because the LDAP search takes char*.
constexpr const OLECHAR* kPagesAttribute = u"adminPropertyPages";
// The failure box text is capped at this many characters, not bytes; FirstCharacters does the
// counting.
constexpr size_t kMaxBoxCharacters = 511;

// "CN=<language>,CN=DisplaySpecifiers," + the configuration naming
// context, the language in lower-case hexadecimal without leading zeros.
std::u16string LanguageContainer(std::u16string_view configuration_nc) {
  // Eight bytes hold any 16-bit id in hexadecimal: at most four digits plus the terminator. For
  // example, 0x409 gives "409", so the container is "CN=409,CN=DisplaySpecifiers,...".
  char language[8];
  std::snprintf(language, sizeof language, "%x", static_cast<unsigned>(GetSystemDefaultLangID()));
  return u"CN=" + Utf8ToUtf16(language) + u",CN=DisplaySpecifiers," + std::u16string(configuration_nc);
}

// The first max characters of UTF-8 text, never cutting one in two.
std::string_view FirstCharacters(std::string_view text, size_t max) {
  // A byte whose top two bits are 10 continues a UTF-8 sequence, and any other byte starts a
  // character. The text is cut just before start number max + 1. For example, with max 511 and 510
  // 'm' followed by two 2-byte characters, the second character's first byte is start number 512,
  // so one of the two is kept whole.
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts_character && count++ == max) return text.substr(0, i);
  }
  // A text of at most max characters comes back whole.
  return text;
}

// Deleters for unique_ptr, so that each return from IsPagesValuePresent unbinds the connection and
// frees the search result.
struct LdapUnbind {
  void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};
struct MessageFree {
  void operator()(LDAPMessage* message) const { ldap_msgfree(message); }
};

// Runs each step only if the one before succeeded, and returns the first failure. PutEx with
// append adds to the existing values rather than replacing them. SetInfo writes the cached change
// to the directory.
HRESULT AppendValue(IADs* specifier, std::u16string_view value) {
  // A string_view need not be null-terminated, but the array passed to ADsBuildVarArrayStr must
  // hold terminated strings.
  std::u16string text(value);
  const OLECHAR* values[] = {text.c_str()};
  ScopedVariant list;
  HRESULT hr = ADsBuildVarArrayStr(values, 1, list.get());
  if (SUCCEEDED(hr)) hr = specifier->PutEx(ADS_PROPERTY_APPEND, kPagesAttribute, *list.get());
  if (SUCCEEDED(hr)) hr = specifier->SetInfo();
  return hr;
}

// Steps after COM's start; what they bind is released when they return.
HRESULT RunSteps() {
  ComPtr<IADs> root;
  HRESULT hr = ADsGetObject(u"LDAP://RootDSE", IADs::kIid, root.ReceiveVoid());
  if (FAILED(hr)) {
    ShowSetupError("Binding to the RootDSE failed", hr);
    return hr;
  }
  ScopedVariant naming_context;
  hr = root->Get(u"configurationNamingContext", naming_context.get());
  // Any type other than a string counts as failure, so bstrVal is never read from another type.
  // That failure goes through the same box and return.
  if (SUCCEEDED(hr) && naming_context->vt != VT_BSTR) hr = DISP_E_TYPEMISMATCH;
  if (FAILED(hr)) {
    ShowSetupError("Couldn't get schema naming context", hr);
    return hr;
  }
  std::u16string configuration_nc(BstrView(naming_context->bstrVal));
  std::u16string container = LanguageContainer(configuration_nc);

  // All specifiers are bound before any is changed. A missing group specifier therefore ends the
  // run with nothing appended to the user's.
  ComPtr<IADs> specifiers[kRegistrations.size()];
  for (size_t i = 0; i < kRegistrations.size(); ++i) {
    std::u16string path = u"LDAP://" + std::u16string(kRegistrations[i].specifier_rdn) + u"," + container;
    hr = ADsGetObject(path.c_str(), IADs::kIid, specifiers[i].ReceiveVoid());
    if (FAILED(hr)) {
      ShowSetupError(kRegistrations[i].bind_failure, hr);
      return hr;
    }
  }
  for (size_t i = 0; i < kRegistrations.size(); ++i) {
    const PageRegistration& page = kRegistrations[i];
    // A value already there is skipped, so a second run changes nothing. An uncertain check also
    // skips, because IsPagesValuePresent reports it as present.
    if (IsPagesValuePresent(configuration_nc, page.search_filter, page.value)) continue;
    // specifiers[i] was bound from kRegistrations[i], so each value goes to its own specifier.
    hr = AppendValue(specifiers[i].get(), page.value);
    if (FAILED(hr)) {
      ShowSetupError(page.append_failure, hr);
      return hr;
    }
  }
  return S_OK;
}

}  // namespace

HRESULT RegisterDisplaySpecifiers() {
  // COM must be started on this thread before ADsGetObject. CoUninitialize runs only after
  // RunSteps has returned and its ComPtr and ScopedVariant locals have released what they bound.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE);
  // A failed start shows no box and skips CoUninitialize.
  if (FAILED(hr)) return hr;
  hr = RunSteps();
  CoUninitialize();
  return hr;
}

bool IsPagesValuePresent(std::u16string_view configuration_nc, std::u16string_view filter,
                         std::u16string_view value) {
  LDAP* raw = nullptr;
  // With no connection the check cannot be made, so it reports present.
  if (FAILED(LdapBindAsUser(&raw))) return true;
  std::unique_ptr<LDAP, LdapUnbind> ld(raw);
  std::string base = Utf16ToUtf8(LanguageContainer(configuration_nc));
  std::string filter_text = Utf16ToUtf8(filter);
  char attribute[] = "adminPropertyPages";
  char* attributes[] = {attribute, nullptr};
  LDAPMessage* raw_result = nullptr;
  // The search runs over the subtree of the language container, so the filter finds the specifier
  // by its cn. attrsonly 0 asks for the values, not only the attribute names.
  int rc = ldap_search_ext_s(ld.get(), base.c_str(), LDAP_SCOPE_SUBTREE, filter_text.c_str(), attributes, 0,
                             nullptr, nullptr, nullptr, 0, &raw_result);
  // The result is owned before rc is checked, so a result that came back with an error is freed
  // too.
  std::unique_ptr<LDAPMessage, MessageFree> result(raw_result);
  if (rc != LDAP_SUCCESS) return true;
  LDAPMessage* entry = ldap_first_entry(ld.get(), result.get());
  berval** values = entry != nullptr ? ldap_get_values_len(ld.get(), entry, attribute) : nullptr;
  // Both no matching specifier and a specifier without the attribute give false.
  if (values == nullptr) return false;
  // Exactly, letter case included: "8,{83d9...}" is not the value.
  std::string wanted = Utf16ToUtf8(value);
  bool found = false;
  // Stops at the array's null terminator or at the first match.
  for (size_t i = 0; values[i] != nullptr && !found; ++i) {
    // Compares bytes with the length checked first, so "8,{83d9...}" and "8,{83D9...}" differ.
    found = values[i]->bv_len > 0 && std::string_view(values[i]->bv_val, values[i]->bv_len) == wanted;
  }
  ldap_value_free_len(values);
  return found;
}

void ShowSetupError(std::string_view message, HRESULT code) {
  std::string text(message);
  // The system's text goes on its own line, indented by a tab.
  if (auto system = SystemErrorText(code)) {
    text += "\n\t" + *system;
  } else {
    // A space, at most eight hex digits and the terminator fit in 12 bytes. For example,
    // E_ADS_BAD_PATHNAME gives " 80005000".
    char number[12];
    std::snprintf(number, sizeof number, " %X", static_cast<unsigned>(code));
    text += number;
  }
  MessageBox(nullptr, FirstCharacters(text, kMaxBoxCharacters), kSetupCaption, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace dispspec
