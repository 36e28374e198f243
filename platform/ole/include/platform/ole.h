// OLE Automation's value types: BSTR (UTF-16, length-prefixed), SAFEARRAY
// with bounds, and VARIANT.
//
// Ownership follows the original platform: a BSTR is freed with
// SysFreeString, an array with SafeArrayDestroy, a VARIANT's contents with
// VariantClear. A VARIANT owns what it holds (its BSTR, its array, and the
// values inside the array). Get/Put functions copy; nothing is shared.
//
// Arrays have one dimension. Element types: VT_UI1, VT_I4, VT_BOOL, VT_BSTR
// and VT_VARIANT. Indices are absolute (lower bound .. lower bound + n - 1).
#ifndef TREVALO_PLATFORM_OLE_H_
#define TREVALO_PLATFORM_OLE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/hresult.h"

namespace platform {

using OLECHAR = char16_t;
using BSTR = OLECHAR*;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;

// clang-format off
inline constexpr VARTYPE VT_EMPTY   = 0;
inline constexpr VARTYPE VT_NULL    = 1;
inline constexpr VARTYPE VT_I4      = 3;
inline constexpr VARTYPE VT_BSTR    = 8;
inline constexpr VARTYPE VT_BOOL    = 11;
inline constexpr VARTYPE VT_VARIANT = 12;
inline constexpr VARTYPE VT_UI1     = 17;
inline constexpr VARTYPE VT_ARRAY   = 0x2000;

inline constexpr VARIANT_BOOL VARIANT_TRUE  = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;
// clang-format on

// ---- BSTR ----------------------------------------------------------------
// A BSTR points at the characters; the 32-bit byte length sits just before
// them and a zero character after them. Null is the empty string.

// Copies text up to its terminating zero; null text gives null.
BSTR SysAllocString(const OLECHAR* text);
// Copies length characters (text may be null: zeros). Null when out of memory.
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length);
void SysFreeString(BSTR text);
uint32_t SysStringLen(const OLECHAR* text);  // characters; 0 for null
uint32_t SysStringByteLen(const OLECHAR* text);

// Our conversions at the edges (UTF-8 elsewhere, UTF-16 in BSTRs).
BSTR SysAllocStringUtf8(std::string_view utf8);
std::string BstrToUtf8(const OLECHAR* text);
std::u16string_view BstrView(const OLECHAR* text);

// ---- SAFEARRAY -------------------------------------------------------------
struct SAFEARRAYBOUND {
  uint32_t cElements;
  int32_t lLbound;
};

struct SAFEARRAY {
  uint16_t cDims;
  uint16_t fFeatures;
  uint32_t cbElements;
  uint32_t cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
  VARTYPE vt;  // element type
};

// Null for an unsupported element type, cDims other than 1, or no memory.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, uint32_t cDims, const SAFEARRAYBOUND* bounds);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lower_bound, uint32_t count);
// Frees the array and every element it owns. DISP_E_ARRAYISLOCKED while
// accessed; S_OK for null.
HRESULT SafeArrayDestroy(SAFEARRAY* array);
uint32_t SafeArrayGetDim(const SAFEARRAY* array);
HRESULT SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* vt);
// dim counts from 1. DISP_E_BADINDEX for another dimension.
HRESULT SafeArrayGetLBound(const SAFEARRAY* array, uint32_t dim, int32_t* bound);
HRESULT SafeArrayGetUBound(const SAFEARRAY* array, uint32_t dim, int32_t* bound);
// Copies element *index into *out: a new BSTR for VT_BSTR, a VariantCopy for
// VT_VARIANT (the caller frees or clears it).
HRESULT SafeArrayGetElement(const SAFEARRAY* array, const int32_t* index, void* out);
// Copies *in into element *index, freeing what was there.
HRESULT SafeArrayPutElement(SAFEARRAY* array, const int32_t* index, const void* in);
// Locks the array and gives its element storage.
HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
// Deep copy into *out (null for a null array).
HRESULT SafeArrayCopy(const SAFEARRAY* array, SAFEARRAY** out);
// The element functions and SafeArrayCopy/Destroy refuse an array whose
// layout does not fit its element type (a hand-made or damaged descriptor)
// with E_INVALIDARG rather than reach past its storage.

// ---- VARIANT ---------------------------------------------------------------
struct VARIANT {
  VARTYPE vt;
  uint16_t wReserved1;
  uint16_t wReserved2;
  uint16_t wReserved3;
  union {
    int32_t lVal;
    uint8_t bVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    SAFEARRAY* parray;  // with VT_ARRAY | element type
  };
};

void VariantInit(VARIANT* value);
// Frees what value holds and leaves it VT_EMPTY. DISP_E_BADVARTYPE for an
// unknown type (the value is left as it was).
HRESULT VariantClear(VARIANT* value);
// Clears *dest, then deep-copies *src into it. dest == src is a no-op. An
// array whose element type is not the one src's type names is refused
// (DISP_E_TYPEMISMATCH) and *dest left alone.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);

// The array value holds and its element type, taken from the array itself.
// DISP_E_TYPEMISMATCH when value holds no array or names another element
// type than its array has; E_INVALIDARG for a null or malformed array.
// Code that reads an array's storage asks here first, never assuming the
// element type from value->vt alone.
HRESULT VariantGetArray(const VARIANT* value, SAFEARRAY** array, VARTYPE* element);

// Owns one VARIANT and clears it when it goes away, for code of our own.
class ScopedVariant final {
 public:
  ScopedVariant() { VariantInit(&value_); }
  ~ScopedVariant() { VariantClear(&value_); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;
  VARIANT* get() { return &value_; }
  const VARIANT* get() const { return &value_; }
  // Clears the value and hands it out to be filled again: output arguments
  // overwrite what they are given without clearing it.
  VARIANT* reset() {
    VariantClear(&value_);
    return &value_;
  }
  VARIANT* operator->() { return &value_; }
  const VARIANT* operator->() const { return &value_; }

 private:
  VARIANT value_;
};

// Owns one BSTR and frees it when it goes away.
class ScopedBstr final {
 public:
  ScopedBstr() = default;
  explicit ScopedBstr(BSTR text) : text_(text) {}
  ~ScopedBstr() { SysFreeString(text_); }
  ScopedBstr(const ScopedBstr&) = delete;
  ScopedBstr& operator=(const ScopedBstr&) = delete;
  BSTR get() const { return text_; }
  BSTR* receive() {  // for out parameters: frees the old text first
    SysFreeString(text_);
    text_ = nullptr;
    return &text_;
  }
  BSTR release() {
    BSTR t = text_;
    text_ = nullptr;
    return t;
  }

 private:
  BSTR text_ = nullptr;
};

}  // namespace platform

#endif  // TREVALO_PLATFORM_OLE_H_
