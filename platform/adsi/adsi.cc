// The provider's entry points: binding by path and the helper functions.
#include <cstdlib>
#include <cstring>

#include "adsi_internal.h"
#include "platform/codepage.h"

namespace platform {
namespace adsi {
// Declared here for ADsOpenObject; it opens or shares a connection for the path's server and
// identity, checks that the entry exists, and returns the requested interface.
HRESULT OpenObject(const Path& path, const std::string& user, const std::string& password, REFIID iid,
                   void** object);
}  // namespace adsi

HRESULT ADsOpenObject(const OLECHAR* path, const OLECHAR* user, const OLECHAR* password, uint32_t,
                      REFIID iid, void** object) {
  // The out pointer is cleared before any other check, so a caller never sees a stale interface
  // after a failure.
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (path == nullptr) return E_ADS_BAD_PATHNAME;
  adsi::Path parsed;
  HRESULT hr = adsi::ParsePath(path, &parsed);
  if (FAILED(hr)) return hr;
  // A null user or password becomes an empty string, which Connection::Bind takes to mean the
  // logged-on user: the credentials file, GSSAPI or EXTERNAL.
  std::string name = user == nullptr ? "" : Utf16ToUtf8(user);
  std::string secret = password == nullptr ? "" : Utf16ToUtf8(password);
  hr = adsi::OpenObject(parsed, name, secret, iid, object);
  // The UTF-8 copy of the password is wiped once the bind has used it, whatever the result.
  std::fill(secret.begin(), secret.end(), '\0');
  return hr;
}

HRESULT ADsGetObject(const OLECHAR* path, REFIID iid, void** object) {
  // With no user and no password the bind always goes as the logged-on user.
  return ADsOpenObject(path, nullptr, nullptr, ADS_SECURE_AUTHENTICATION, iid, object);
}

bool IsServerName(std::u16string_view name) { return adsi::ValidServer(Utf16ToUtf8(name)); }

HRESULT ADsBuildVarArrayStr(const OLECHAR* const* strings, uint32_t count, VARIANT* value) {
  if (value == nullptr || (count > 0 && strings == nullptr)) return E_ADS_BAD_PARAMETER;
  VariantInit(value);
  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, count);
  if (array == nullptr) return E_OUTOFMEMORY;
  auto* items = static_cast<VARIANT*>(array->pvData);
  for (uint32_t i = 0; i < count; ++i) {
    items[i].vt = VT_BSTR;
    items[i].bstrVal = SysAllocString(strings[i]);
    // A null input string is allowed and leaves a null BSTR in that slot; only a failed copy of a
    // non-null string aborts the whole array.
    if (strings[i] != nullptr && items[i].bstrVal == nullptr) {
      SafeArrayDestroy(array);
      return E_OUTOFMEMORY;
    }
  }
  value->vt = VT_ARRAY | VT_VARIANT;
  value->parray = array;
  return S_OK;
}

HRESULT ADsEncodeBinaryData(const uint8_t* data, uint32_t length, OLECHAR** encoded) {
  if (encoded == nullptr || (length > 0 && data == nullptr)) return E_ADS_BAD_PARAMETER;
  *encoded = nullptr;
  // Each byte becomes three characters plus one terminator, so this bound keeps (length * 3 + 1) *
  // sizeof(OLECHAR) inside uint32_t.
  if (length > (UINT32_MAX / sizeof(OLECHAR) - 1) / 3) return E_OUTOFMEMORY;
  auto* out = static_cast<OLECHAR*>(AllocADsMem((length * 3 + 1) * sizeof(OLECHAR)));
  if (out == nullptr) return E_OUTOFMEMORY;
  constexpr char kHex[] = "0123456789abcdef";
  for (uint32_t i = 0; i < length; ++i) {
    out[3 * i] = u'\\';
    // Two bytes {0x0A, 0xFF} come out as "\0a\ff": a backslash and two lower-case hex digits per
    // byte.
    out[3 * i + 1] = static_cast<OLECHAR>(kHex[data[i] >> 4]);
    out[3 * i + 2] = static_cast<OLECHAR>(kHex[data[i] & 0xF]);
  }
  out[length * 3] = 0;
  *encoded = out;
  return S_OK;
}

// A zero-byte request still gets one byte, so a null result always means the allocation failed;
// calloc also zeroes the block.
void* AllocADsMem(uint32_t size) { return std::calloc(1, size == 0 ? 1 : size); }

bool FreeADsMem(void* memory) {
  std::free(memory);
  return true;
}

}  // namespace platform
