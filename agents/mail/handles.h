// The mail agent's object handles. A handle names one message:
//
//   handle  := path NUL kind locator
//   kind    := 'M'   a message of a Maildir: path is the Maildir folder (the
//                    one holding cur/ and new/), locator the message's unique
//                    name, its file name up to the ':' that begins its flags
//            | 'B'   a message of an mbox: path is the mbox file, locator the
//                    decimal byte offset of the message's "From " line
//
// path is absolute and holds no NUL. A Maildir message keeps its handle when
// it moves from new/ to cur/ or its flags change (both rename the file); an
// mbox message keeps its handle while the messages before it stay as they
// are, so appending to an mbox leaves the handles of the old messages alone.
// Every handle of what lies below a folder begins with "<folder>/", and every
// handle of one mailbox with "<path>" NUL.
#ifndef TREVALO_AGENTS_MAIL_HANDLES_H_
#define TREVALO_AGENTS_MAIL_HANDLES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trvmail {

struct MessageId {
  enum class Kind : char { kMaildir = 'M', kMbox = 'B' };
  Kind kind = Kind::kMaildir;
  std::string path;
  std::string unique;   // kMaildir
  uint64_t offset = 0;  // kMbox
};

std::string EncodeHandle(const MessageId& id);
// The message a handle names; nothing for bytes that are no handle of ours
// (a relative path, a unique name that could step out of its folder, an
// offset that is no plain number).
std::optional<MessageId> DecodeHandle(std::string_view bytes);

// The bytes that begin the handle of every message of one mailbox.
std::string MailboxPrefix(const std::string& path);

// The unique part of a Maildir file name: up to its first ':'.
std::string_view UniqueName(std::string_view file_name);

}  // namespace trvmail

#endif  // TREVALO_AGENTS_MAIL_HANDLES_H_
