// Writing and reading DSOBJECTNAMES records (layout in the header).
#include "platform/ds_object_names.h"

#include <cstring>
#include <limits>
#include <vector>

#include "platform/error_codes.h"
#include "platform/last_error.h"

namespace platform {
namespace {

// The bytes before the DSOBJECT array: the namespace CLSID and the item count.
constexpr size_t kHeader = offsetof(DSOBJECTNAMES, aObjects);

// memcpy reads a value at any alignment, since offsets inside the record need not be 4-aligned.
uint32_t ReadU32(const unsigned char* at) {
  uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace

// Lays the record out as header, entry array, then the zero-terminated UTF-16 texts. Two objects
// named "a" and "bc", with no class names, need kHeader + 2·sizeof(DSOBJECT) + 4 + 6 bytes.
HGLOBAL BuildDsObjectNames(const CLSID& name_space, std::span<const DsObjectEntry> objects) {
  size_t size = kHeader + objects.size() * sizeof(DSOBJECT);
  for (const DsObjectEntry& object : objects) {
    size += (object.name.size() + 1) * sizeof(char16_t);
    // An empty class name writes no text, and offsetClass stays 0.
    if (!object.class_name.empty()) size += (object.class_name.size() + 1) * sizeof(char16_t);
  }
  // An empty list is refused, and so is any total too big for the record's 32-bit offsets.
  if (objects.empty() || size > std::numeric_limits<uint32_t>::max()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HGLOBAL block = GlobalAlloc(GHND, size);
  auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
  if (bytes == nullptr) return nullptr;
  std::memcpy(bytes, &name_space, sizeof name_space);
  uint32_t count = static_cast<uint32_t>(objects.size());
  std::memcpy(bytes + offsetof(DSOBJECTNAMES, cItems), &count, sizeof count);
  // Texts start right after the entry array, and each put_text moves this cursor forward.
  size_t text = kHeader + objects.size() * sizeof(DSOBJECT);
  // Returns the text's offset from the start of the record, counting its terminating zero in the
  // bytes written.
  auto put_text = [&](const std::u16string& s) {
    uint32_t offset = static_cast<uint32_t>(text);
    std::memcpy(bytes + text, s.c_str(), (s.size() + 1) * sizeof(char16_t));
    text += (s.size() + 1) * sizeof(char16_t);
    return offset;
  };
  for (size_t i = 0; i < objects.size(); ++i) {
    DSOBJECT entry{objects[i].flags, 0, put_text(objects[i].name), 0};
    if (!objects[i].class_name.empty()) entry.offsetClass = put_text(objects[i].class_name);
    std::memcpy(bytes + kHeader + i * sizeof(DSOBJECT), &entry, sizeof entry);
  }
  GlobalUnlock(block);
  return block;
}

// Reads the name of entry index. false means there is no such entry, or the entry's offset points
// at text with no zero terminator inside size.
bool DsObjectNameAt(const void* record, size_t size, uint32_t index, std::u16string* name) {
  const auto* bytes = static_cast<const unsigned char*>(record);
  if (bytes == nullptr || size < kHeader) return false;
  uint32_t count = ReadU32(bytes + offsetof(DSOBJECTNAMES, cItems));
  // size_t{index} widens before multiplying, so a large index cannot wrap in 32 bits.
  size_t entry = kHeader + size_t{index} * sizeof(DSOBJECT);
  if (index >= count || entry + sizeof(DSOBJECT) > size) return false;
  size_t at = ReadU32(bytes + entry + offsetof(DSOBJECT, offsetName));
  std::u16string text;
  // The loop ends at the end of the record, so a name with no terminator gives false instead of
  // reading past size.
  for (; at + sizeof(char16_t) <= size; at += sizeof(char16_t)) {
    char16_t c;
    std::memcpy(&c, bytes + at, sizeof c);
    if (c == 0) {
      *name = std::move(text);
      return true;
    }
    text += c;
  }
  return false;
}

}  // namespace platform
