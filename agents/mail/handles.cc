// Encoding and checking the mail agent's handles.
#include "handles.h"

#include <charconv>

namespace trvmail {

// Builds path, NUL, the kind's letter, then the locator. A Maildir message uses its unique name as
// the locator. An mbox message uses its offset in decimal, so offset 4096 ends the handle with 'B'
// followed by "4096".
std::string EncodeHandle(const MessageId& id) {
  std::string out = id.path;
  out += '\0';
  out += static_cast<char>(id.kind);
  out += id.kind == MessageId::Kind::kMaildir ? id.unique : std::to_string(id.offset);
  return out;
}

std::optional<MessageId> DecodeHandle(std::string_view bytes) {
  const size_t nul = bytes.find('\0');
  // Refuses bytes with no NUL, an empty or relative path, or no kind byte after the NUL. For
  // example, "/a" followed only by NUL has nul 2 and size 3, and 4 > 3 refuses it.
  if (nul == std::string_view::npos || nul == 0 || bytes[0] != '/' || nul + 2 > bytes.size())
    return std::nullopt;
  MessageId id;
  id.path = std::string(bytes.substr(0, nul));
  const std::string_view locator = bytes.substr(nul + 2);
  switch (bytes[nul + 1]) {
    case 'M':
      // A file name of the Maildir's own folders, nothing that leads elsewhere.
      if (locator.empty() || locator == "." || locator == ".." || locator.find_first_of(std::string_view("/\0:", 3)) !=
                                                   std::string_view::npos)
        return std::nullopt;
      id.kind = MessageId::Kind::kMaildir;
      id.unique = std::string(locator);
      return id;
    case 'B': {
      id.kind = MessageId::Kind::kMbox;
      const char* end = locator.data() + locator.size();
      auto [stop, ec] = std::from_chars(locator.data(), end, id.offset);
      // from_chars fails on an empty locator, a sign or an overflow, and stop != end catches
      // trailing bytes. A leading zero is refused too, so "0" decodes but "07" does not, and the
      // only accepted spelling is the one std::to_string writes.
      if (ec != std::errc() || stop != end || (locator.size() > 1 && locator[0] == '0'))
        return std::nullopt;
      return id;
    }
    default:
      return std::nullopt;
  }
}

std::string MailboxPrefix(const std::string& path) { return path + '\0'; }

std::string_view UniqueName(std::string_view file_name) {
  // With no ':', find gives npos and substr keeps the whole name.
  return file_name.substr(0, file_name.find(':'));
}

}  // namespace trvmail
