// One-dimensional SAFEARRAYs whose elements the array owns.
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/ole.h"
#include "safearray_internal.h"

namespace platform {
namespace {

// Bytes per element for the five element types these arrays hold. 0 marks any other type, and both
// SafeArrayCreate and WellFormedArray read 0 as refusal.
uint32_t ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_UI1: return 1;
    case VT_BOOL: return sizeof(VARIANT_BOOL);
    case VT_I4: return sizeof(int32_t);
    case VT_BSTR: return sizeof(BSTR);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

}  // namespace

// A descriptor whose storage fits its element type; anything else may come
// from a hand-made or damaged SAFEARRAY and is never indexed.
bool WellFormedArray(const SAFEARRAY* array) {
  // The nonzero size test comes first because a descriptor of an unknown type with cbElements 0
  // would otherwise pass the equality. cDims must be 1 because only rgsabound[0] is ever read.
  return array != nullptr && array->cDims == 1 && ElementSize(array->vt) != 0 &&
         array->cbElements == ElementSize(array->vt) && array->pvData != nullptr;
}

namespace {

// The element's offset, or false when index lies outside the bounds.
bool Offset(const SAFEARRAY* array, const int32_t* index, size_t* offset) {
  // The subtraction is done in 64 bits so that index minus lower bound cannot overflow. With lower
  // bound 1 and 2 elements, index 2 gives relative 1 and offset cbElements, while index 3 gives 2
  // and is refused.
  int64_t relative = int64_t{*index} - array->rgsabound[0].lLbound;
  if (relative < 0 || relative >= int64_t{array->rgsabound[0].cElements}) return false;
  *offset = static_cast<size_t>(relative) * array->cbElements;
  return true;
}

// Frees what each element owns, which is a BSTR or a VARIANT's contents; the other types own
// nothing. The storage block itself is left to the caller.
void FreeElements(SAFEARRAY* array) {
  char* data = static_cast<char*>(array->pvData);
  for (uint32_t i = 0; i < array->rgsabound[0].cElements; ++i) {
    void* element = data + size_t{i} * array->cbElements;
    if (array->vt == VT_BSTR) SysFreeString(*static_cast<BSTR*>(element));
    if (array->vt == VT_VARIANT) VariantClear(static_cast<VARIANT*>(element));
  }
}

// Copies one element value into storage that holds no value of its own.
HRESULT CopyElement(VARTYPE vt, void* to, const void* from, uint32_t size) {
  if (vt == VT_BSTR) {
    BSTR source = *static_cast<const BSTR*>(from);
    // A null BSTR is the empty string and copies as null without allocating, so only a non-null
    // source whose copy fails gives E_OUTOFMEMORY.
    BSTR copy = source == nullptr ? nullptr : SysAllocStringLen(source, SysStringLen(source));
    if (source != nullptr && copy == nullptr) return E_OUTOFMEMORY;
    *static_cast<BSTR*>(to) = copy;
    return S_OK;
  }
  if (vt == VT_VARIANT) {
    // The destination holds no value yet, so it is set to VT_EMPTY before VariantCopy, which
    // clears its destination.
    VariantInit(static_cast<VARIANT*>(to));
    return VariantCopy(static_cast<VARIANT*>(to), static_cast<const VARIANT*>(from));
  }
  std::memcpy(to, from, size);
  return S_OK;
}

}  // namespace

SAFEARRAY* SafeArrayCreate(VARTYPE vt, uint32_t cDims, const SAFEARRAYBOUND* bounds) {
  uint32_t size = ElementSize(vt);
  if (size == 0 || cDims != 1 || bounds == nullptr) return nullptr;
  uint32_t count = bounds[0].cElements;
  // The upper bound must stay representable.
  if (count > 0 && int64_t{bounds[0].lLbound} + count - 1 > INT32_MAX) return nullptr;
  // The nothrow form turns a failed allocation into a nullptr return, like the other failures of
  // this function.
  auto* array = new (std::nothrow) SAFEARRAY{};
  if (array == nullptr) return nullptr;
  // An empty array still gets storage for one element, so pvData is not null and WellFormedArray
  // accepts the array.
  array->pvData = std::calloc(count == 0 ? 1 : count, size);  // zeros: empty BSTRs and VARIANTs
  if (array->pvData == nullptr) {
    delete array;
    return nullptr;
  }
  array->cDims = 1;
  array->cbElements = size;
  array->rgsabound[0] = bounds[0];
  array->vt = vt;
  return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lower_bound, uint32_t count) {
  SAFEARRAYBOUND bound{count, lower_bound};
  return SafeArrayCreate(vt, 1, &bound);
}

// A null array is nothing to destroy. A malformed one is refused before FreeElements indexes it. A
// locked one is refused so that pointers handed out by SafeArrayAccessData stay valid.
HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (array == nullptr) return S_OK;
  if (!WellFormedArray(array)) return E_INVALIDARG;
  if (array->cLocks != 0) return DISP_E_ARRAYISLOCKED;
  FreeElements(array);
  std::free(array->pvData);
  delete array;
  return S_OK;
}

