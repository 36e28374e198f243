// Any bytes as a reStructuredText document: the first adorned title.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "extract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trvfiles::Extracted out;
  trvfiles::ExtractRst(std::string_view(reinterpret_cast<const char*>(data), size), &out);
  return 0;
}
