// Data objects: IDataObject with its format and medium records, and a data
// object of our own for hosts that hand data to an extension.
//
// A caller asks for data by a FORMATETC (format, aspect, index, medium
// types) and receives a STGMEDIUM it owns and gives back with
// ReleaseStgMedium. Only global memory (TYMED_HGLOBAL) is carried here.
#ifndef TREVALO_PLATFORM_DATA_OBJECT_H_
#define TREVALO_PLATFORM_DATA_OBJECT_H_

#include <cstdint>

#include "platform/clipboard_formats.h"
#include "platform/com.h"
#include "platform/global_memory.h"

namespace platform {

// clang-format off
inline constexpr uint32_t DVASPECT_CONTENT = 1;
inline constexpr uint32_t TYMED_NULL       = 0;
inline constexpr uint32_t TYMED_HGLOBAL    = 1;

inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = MakeHresult(0x80040003);
inline constexpr HRESULT DV_E_FORMATETC           = MakeHresult(0x80040064);
inline constexpr HRESULT DV_E_LINDEX              = MakeHresult(0x80040068);
inline constexpr HRESULT DV_E_TYMED               = MakeHresult(0x80040069);
inline constexpr HRESULT DV_E_DVASPECT            = MakeHresult(0x8004006B);
inline constexpr HRESULT DATA_S_SAMEFORMATETC     = MakeHresult(0x00040130);
// clang-format on

struct DVTARGETDEVICE;  // a rendering device: never used here
class IEnumFORMATETC;
class IEnumSTATDATA;
class IAdviseSink;

struct FORMATETC {
  CLIPFORMAT cfFormat = 0;
  DVTARGETDEVICE* ptd = nullptr;
  uint32_t dwAspect = DVASPECT_CONTENT;
  int32_t lindex = -1;
  uint32_t tymed = TYMED_HGLOBAL;
};

struct STGMEDIUM {
  uint32_t tymed = TYMED_NULL;
  HGLOBAL hGlobal = nullptr;
  // When set, ReleaseStgMedium releases it instead of freeing hGlobal.
  IUnknown* pUnkForRelease = nullptr;
};

// {0000010E-0000-0000-C000-000000000046}
class IDataObject : public IUnknown {
 public:
  static constexpr IID kIid = {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
  virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(const FORMATETC* format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(const FORMATETC* in, FORMATETC* out) = 0;
  // release: the object takes the medium over; otherwise it copies it.
  virtual HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, bool release) = 0;
  virtual HRESULT EnumFormatEtc(uint32_t direction, IEnumFORMATETC** formats) = 0;
  virtual HRESULT DAdvise(const FORMATETC* format, uint32_t flags, IAdviseSink* sink, uint32_t* connection) = 0;
  virtual HRESULT DUnadvise(uint32_t connection) = 0;
  virtual HRESULT EnumDAdvise(IEnumSTATDATA** advises) = 0;
};

// Frees what medium holds (its hGlobal, or a reference on pUnkForRelease)
// and leaves it TYMED_NULL.
void ReleaseStgMedium(STGMEDIUM* medium);

// A data object holding what SetData gives it, one global-memory block per
// format, for DVASPECT_CONTENT and index -1. GetData hands out a copy of
// the block; a request it cannot serve gets DV_E_FORMATETC, DV_E_DVASPECT,
// DV_E_LINDEX or DV_E_TYMED. It offers no enumeration and no advise
// connections (E_NOTIMPL, OLE_E_ADVISENOTSUPPORTED), as callers must
// allow. *object receives it with one reference.
HRESULT CreateDataObject(IDataObject** object);

}  // namespace platform

#endif  // TREVALO_PLATFORM_DATA_OBJECT_H_