uint32_t SafeArrayGetDim(const SAFEARRAY* array) { return array == nullptr ? 0 : array->cDims; }

HRESULT SafeArrayGetVartype(const SAFEARRAY* array, VARTYPE* vt) {
  if (array == nullptr || vt == nullptr) return E_INVALIDARG;
  *vt = array->vt;
  return S_OK;
}

HRESULT SafeArrayGetLBound(const SAFEARRAY* array, uint32_t dim, int32_t* bound) {
  if (array == nullptr || bound == nullptr) return E_INVALIDARG;
  if (dim != 1) return DISP_E_BADINDEX;
  *bound = array->rgsabound[0].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(const SAFEARRAY* array, uint32_t dim, int32_t* bound) {
  if (array == nullptr || bound == nullptr) return E_INVALIDARG;
  if (dim != 1) return DISP_E_BADINDEX;
  // An empty array's upper bound lies one below its lower bound.
  *bound = static_cast<int32_t>(int64_t{array->rgsabound[0].lLbound} + array->rgsabound[0].cElements - 1);
  return S_OK;
}

// The caller gets its own copy: a BSTR or VARIANT copied out must be freed by the caller, and out
// must not hold a value that it owns.
HRESULT SafeArrayGetElement(const SAFEARRAY* array, const int32_t* index, void* out) {
  if (!WellFormedArray(array) || index == nullptr || out == nullptr) return E_INVALIDARG;
  size_t offset;
  if (!Offset(array, index, &offset)) return DISP_E_BADINDEX;
  return CopyElement(array->vt, out, static_cast<const char*>(array->pvData) + offset, array->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const int32_t* index, const void* in) {
  if (!WellFormedArray(array) || index == nullptr || in == nullptr) return E_INVALIDARG;
  size_t offset;
  if (!Offset(array, index, &offset)) return DISP_E_BADINDEX;
  void* element = static_cast<char*>(array->pvData) + offset;
  // Copy first so that a failed copy leaves the old element in place.
  alignas(VARIANT) char fresh[sizeof(VARIANT)];
  // fresh is sizeof(VARIANT) bytes, which holds any element size that ElementSize returns.
  HRESULT hr = CopyElement(array->vt, fresh, in, array->cbElements);
  if (FAILED(hr)) return hr;
  if (array->vt == VT_BSTR) SysFreeString(*static_cast<BSTR*>(element));
  if (array->vt == VT_VARIANT) VariantClear(static_cast<VARIANT*>(element));
  // The bytes of fresh move its value, and with it the ownership, into the element; fresh is not
  // cleared afterwards.
  std::memcpy(element, fresh, array->cbElements);
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (array == nullptr || data == nullptr) return E_INVALIDARG;
  // Each SafeArrayAccessData needs a matching SafeArrayUnaccessData before SafeArrayDestroy will
  // free the array.
  ++array->cLocks;
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) {
  if (array == nullptr) return E_INVALIDARG;
  // An unmatched unaccess is refused rather than wrapping the counter around.
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

HRESULT SafeArrayCopy(const SAFEARRAY* array, SAFEARRAY** out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = nullptr;
  // *out is already null, so a null source yields a null copy and success.
  if (array == nullptr) return S_OK;
  if (!WellFormedArray(array)) return E_INVALIDARG;
  // The copy starts zeroed with the same bounds, so its elements can be filled by CopyElement,
  // which expects storage that holds no value.
  SAFEARRAY* copy = SafeArrayCreate(array->vt, 1, array->rgsabound);
  if (copy == nullptr) return E_OUTOFMEMORY;
  for (uint32_t i = 0; i < array->rgsabound[0].cElements; ++i) {
    size_t offset = size_t{i} * array->cbElements;
    HRESULT hr = CopyElement(array->vt, static_cast<char*>(copy->pvData) + offset,
                             static_cast<const char*>(array->pvData) + offset, array->cbElements);
    if (FAILED(hr)) {
      SafeArrayDestroy(copy);  // elements not yet copied are zero: nothing to free
      return hr;
    }
  }
  *out = copy;
  return S_OK;
}

}  // namespace platform
