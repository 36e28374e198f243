// One result record: the engine's variable-length record decoded, and the
// nine key=value lines of the reply written from it.
//
// The engine's record is PTVSEARCHRESULT (trvidx/trvidx.h), its integers
// little-endian; the object handle is read whole, its length field first.
#ifndef TREVALO_JCLIENT_RECORD_H_
#define TREVALO_JCLIENT_RECORD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "trvidx/trvidx.h"

namespace jclient {

inline constexpr size_t kRecordHeaderSize = offsetof(PTVSEARCHRESULT, data);

// A decoded record; the views point into the caller's buffer.
struct ResultView {
  int32_t rank = 0;
  int32_t date = 0;
  uint32_t type = 0;
  const unsigned char* handle = nullptr;  // at handleLength
  std::string_view title, subject, author, location, text;
  bool title_fell_back = false;
};

// Decodes `size` bytes at `record`. False when a length field points past
// the buffer or a text lacks its NUL: the record is then unusable.
bool DecodeResult(const unsigned char* record, size_t size, ResultView* out);

// The location as the front end shows it. When the program runs from a
// folder holding "trvcd/intel/bin" below its top (a copy on a CD-ROM), paths
// written at indexing time are moved onto that copy: an absolute "/" path is
// put under the folder less its last 16 characters ("/trvcd/intel/bin"), and
// a drive path "X:\..." gets its first two bytes replaced by that folder's
// start when the folder is written with backslashes.
std::string RewriteLocation(std::string_view location, std::string_view app_dir);

// The lines of one record, in reply order.
struct RecordLines {
  std::string_view title, text, author, subject, location;
  long rank = 0;
  std::string_view date;
  std::string_view object_string;
};

// Appends the nine lines and the empty line behind them.
void AppendRecord(const RecordLines& lines, std::string* reply);

}  // namespace jclient

#endif  // TREVALO_JCLIENT_RECORD_H_
