// Opening a message by its handle.
#include "message_source.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "mbox_scan.h"
#include "platform/error_codes.h"
#include "regular_files.h"

namespace trvmail {
namespace {

constexpr const char* kMessageFolders[] = {"new", "cur"};

using trvagent::ErrnoCode;

// The file names of one Maildir's messages by unique name. The indexer
// reads a Maildir's messages one after another, so one Maildir is kept, and
// read again when its folders changed (a message came, went or was renamed).
struct MaildirSnapshot {
  std::string maildir;
  int64_t stamps[2] = {-1, -1};  // of new/ and cur/
  std::map<std::string, std::string, std::less<>> files;  // unique name -> "cur/<name>"
};

std::mutex g_snapshot_mutex;
MaildirSnapshot g_snapshot;

bool FolderStamps(const std::string& maildir, int64_t stamps[2]) {
  for (int i = 0; i < 2; ++i) {
    struct stat st;
    if (stat((maildir + "/" + kMessageFolders[i]).c_str(), &st) != 0) return false;
    stamps[i] = Nanoseconds(st.st_mtim);
  }
  return true;
}

void ReadSnapshot(const std::string& maildir, MaildirSnapshot* out) {
  out->maildir = maildir;
  out->files.clear();
  if (!FolderStamps(maildir, out->stamps)) return;
  for (const char* folder : kMessageFolders) {
    const std::string path = maildir + "/" + folder;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(path.c_str()), closedir);
    if (!dir) continue;
    while (dirent* entry = readdir(dir.get())) {
      if (entry->d_name[0] == '.') continue;
      out->files.emplace(std::string(UniqueName(entry->d_name)), std::string(folder) + "/" + entry->d_name);
    }
  }
}

// The path of the message's file; empty when there is none.
std::string FindMaildirFile(const std::string& maildir, const std::string& unique, bool reread) {
  std::lock_guard<std::mutex> lock(g_snapshot_mutex);
  int64_t stamps[2];
  const bool current = !reread && g_snapshot.maildir == maildir && FolderStamps(maildir, stamps) &&
                       stamps[0] == g_snapshot.stamps[0] && stamps[1] == g_snapshot.stamps[1];
  if (!current) ReadSnapshot(maildir, &g_snapshot);
  auto it = g_snapshot.files.find(unique);
  return it == g_snapshot.files.end() ? "" : maildir + "/" + it->second;
}

int OpenMaildirMessage(const MessageId& id, MessageFile* out) {
  for (bool reread : {false, true}) {
    const std::string path = FindMaildirFile(id.path, id.unique, reread);
    if (path.empty()) continue;
    platform::UniqueFd fd;
    struct stat st;
    const int rc = trvagent::OpenRegularFile(path, &fd, &st);
    // Renamed since the folder was read: read it again.
    if (rc == static_cast<int>(platform::ERROR_FILE_NOT_FOUND)) continue;
    if (rc != 0) return rc;
    out->fd = std::move(fd);
    out->path = path;
    out->begin = 0;
    out->end = static_cast<uint64_t>(st.st_size);
    out->modified = MaildirStamp(st);
    out->file_time = Nanoseconds(st.st_mtim);
    return 0;
  }
  return static_cast<int>(platform::ERROR_FILE_NOT_FOUND);
}

int OpenMboxMessage(const MessageId& id, MessageFile* out) {
  platform::UniqueFd fd;
  struct stat st;
  if (const int rc = trvagent::OpenRegularFile(id.path, &fd, &st); rc != 0) return rc;
  char head[5];
  const ssize_t n = ::pread(fd.get(), head, sizeof head, static_cast<off_t>(id.offset));
  if (n < 0) return ErrnoCode(errno);
  // The mbox was rewritten: no message begins there now.
  if (!LooksLikeMbox(head, static_cast<size_t>(n)) ||
      (id.offset > 0 && (::pread(fd.get(), head, 1, static_cast<off_t>(id.offset - 1)) != 1 ||
                         head[0] != '\n')))
    return static_cast<int>(platform::ERROR_FILE_NOT_FOUND);
  MboxScanner scanner(fd.get(), id.offset);
  MboxMessage message;
  const int rc = scanner.Next(&message);
  if (rc < 0) return ErrnoCode(-rc);
  if (rc == 0) return static_cast<int>(platform::ERROR_FILE_NOT_FOUND);
  out->fd = std::move(fd);
  out->path = id.path;
  out->begin = message.body;
  out->end = message.end;
  out->modified = MboxStamp(message.fingerprint);
  out->file_time = Nanoseconds(st.st_mtim);
  return 0;
}

}  // namespace

bool IsMaildir(const std::string& folder) {
  for (const char* name : kMessageFolders) {
    struct stat st;
    if (stat((folder + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

int OpenMessage(const MessageId& id, MessageFile* out) {
  return id.kind == MessageId::Kind::kMaildir ? OpenMaildirMessage(id, out) : OpenMboxMessage(id, out);
}

}  // namespace trvmail
