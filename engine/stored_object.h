// What the index stores of each object, kept as the Xapian document's data,
// and the search result record made from it.
//
// Data := u32 type | u32 L | L handle bytes
//         | 5 x (u32 n | n bytes)   title, subject, author, location, summary
//         | i64 date | i64 modified
// All integers little-endian. Texts are CP1252 bytes, empty when absent.
#ifndef TREVALO_ENGINE_STORED_OBJECT_H_
#define TREVALO_ENGINE_STORED_OBJECT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "trvidx/index_writer.h"
#include "trvidx/trvidx.h"

namespace trvidx {

struct StoredObject {
  uint32_t type = 0;
  std::string handle;
  std::string title, subject, author, location, summary;
  int64_t date = 0;
  int64_t modified = 0;
};

std::string EncodeStoredObject(const IndexDocument& document);
// Nothing when data is not a stored object (a damaged index).
std::optional<StoredObject> DecodeStoredObject(std::string_view data);

// Bytes the record of object needs.
size_t RecordSize(const StoredObject& object);
// Writes the record with the given rank into buffer, which must hold
// RecordSize(object) bytes.
void WriteRecord(const StoredObject& object, int32_t rank, PTVSEARCHRESULT* buffer);

}  // namespace trvidx

#endif  // TREVALO_ENGINE_STORED_OBJECT_H_
