// VARIANT: a tagged value that owns its string or array.
#include "platform/ole.h"
#include "safearray_internal.h"

namespace platform {

// Resets a VARIANT to empty without freeing anything it held, so it belongs on fresh storage or
// after the contents have been freed.
void VariantInit(VARIANT* value) {
  value->vt = VT_EMPTY;
  value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
  value->parray = nullptr;
}

HRESULT VariantClear(VARIANT* value) {
  if (value == nullptr) return E_INVALIDARG;
  // Any tag with VT_ARRAY set is freed through SafeArrayDestroy, which follows the array's own
  // element type rather than the tag.
  if (value->vt & VT_ARRAY) {
    HRESULT hr = SafeArrayDestroy(value->parray);
    if (FAILED(hr)) return hr;
  } else if (value->vt == VT_BSTR) {
    SysFreeString(value->bstrVal);
  } else if (value->vt != VT_EMPTY && value->vt != VT_NULL && value->vt != VT_I4 &&
             value->vt != VT_BOOL && value->vt != VT_UI1) {
    // An unknown tag is refused and the VARIANT is left untouched, since what it owns cannot be
    // known.
    return DISP_E_BADVARTYPE;
  }
  VariantInit(value);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  // Copying onto itself keeps the value as it is, without allocating.
  if (dest == src) return S_OK;
  VARIANT copy;
  VariantInit(&copy);
  copy.vt = src->vt;
  if (src->vt & VT_ARRAY) {
    // A copy whose tag and array disagree would mislead every reader.
    SAFEARRAY* array = nullptr;
    VARTYPE element = VT_EMPTY;
    if (src->parray != nullptr) {
      // A tag that disagrees with its array is refused before any copy is made.
      if (HRESULT hr = VariantGetArray(src, &array, &element); FAILED(hr)) return hr;
    }
    HRESULT hr = SafeArrayCopy(src->parray, &copy.parray);
    if (FAILED(hr)) return hr;
  } else if (src->vt == VT_BSTR) {
    copy.bstrVal = src->bstrVal == nullptr ? nullptr : SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (src->bstrVal != nullptr && copy.bstrVal == nullptr) return E_OUTOFMEMORY;
  } else if (src->vt == VT_I4) {
    copy.lVal = src->lVal;
  } else if (src->vt == VT_BOOL) {
    copy.boolVal = src->boolVal;
  } else if (src->vt == VT_UI1) {
    copy.bVal = src->bVal;
  } else if (src->vt != VT_EMPTY && src->vt != VT_NULL) {
    return DISP_E_BADVARTYPE;
  }
  // dest is cleared only after copy is complete, so a failed copy leaves the old value of dest in
  // place.
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    // If dest cannot be cleared, the new copy is freed and dest keeps its value.
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

HRESULT VariantGetArray(const VARIANT* value, SAFEARRAY** array, VARTYPE* element) {
  if (value == nullptr || array == nullptr || element == nullptr) return E_INVALIDARG;
  if (!(value->vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
  if (!WellFormedArray(value->parray)) return E_INVALIDARG;
  // Compares the array's element type with the tag minus VT_ARRAY, so a VT_ARRAY | VT_UI1 tag over
  // a VT_VARIANT array is refused.
  if (value->parray->vt != (value->vt & ~VT_ARRAY)) return DISP_E_TYPEMISMATCH;
  *array = value->parray;
  *element = value->parray->vt;
  return S_OK;
}

}  // namespace platform
