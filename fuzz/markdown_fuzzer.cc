// Any bytes as a Markdown document: front matter, fences, ATX and setext
// headings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "extract.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trvfiles::Extracted out;
  trvfiles::ExtractMarkdown(std::string_view(reinterpret_cast<const char*>(data), size), &out);
  return 0;
}
