// COM result codes: negative means failure. The values are the original
// platform's and appear in output and in other programs' checks, so they must
// never change.
#ifndef TREVALO_PLATFORM_HRESULT_H_
#define TREVALO_PLATFORM_HRESULT_H_

#include <cstdint>

namespace platform {

using HRESULT = int32_t;

constexpr HRESULT MakeHresult(uint32_t bits) { return static_cast<HRESULT>(bits); }
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// A system error code (error_codes.h) as a result code of facility WIN32.
constexpr HRESULT HRESULT_FROM_WIN32(uint32_t code) {
  return static_cast<int32_t>(code) <= 0 ? static_cast<HRESULT>(code)
                                         : MakeHresult((code & 0xFFFFu) | 0x80070000u);
}

// clang-format off
inline constexpr HRESULT S_OK                 = 0;
inline constexpr HRESULT S_FALSE              = 1;
inline constexpr HRESULT E_NOTIMPL            = MakeHresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE        = MakeHresult(0x80004002);
inline constexpr HRESULT E_POINTER            = MakeHresult(0x80004003);
inline constexpr HRESULT E_ABORT              = MakeHresult(0x80004004);
inline constexpr HRESULT E_FAIL               = MakeHresult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED         = MakeHresult(0x8000FFFF);
inline constexpr HRESULT E_ACCESSDENIED       = MakeHresult(0x80070005);
inline constexpr HRESULT E_HANDLE             = MakeHresult(0x80070006);
inline constexpr HRESULT E_OUTOFMEMORY        = MakeHresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG         = MakeHresult(0x80070057);
inline constexpr HRESULT DISP_E_TYPEMISMATCH  = MakeHresult(0x80020005);
inline constexpr HRESULT DISP_E_BADVARTYPE    = MakeHresult(0x80020008);
inline constexpr HRESULT DISP_E_BADINDEX      = MakeHresult(0x8002000B);
inline constexpr HRESULT DISP_E_ARRAYISLOCKED = MakeHresult(0x8002000D);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG  = MakeHresult(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED  = MakeHresult(0x800401F0);
inline constexpr HRESULT CO_E_DLLNOTFOUND     = MakeHresult(0x800401F8);
inline constexpr HRESULT RPC_E_CHANGED_MODE   = MakeHresult(0x80010106);
// clang-format on

}  // namespace platform

#endif  // TREVALO_PLATFORM_HRESULT_H_
