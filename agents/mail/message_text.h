// What the index keeps of one message (RFC 5322, MIME), read with GMime:
// the decoded headers and the text of its body and attachments. Everything
// comes out as UTF-8; bytes of a part that no character set explains stay
// as they are (the agent's conversion takes them for CP1252).
#ifndef TREVALO_AGENTS_MAIL_MESSAGE_TEXT_H_
#define TREVALO_AGENTS_MAIL_MESSAGE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract.h"

namespace trvmail {

// Text beyond this is not indexed, as with the file agent.
inline constexpr size_t kMaxMessageTextBytes = 16 << 20;

struct MessageText {
  std::string from, to, cc;     // the address lists, encoded words decoded
  std::string author;           // the first sender's name, else address
  std::string subject;
  std::optional<int64_t> date;  // the Date header, seconds since 1970 UTC
  // The body (a plain-text alternative before an HTML one, HTML through the
  // HTML extractor), then each attachment the file agent's extractors read
  // (text, HTML, Markdown, reStructuredText, PDF and office documents) after
  // its file name.
  std::string text;
  // Attachments of those kinds that could not be read, and why: for the log.
  std::vector<std::string> unread;
};

// Reads one message. 0, or ERROR_BAD_FORMAT for bytes that hold no message
// (binary data, no header at all). Damaged parts (bad encodings, a missing
// closing boundary) give what can be read of them. A PDF or office
// attachment is written to a private temporary file for the extractor
// programs. The budget (null: a minute) stops the extractors early; the
// caller looks at it afterwards.
int ReadMessageText(std::string_view bytes, MessageText* out, trvfiles::Budget* budget);

}  // namespace trvmail

#endif  // TREVALO_AGENTS_MAIL_MESSAGE_TEXT_H_
