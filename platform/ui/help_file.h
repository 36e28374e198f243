// Reading a help file (the format is in platform/help.h).
#ifndef TREVALO_PLATFORM_UI_HELP_FILE_H_
#define TREVALO_PLATFORM_UI_HELP_FILE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/status.h"

namespace platform::ui_internal {

struct HelpFile {
  std::string whats_this;                  // the file's word for the context menu; empty: none given
  std::map<uint32_t, std::string> topics;  // CP1252, lines joined by '\n'
  uint32_t first_topic = 0;                // the file's first; meaningful when topics is not empty
};

// Help files are small; anything larger is not one.
inline constexpr size_t kMaxHelpFileSize = 4 << 20;

// The file's topics. Fails with the errno's code for a file that cannot be
// read, ERROR_INVALID_DATA for one that is not a regular file or is larger
// than kMaxHelpFileSize, ERROR_BAD_FORMAT for one that breaks the format;
// the message names the path (and the line).
Result<HelpFile> ReadHelpFile(const std::string& path);

}  // namespace platform::ui_internal

#endif  // TREVALO_PLATFORM_UI_HELP_FILE_H_
