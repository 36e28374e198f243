// Any bytes as an XML part of an office document, read both ways the agent
// reads one: as body text and as the metadata part.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "extract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view xml(reinterpret_cast<const char*>(data), size);
  (void)trvfiles::XmlText(xml);
  trvfiles::Extracted meta;
  trvfiles::ExtractOfficeMeta(xml, &meta);
  return 0;
}
