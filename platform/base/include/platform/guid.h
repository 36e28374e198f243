// GUIDs: the text form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} and the
// 16-byte layout (first three fields little-endian) that directories store.
#ifndef TREVALO_PLATFORM_GUID_H_
#define TREVALO_PLATFORM_GUID_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];

  friend bool operator==(const GUID&, const GUID&) = default;
};

// Upper-case text form in braces.
std::string GuidToString(const GUID& guid);
// Accepts the text form with or without braces, any letter case.
std::optional<GUID> GuidFromString(std::string_view text);
std::array<uint8_t, 16> GuidToBytes(const GUID& guid);
GUID GuidFromBytes(const std::array<uint8_t, 16>& bytes);

}  // namespace platform

#endif  // TREVALO_PLATFORM_GUID_H_
