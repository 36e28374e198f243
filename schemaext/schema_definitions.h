// The schema additions: nine attribute and two auxiliary class definitions,
// the naming-conflict probes and the class attachments.
//
// Names, OIDs and schema GUIDs are how other software finds UNIX account data
// in the directory; every value here is a fact to keep exactly.
#ifndef TREVALO_SCHEMAEXT_SCHEMA_DEFINITIONS_H_
#define TREVALO_SCHEMAEXT_SCHEMA_DEFINITIONS_H_

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace schemaext {

// A schema GUID in its 16-byte layout: the first group as a 32-bit
// little-endian number, the next two as 16-bit little-endian numbers, the
// last eight bytes as written.
using GuidBytes = std::array<uint8_t, 16>;

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" at compile time; a
// malformed text does not compile.
consteval GuidBytes ParseGuid(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    throw "not a hexadecimal digit";
  };
  if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-')
    throw "not a GUID";
  auto byte_at = [&](size_t pos) { return static_cast<uint8_t>(hex(text[pos]) * 16 + hex(text[pos + 1])); };
  // Text positions of the bytes in storage order.
  constexpr size_t kPositions[16] = {7, 5, 3, 1, 12, 10, 17, 15, 20, 22, 25, 27, 29, 31, 33, 35};
  GuidBytes bytes{};
  for (size_t i = 0; i < 16; ++i) bytes[i] = byte_at(kPositions[i]);
  return bytes;
}

struct AttributeDefinition {
  std::u16string_view name;
  std::u16string_view attribute_id;
  std::u16string_view attribute_syntax;
  int32_t om_syntax;
  bool single_valued;
  int32_t search_flags;  // 1 = indexed
  bool ranged;
  int32_t range_lower;
  int32_t range_upper;
  std::u16string_view admin_description;
  GuidBytes schema_id_guid;
  std::string_view success_line;
  std::string_view failure_message;
};

struct ClassDefinition {
  std::u16string_view name;
  std::u16string_view governs_id;
  std::u16string_view admin_description;
  GuidBytes schema_id_guid;
  std::span<const std::u16string_view> may_contain;
  std::string_view success_line;
  std::string_view failure_message;
};

struct ConflictProbe {
  GuidBytes guid;
  std::u16string_view name;
  std::u16string_view oid;
};

struct AuxiliaryLink {
  std::u16string_view class_name;
  std::u16string_view target;  // the class object's relative name («CN=user»)
};

// Values both classes share.
inline constexpr int32_t kObjectClassCategoryAuxiliary = 3;
inline constexpr std::u16string_view kSubClassOf = u"top";
inline constexpr bool kDefaultHidingValue = true;
inline constexpr std::u16string_view kDefaultSecurityDescriptor =
    u"D:(A;;RPWPCRCCDCLCLORCWOWDSDDTSW;;;DA)(A;;RPWPCRCCDCLCLORCWOWDSDDTSW;;;SY)(A;;RPLCLORC;;;AU)"
    u"S:(AU;SAFA;WDWOSDDTWPCRCCDCSW;;;WD)";

// In creation order.
std::span<const AttributeDefinition> AttributeDefinitions();
std::span<const ClassDefinition> ClassDefinitions();
std::span<const ConflictProbe> ClassProbes();
std::span<const ConflictProbe> AttributeProbes();
std::span<const AuxiliaryLink> AuxiliaryLinks();

}  // namespace schemaext

#endif  // TREVALO_SCHEMAEXT_SCHEMA_DEFINITIONS_H_
