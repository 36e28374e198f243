// BSTR: [uint32 byte length][characters][zero character], pointer at the
// characters.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/codepage.h"
#include "platform/ole.h"

namespace platform {
namespace {

// Size of the byte-length prefix stored in front of the characters.
constexpr size_t kPrefix = sizeof(uint32_t);

// Steps back from the character pointer to the prefix. This is only meaningful for pointers
// returned by SysAllocStringLen.
uint32_t* Header(const OLECHAR* text) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(const_cast<OLECHAR*>(text)) - kPrefix);
}

}  // namespace

// The bound is (4294967295 - 6) / 2 = 2147483644 characters, whose 4294967288 bytes still fit the
// prefix.
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t length) {
  // The byte length must fit the 32-bit prefix.
  if (length > (std::numeric_limits<uint32_t>::max() - kPrefix - 2) / 2) return nullptr;
  size_t bytes = size_t{length} * sizeof(OLECHAR);
  // One block holds the prefix, the characters and a zero terminator.
  char* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  uint32_t prefix = static_cast<uint32_t>(bytes);
  std::memcpy(block, &prefix, kPrefix);
  BSTR chars = reinterpret_cast<BSTR>(block + kPrefix);
  if (text != nullptr) {
    std::memcpy(chars, text, bytes);
  } else {
    std::memset(chars, 0, bytes);
  }
  // The terminator goes after the counted characters, so the text can also be read as
  // zero-terminated.
  chars[length] = 0;
  return chars;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  return SysAllocStringLen(text, static_cast<uint32_t>(std::char_traits<OLECHAR>::length(text)));
}

void SysFreeString(BSTR text) {
  // Frees the start of the block, which lies before the pointer the caller holds.
  if (text != nullptr) std::free(Header(text));
}

uint32_t SysStringByteLen(const OLECHAR* text) {
  if (text == nullptr) return 0;
  uint32_t bytes;
  std::memcpy(&bytes, Header(text), kPrefix);
  return bytes;
}

// Characters are derived from the stored byte count: 10 bytes give 5 characters.
uint32_t SysStringLen(const OLECHAR* text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

BSTR SysAllocStringUtf8(std::string_view utf8) {
  std::u16string wide = Utf8ToUtf16(utf8);
  return SysAllocStringLen(wide.data(), static_cast<uint32_t>(wide.size()));
}

std::u16string_view BstrView(const OLECHAR* text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text, SysStringLen(text));
}

std::string BstrToUtf8(const OLECHAR* text) { return Utf16ToUtf8(BstrView(text)); }

}  // namespace platform
