// Texts of result codes: system error codes from the platform's message
// table, the generic COM codes from a small table of their own.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/error_text.h"
#include "platform/system_messages.h"

namespace platform {
namespace {

struct Message {
  uint32_t code;
  const char* text;
};

// Generic COM codes outside facility WIN32. Sorted by code.
constexpr Message kComMessages[] = {
    {0x80004001, "The operation is not implemented."},
    {0x80004002, "The object does not offer the interface asked for."},
    {0x80004003, "A pointer given is not valid."},
    {0x80004004, "The operation was aborted."},
    {0x80004005, "The operation failed for an unspecified reason."},
    {0x8000FFFF, "An unexpected failure occurred."},
    {0x80040154, "No class is registered under that identifier."},
};
// clang-format on

template <size_t N>
constexpr bool SortedUnique(const Message (&table)[N]) {
  for (size_t i = 1; i < N; ++i)
    if (table[i - 1].code >= table[i].code) return false;
  return true;
}
static_assert(SortedUnique(kComMessages));

template <size_t N>
const char* Find(const Message (&table)[N], uint32_t code) {
  auto it = std::lower_bound(std::begin(table), std::end(table), code,
                             [](const Message& m, uint32_t c) { return m.code < c; });
  return it != std::end(table) && it->code == code ? it->text : nullptr;
}

}  // namespace

std::optional<std::string> SystemErrorText(HRESULT code) {
  uint32_t bits = static_cast<uint32_t>(code);
  const char* text = nullptr;
  if ((bits & 0xFFFF0000u) == 0x80070000u) {
    text = SystemMessageText(bits & 0xFFFFu);
  } else if (bits < 0x10000u && bits != 0) {
    text = SystemMessageText(bits);  // a bare system error code
  } else {
    text = Find(kComMessages, bits);
  }
  if (text == nullptr) return std::nullopt;
  std::string line(text);
  // The message table's texts end in a line end; these are used inside lines.
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

}  // namespace platform
