// Decoding the engine's result record and writing the reply's record lines.
#include "record.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace jclient {
namespace {

uint32_t ReadU32(const unsigned char* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The length fields of the five texts stand back to back from titleLength.
static_assert(offsetof(PTVSEARCHRESULT, textLength) - offsetof(PTVSEARCHRESULT, titleLength) ==
              4 * sizeof(uint32_t));
uint32_t TextLength(const unsigned char* record, int i) {
  return ReadU32(record + offsetof(PTVSEARCHRESULT, titleLength) + sizeof(uint32_t) * i);
}

// A text of the record: `length` counts the NUL, 0 means absent.
bool TakeText(const unsigned char* record, size_t size, size_t* at, uint32_t length,
              std::string_view* out) {
  if (length == 0) return true;
  if (length > size - *at || record[*at + length - 1] != '\0') return false;
  *out = std::string_view(reinterpret_cast<const char*>(record + *at), length - 1);
  *at += length;
  return true;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A document's text never breaks the reply: a NUL would end it for the
// caller, a line feed would start a line of the document's making.
void AppendLine(std::string_view key, std::string_view value, std::string* reply) {
  reply->append(key);
  size_t at = reply->size();
  reply->append(value);
  std::replace_if(reply->begin() + static_cast<std::ptrdiff_t>(at), reply->end(),
                  [](char c) { return c == '\0' || c == '\n'; }, ' ');
  reply->push_back('\n');
}

}  // namespace

bool DecodeResult(const unsigned char* record, size_t size, ResultView* out) {
  if (size < kRecordHeaderSize) return false;
  *out = ResultView{};
  out->rank = static_cast<int32_t>(ReadU32(record + offsetof(PTVSEARCHRESULT, rank)));
  out->date = static_cast<int32_t>(ReadU32(record + offsetof(PTVSEARCHRESULT, date)));
  out->type = ReadU32(record + offsetof(PTVSEARCHRESULT, type));
  out->handle = record + offsetof(PTVSEARCHRESULT, handleLength);
  uint32_t handle_length = ReadU32(out->handle);
  if (handle_length > size - kRecordHeaderSize) return false;
  size_t at = kRecordHeaderSize + handle_length;
  std::string_view* texts[] = {&out->title, &out->subject, &out->author, &out->location,
                               &out->text};
  for (int i = 0; i < 5; ++i) {
    if (!TakeText(record, size, &at, TextLength(record, i), texts[i])) return false;
  }
  // An absent, empty or single-blank title is replaced by the first text
  // stored behind it: absent texts take no room, so that is the first
  // present one of subject, author, location and text.
  uint32_t title_length = TextLength(record, 0);
  if (title_length == 0 || (title_length == 1 && out->title.empty()) ||
      (title_length == 2 && out->title == " ")) {
    out->title_fell_back = true;
    out->title = {};
    for (int i = 1; i < 5; ++i) {
      if (TextLength(record, i) != 0) {
        out->title = *texts[i];
        break;
      }
    }
    out->subject = out->title;
  }
  return true;
}

std::string RewriteLocation(std::string_view location, std::string_view app_dir) {
  constexpr size_t kSuffix = 16;  // "/trvcd/intel/bin"
  std::string lower = Lower(app_dir);
  size_t slash = lower.find("trvcd/intel/bin");
  if (slash != std::string::npos && slash > 0 && app_dir.size() >= kSuffix &&
      !location.empty() && location[0] == '/') {
    std::string out(app_dir.substr(0, app_dir.size() - kSuffix));
    return out.append(location);
  }
  size_t backslash = lower.find("trvcd\\intel\\bin");
  if (backslash != std::string::npos && backslash > 0 && app_dir.size() >= kSuffix &&
      location.size() >= 3 && location.substr(1, 2) == ":\\") {
    std::string out(app_dir.substr(0, app_dir.size() - kSuffix));
    return out.append(location.substr(2));
  }
  return std::string(location);
}

void AppendRecord(const RecordLines& lines, std::string* reply) {
  AppendLine("title=", lines.title, reply);
  AppendLine("text=", lines.text, reply);
  AppendLine("author=", lines.author, reply);
  AppendLine("subject=", lines.subject, reply);
  AppendLine("location=", lines.location, reply);
  AppendLine("rank=", std::to_string(lines.rank), reply);
  AppendLine("date=", lines.date, reply);
  AppendLine("objectidlen=", std::to_string(lines.object_string.size()), reply);
  AppendLine("objectid=", lines.object_string, reply);
  reply->push_back('\n');
}

}  // namespace jclient
