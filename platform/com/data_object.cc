// Media and the data object that holds global-memory blocks by format.
#include "platform/data_object.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace platform {
namespace {

// A copy of a block, or null.
HGLOBAL CopyBlock(HGLOBAL source) {
  // Reads the size before locking, then copies that many bytes into a new moveable block; null is
  // returned only when the source cannot be locked or the new block is null.
  size_t size = GlobalSize(source);
  void* from = GlobalLock(source);
  if (from == nullptr) return nullptr;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  if (void* to = GlobalLock(copy)) {
    std::memcpy(to, from, size);
    GlobalUnlock(copy);
  }
  GlobalUnlock(source);
  return copy;
}

// Holds one owned global block per clipboard format. SetData stores a copy, GetData hands out a
// fresh copy, and the destructor frees whatever is still held.
class DataObject final : public ComObject<IDataObject> {
 public:
  ~DataObject() override {
    for (auto& [format, block] : blocks_) GlobalFree(block);
  }

  // The caller owns the returned block and frees it with ReleaseStgMedium.
  HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
    if (format == nullptr || medium == nullptr) return E_INVALIDARG;
    *medium = STGMEDIUM{};
    std::lock_guard lock(mu_);
    HRESULT hr = Check(*format);
    if (FAILED(hr)) return hr;
    // at() cannot throw here: Check has just confirmed the format is present, under the same lock.
    HGLOBAL copy = CopyBlock(blocks_.at(format->cfFormat));
    if (copy == nullptr) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = copy;
    return S_OK;
  }

  // Filling a caller's block is not offered: callers fall back to GetData.
  HRESULT GetDataHere(const FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }

  HRESULT QueryGetData(const FORMATETC* format) override {
    if (format == nullptr) return E_INVALIDARG;
    std::lock_guard lock(mu_);
    return Check(*format);
  }

  // Every format is treated as canonical once its target device is dropped.
  HRESULT GetCanonicalFormatEtc(const FORMATETC* in, FORMATETC* out) override {
    if (in == nullptr || out == nullptr) return E_INVALIDARG;
    *out = *in;
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
  }

  // The object keeps its own copy, so the caller's medium is released only when release is true
  // and the store succeeded.
  HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, bool release) override {
    if (format == nullptr || medium == nullptr) return E_INVALIDARG;
    if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (format->lindex != -1) return DV_E_LINDEX;
    if (format->tymed != TYMED_HGLOBAL || medium->tymed != TYMED_HGLOBAL) return DV_E_TYMED;
    HGLOBAL block = CopyBlock(medium->hGlobal);
    // A null source block is the caller's error; otherwise the copy failed for want of memory.
    if (block == nullptr) return medium->hGlobal == nullptr ? E_INVALIDARG : E_OUTOFMEMORY;
    {
      std::lock_guard lock(mu_);
      // A second SetData for the same format replaces the earlier block and frees it.
      HGLOBAL& slot = blocks_[format->cfFormat];
      if (slot != nullptr) GlobalFree(slot);
      slot = block;
    }
    if (release) ReleaseStgMedium(medium);
    return S_OK;
  }

  // The out pointer is cleared so the caller never reads a stale value.
  HRESULT EnumFormatEtc(uint32_t, IEnumFORMATETC** formats) override {
    if (formats != nullptr) *formats = nullptr;
    return E_NOTIMPL;
  }
  HRESULT DAdvise(const FORMATETC*, uint32_t, IAdviseSink*, uint32_t* connection) override {
    if (connection != nullptr) *connection = 0;
    return OLE_E_ADVISENOTSUPPORTED;
  }
  HRESULT DUnadvise(uint32_t) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA** advises) override {
    if (advises != nullptr) *advises = nullptr;
    return OLE_E_ADVISENOTSUPPORTED;
  }

 private:
  // REQUIRES: mu_ held.
  HRESULT Check(const FORMATETC& format) const {
    if (format.dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (format.lindex != -1) return DV_E_LINDEX;
    // tymed is a bit mask of acceptable media, so a request only needs the HGLOBAL bit; SetData
    // instead demands exactly TYMED_HGLOBAL.
    if ((format.tymed & TYMED_HGLOBAL) == 0) return DV_E_TYMED;
    return blocks_.count(format.cfFormat) != 0 ? S_OK : DV_E_FORMATETC;
  }

  // Guards blocks_ across GetData, QueryGetData and SetData.
  std::mutex mu_;
  // Maps each clipboard format to the single block stored for it.
  std::map<CLIPFORMAT, HGLOBAL> blocks_;
};

}  // namespace

// pUnkForRelease takes precedence: when set, it is released instead of freeing the block, and the
// medium is zeroed either way.
void ReleaseStgMedium(STGMEDIUM* medium) {
  if (medium == nullptr) return;
  if (medium->pUnkForRelease != nullptr) {
    medium->pUnkForRelease->Release();
  } else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal != nullptr) {
    GlobalFree(medium->hGlobal);
  }
  *medium = STGMEDIUM{};
}

// nothrow turns a failed allocation into E_OUTOFMEMORY instead of an exception.
HRESULT CreateDataObject(IDataObject** object) {
  if (object == nullptr) return E_POINTER;
  *object = new (std::nothrow) DataObject;
  return *object == nullptr ? E_OUTOFMEMORY : S_OK;
}

}  // namespace platform
