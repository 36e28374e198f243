// Replacing a file as a whole: readers see the old contents or the new, a
// failure leaves the old file as it was and no temporary file behind.
#ifndef TREVALO_TOOLS_TRVREG_REPLACE_FILE_H_
#define TREVALO_TOOLS_TRVREG_REPLACE_FILE_H_

#include <string>
#include <string_view>

#include "platform/status.h"

namespace trvreg {

// Writes contents to a new file beside path (created exclusively, never
// through a link), makes it durable and renames it over path. The file gets
// the permissions of the regular file it replaces, else 0600.
platform::Status ReplaceFile(const std::string& path, std::string_view contents);

}  // namespace trvreg

#endif  // TREVALO_TOOLS_TRVREG_REPLACE_FILE_H_
