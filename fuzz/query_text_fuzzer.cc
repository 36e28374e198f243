// Any bytes as the engine's query text (CP1252), parsed against a small
// index and, when accepted, run on it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_index.h"
#include "query.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto query = trvidx::ParseQueryText(fuzz::FuzzIndex(),
                                      std::string_view(reinterpret_cast<const char*>(data), size));
  if (query.ok()) fuzz::RunOnIndex(query.value());
  return 0;
}
