// Any bytes as an HTML document: tags stripped, title, meta fields and the
// first heading taken.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "extract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trvfiles::Extracted out;
  trvfiles::ExtractHtml(std::string_view(reinterpret_cast<const char*>(data), size), &out);
  return 0;
}
