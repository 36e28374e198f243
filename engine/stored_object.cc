// Stored objects and their search result records.
#include "stored_object.h"

#include <cstddef>
#include <cstring>
#include <limits>

namespace trvidx {
namespace {

// Bytes of the record before its variable part; WriteRecord copies the handle and the texts from
// this offset on, and RecordSize counts from it.
constexpr size_t kRecordHead = offsetof(PTVSEARCHRESULT, data);

// Appends the low sizeof(T) bytes of value, least significant first, so the data is little-endian
// on any host; a negative int64_t keeps its two's complement bits through the cast. For example,
// Put<uint32_t>(0x0102) appends 02 01 00 00.
template <typename T>
void Put(std::string* out, T value) {
  for (size_t i = 0; i < sizeof(T); ++i)
    out->push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
}

// A text is its u32 length followed by its bytes, with no NUL; DecodeStoredObject reads it back
// with GetText.
void PutText(std::string* out, std::string_view text) {
  Put<uint32_t>(out, static_cast<uint32_t>(text.size()));
  out->append(text);
}

// Consumes the data from its front; a Get or GetText that finds too few bytes returns false and
// leaves the rest unread.
class Reader {
 public:
  explicit Reader(std::string_view data) : data_(data) {}
  template <typename T>
  bool Get(T* value) {
    if (data_.size() < sizeof(T)) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= uint64_t{static_cast<unsigned char>(data_[i])} << (8 * i);
    *value = static_cast<T>(v);
    data_.remove_prefix(sizeof(T));
    return true;
  }
  bool GetText(std::string* text) {
    uint32_t n;
    // The length is checked against what remains before the copy, so a length that runs past the
    // data fails the decode instead of reading beyond it.
    if (!Get(&n) || data_.size() < n) return false;
    text->assign(data_.substr(0, n));
    data_.remove_prefix(n);
    return true;
  }
  bool AtEnd() const { return data_.empty(); }

 private:
  std::string_view data_;
};

// A text's length in the record: with its NUL, 0 when absent.
uint32_t RecordLength(const std::string& text) {
  return text.empty() ? 0 : static_cast<uint32_t>(text.size() + 1);
}

}  // namespace

// The order of the writes is the layout, and DecodeStoredObject must read the fields in exactly
// this order.
std::string EncodeStoredObject(const IndexDocument& d) {
  std::string out;
  Put<uint32_t>(&out, d.type);
  PutText(&out, d.handle);
  for (const std::string* text : {&d.title, &d.subject, &d.author, &d.location, &d.summary})
    PutText(&out, *text);
  Put<int64_t>(&out, d.date);
  Put<int64_t>(&out, d.modified);
  return out;
}

std::optional<StoredObject> DecodeStoredObject(std::string_view data) {
  StoredObject o;
  Reader r(data);
  // The && chain stops at the first read that fails; the final AtEnd rejects data with bytes left
  // over, so trailing bytes also count as damage.
  bool ok = r.Get(&o.type) && r.GetText(&o.handle);
  for (std::string* text : {&o.title, &o.subject, &o.author, &o.location, &o.summary})
    ok = ok && r.GetText(text);
  ok = ok && r.Get(&o.date) && r.Get(&o.modified) && r.AtEnd();
  if (!ok) return std::nullopt;
  return o;
}

size_t RecordSize(const StoredObject& o) {
  // The handle has no NUL; its length goes in handleLength. Each present text adds its size plus
  // one. For example, handle "ab", title "x" and the rest empty gives kRecordHead + 2 + 2.
  size_t size = kRecordHead + o.handle.size();
  for (const std::string* text : {&o.title, &o.subject, &o.author, &o.location, &o.summary})
    size += RecordLength(*text);
  return size;
}

void WriteRecord(const StoredObject& o, int32_t rank, PTVSEARCHRESULT* buffer) {
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  buffer->rank = rank;
  // The record keeps 32 bits of seconds; dates outside them are clamped.
  buffer->date = static_cast<int32_t>(o.date > kMax ? kMax : o.date < kMin ? kMin : o.date);
  buffer->type = o.type;
  buffer->titleLength = RecordLength(o.title);
  buffer->subjectLength = RecordLength(o.subject);
  buffer->authorLength = RecordLength(o.author);
  buffer->locationLength = RecordLength(o.location);
  buffer->textLength = RecordLength(o.summary);
  buffer->handleLength = static_cast<uint32_t>(o.handle.size());
  // The handle comes first, then each present text with its NUL, in the order of the length
  // fields. An empty text takes no bytes, which matches its length of 0.
  unsigned char* p = reinterpret_cast<unsigned char*>(buffer) + kRecordHead;
  std::memcpy(p, o.handle.data(), o.handle.size());
  p += o.handle.size();
  for (const std::string* text : {&o.title, &o.subject, &o.author, &o.location, &o.summary}) {
    if (text->empty()) continue;
    std::memcpy(p, text->c_str(), text->size() + 1);
    p += text->size() + 1;
  }
}

}  // namespace trvidx
