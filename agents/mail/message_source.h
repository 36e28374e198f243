// Where the bytes of the message a handle names are: a Maildir message is a
// whole file of its new/ or cur/ folder, an mbox message a range of the
// mbox file.
#ifndef TREVALO_AGENTS_MAIL_MESSAGE_SOURCE_H_
#define TREVALO_AGENTS_MAIL_MESSAGE_SOURCE_H_

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "handles.h"
#include "platform/unique_fd.h"
#include "system_values.h"

namespace trvmail {

using trvagent::Nanoseconds;

// A message opened for reading.
struct MessageFile {
  platform::UniqueFd fd;
  std::string path;        // the file that holds it
  uint64_t begin = 0;      // its bytes in that file
  uint64_t end = 0;
  int64_t modified = 0;    // the stamp its listing gives it
  int64_t file_time = 0;   // the file's last change, in nanoseconds
};

// True for a folder that holds cur/ and new/.
bool IsMaildir(const std::string& folder);

// Opens the message. 0, ERROR_FILE_NOT_FOUND when it is no longer there
// (nothing begins at an mbox offset any more), or the code of the failure.
// The caller has checked that the mailbox lies below a root.
int OpenMessage(const MessageId& id, MessageFile* out);

// The stamp of a Maildir message: its file's last change. Renaming the file
// (new/ to cur/, other flags) keeps it.
inline int64_t MaildirStamp(const struct stat& st) { return Nanoseconds(st.st_mtim); }
// The stamp of an mbox message: the fingerprint of its bytes, since the
// file's own time changes with every message appended to it.
inline int64_t MboxStamp(uint64_t fingerprint) { return static_cast<int64_t>(fingerprint); }

}  // namespace trvmail

#endif  // TREVALO_AGENTS_MAIL_MESSAGE_SOURCE_H_
