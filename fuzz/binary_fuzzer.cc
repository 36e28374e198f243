// Any bytes through the text-or-binary decision. A zero byte among the
// bytes it looks at must always mean binary.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "extract.h"

namespace {
// The agent looks at no more than this many leading bytes.
constexpr size_t kWindow = 8192;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool binary = trvfiles::LooksBinary(bytes);
  if (bytes.substr(0, std::min(size, kWindow)).find('\0') != std::string_view::npos && !binary)
    std::abort();
  return 0;
}
