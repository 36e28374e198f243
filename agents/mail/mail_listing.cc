// The listing of messages below the roots.
#include "mail_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent_state.h"
#include "cookies.h"
#include "handles.h"
#include "mbox_scan.h"
#include "message_source.h"
#include "platform/codepage.h"
#include "platform/error_codes.h"
#include "platform/unique_fd.h"
#include "roots.h"

namespace trvmail {
namespace {

using Directory = std::unique_ptr<DIR, int (*)(DIR*)>;

// A mailbox or a Maildir message not yet handed out.
struct Pending {
  std::string path;    // the mbox, or the message's file
  std::string maildir; // the Maildir of a message; empty for an mbox
  int64_t modified = 0;
  uint64_t size = 0;
};

// An mbox being scanned.
struct OpenMbox {
  std::string path;
  platform::UniqueFd fd;
  std::unique_ptr<MboxScanner> scanner;
};

struct Enumeration {
  std::vector<std::string> roots;        // root locations not yet begun
  std::vector<std::string> directories;  // folders not yet read (a stack)
  std::vector<Pending> pending;          // of the folder last read, in reverse
  std::optional<OpenMbox> mbox;
  // Handle beginnings of what could not be listed, handed out first.
  std::vector<std::string> unlisted;
  std::unique_ptr<OBJECT_HANDLE, void (*)(OBJECT_HANDLE*)> handle{nullptr, FreeObjectHandle};
  std::string location;
};

trvfiles::Cookies<Enumeration> g_enumerations;

bool Hidden(const char* name) { return name[0] == '.'; }

Directory OpenDirectory(const std::string& path) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return Directory(nullptr, closedir);
  Directory dir(fdopendir(fd.get()), closedir);
  if (dir) fd.release();
  return dir;
}

// The regular files and the folders of a folder (links to files followed,
// to folders not); false when it cannot be read.
bool ReadFolder(const std::string& folder, bool hidden_folders, std::vector<Pending>* files,
                std::vector<std::string>* folders) {
  const Directory dir = OpenDirectory(folder);
  if (!dir) return false;
  const int dfd = dirfd(dir.get());
  for (;;) {
    errno = 0;
    dirent* entry = readdir(dir.get());
    if (entry == nullptr) return errno == 0;
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    const bool hidden = Hidden(name);
    struct stat st;
    if (entry->d_type == DT_DIR) {
      if (!hidden || hidden_folders) folders->push_back(folder + "/" + name);
      continue;
    }
    if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) continue;
    // A file system that gives no types may still hold a hidden folder.
    if (hidden && !(hidden_folders && entry->d_type == DT_UNKNOWN)) continue;
    const int flags = entry->d_type == DT_LNK ? 0 : AT_SYMLINK_NOFOLLOW;
    if (fstatat(dfd, name, &st, flags) != 0) continue;
    if (S_ISDIR(st.st_mode) && entry->d_type == DT_UNKNOWN) {
      folders->push_back(folder + "/" + name);
    } else if (S_ISREG(st.st_mode) && !hidden) {
      files->push_back({folder + "/" + name, "", MaildirStamp(st), static_cast<uint64_t>(st.st_size)});
    }
  }
}

// A Maildir's messages, by unique name, each once.
void ReadMaildir(Enumeration* e, const std::string& maildir, std::vector<Pending>* messages) {
  for (const char* sub : {"cur", "new"}) {
    std::vector<Pending> files;
    std::vector<std::string> ignored;
    if (!ReadFolder(maildir + "/" + sub, false, &files, &ignored)) {
      trvagent::Log(__LINE__, "cannot list Maildir folder %s/%s: %s", maildir.c_str(), sub, std::strerror(errno));
      e->unlisted.push_back(MailboxPrefix(maildir));
      continue;
    }
    for (Pending& file : files) file.maildir = maildir;
    messages->insert(messages->end(), files.begin(), files.end());
  }
  auto unique = [](const Pending& p) {
    return std::string(UniqueName(std::string_view(p.path).substr(p.path.rfind('/') + 1)));
  };
  std::stable_sort(messages->begin(), messages->end(),
                   [&](const Pending& a, const Pending& b) { return unique(a) < unique(b); });
  messages->erase(std::unique(messages->begin(), messages->end(),
                              [&](const Pending& a, const Pending& b) { return unique(a) == unique(b); }),
                  messages->end());
}

void ReadDirectory(Enumeration* e, const std::string& folder) {
  const bool maildir = IsMaildir(folder);
  std::vector<Pending> files;
  std::vector<std::string> folders;
  if (!ReadFolder(folder, maildir, &files, &folders)) {
    trvagent::Log(__LINE__, "cannot list folder %s: %s", folder.c_str(), std::strerror(errno));
    e->unlisted.push_back(folder + "/");
    return;
  }
  if (maildir) {
    // A Maildir's own files (its index files, say) are no mailboxes; its
    // folders are its messages' and its hidden subfolders' only.
    files.clear();
    ReadMaildir(e, folder, &files);
    std::erase_if(folders, [&](const std::string& path) {
      const std::string name = path.substr(folder.size() + 1);
      return name == "cur" || name == "new" || name == "tmp" || (Hidden(name.c_str()) && !IsMaildir(path));
    });
  } else {
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  }
  std::reverse(files.begin(), files.end());
  std::sort(folders.begin(), folders.end(), std::greater<>());
  e->pending = std::move(files);
  e->directories.insert(e->directories.end(), folders.begin(), folders.end());
}

// Begins the next root; false when none is left.
bool BeginNextRoot(Enumeration* e) {
  if (e->roots.empty()) return false;
  std::string root = std::move(e->roots.back());
  e->roots.pop_back();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  struct stat st;
  if (root.empty() || root[0] != '/') {
    trvagent::Log(__LINE__, "skipped root %s: not an absolute path", root.c_str());
  } else if (stat(root.c_str(), &st) != 0) {
    // Not mounted now: its messages stay indexed until the root goes.
    trvagent::Log(__LINE__, "cannot list root %s: %s", root.c_str(), std::strerror(errno));
    e->unlisted.push_back(root);
  } else if (S_ISDIR(st.st_mode)) {
    e->directories.push_back(root);
  } else if (S_ISREG(st.st_mode)) {
    e->pending.push_back({root, "", 0, static_cast<uint64_t>(st.st_size)});
  }
  return true;
}

// Starts scanning an mbox; false for a file that is none (or unreadable,
// which is logged and reported).
bool BeginMbox(Enumeration* e, const std::string& path) {
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  char head[5];
  ssize_t n = -1;
  if (fd.valid()) n = ::pread(fd.get(), head, sizeof head, 0);
  if (n < 0) {
    trvagent::Log(__LINE__, "cannot read %s: %s", path.c_str(), std::strerror(errno));
    e->unlisted.push_back(MailboxPrefix(path));
    return false;
  }
  if (!LooksLikeMbox(head, static_cast<size_t>(n))) return false;
  OpenMbox mbox{path, std::move(fd), nullptr};
  mbox.scanner = std::make_unique<MboxScanner>(mbox.fd.get(), 0);
  e->mbox = std::move(mbox);
  return true;
}

void SetEntry(Enumeration* e, const MessageId& id, const std::string& file, int64_t modified,
              uint64_t size, AGENT_DOC_ENTRY* entry) {
  e->handle.reset(NewHandle(EncodeHandle(id)));
  e->location = platform::Utf8ToCp1252(file);
  *entry = AGENT_DOC_ENTRY{e->handle.get(), modified, size, e->location.c_str()};
}

// The next message of the mbox being scanned; false when it has none left.
bool NextInMbox(Enumeration* e, AGENT_DOC_ENTRY* entry) {
  MboxMessage message;
  const int rc = e->mbox->scanner->Next(&message);
  if (rc <= 0) {
    if (rc < 0) {
      trvagent::Log(__LINE__, "cannot read all of %s: %s", e->mbox->path.c_str(), std::strerror(-rc));
      e->unlisted.push_back(MailboxPrefix(e->mbox->path));
    }
    e->mbox.reset();
    return false;
  }
  MessageId id;
  id.kind = MessageId::Kind::kMbox;
  id.path = e->mbox->path;
  id.offset = message.offset;
  SetEntry(e, id, id.path, MboxStamp(message.fingerprint), message.end - message.body, entry);
  return true;
}

bool NextUnlisted(Enumeration* e, AGENT_DOC_ENTRY* entry) {
  if (e->unlisted.empty()) return false;
  const std::string prefix = std::move(e->unlisted.back());
  e->unlisted.pop_back();
  e->handle.reset(NewHandle(prefix));
  if (!e->handle) return false;
  e->location = platform::Utf8ToCp1252(prefix.substr(0, prefix.find('\0')));
  *entry = AGENT_DOC_ENTRY{e->handle.get(), 0, 0, e->location.c_str()};
  return true;
}

}  // namespace

int EnumBegin(const char* root, AGENT_COOKIE* enumeration) {
  if (!enumeration) return static_cast<int>(platform::ERROR_INVALID_PARAMETER);
  *enumeration = AGENT_COOKIE_INVALID;
  auto e = std::make_unique<Enumeration>();
  e->roots = trvagent::RootLocations(root);
  std::reverse(e->roots.begin(), e->roots.end());
  if (root && e->roots.empty()) return static_cast<int>(platform::ERROR_FILE_NOT_FOUND);
  trvagent::RefreshRoots();
  if (trvagent::g_agent.debug) trvagent::Log(__LINE__, "listing %s", root ? root : "all roots");
  *enumeration = g_enumerations.Add(std::move(e));
  return 0;
}

int EnumNext(AGENT_COOKIE cookie, AGENT_DOC_ENTRY* entry) {
  Enumeration* e = g_enumerations.Find(cookie);
  if (!e || !entry) return static_cast<int>(platform::ERROR_INVALID_HANDLE);
  for (;;) {
    if (NextUnlisted(e, entry)) return AGENT_ENUM_INCOMPLETE;
    if (e->mbox) {
      if (NextInMbox(e, entry)) return e->handle ? 0 : static_cast<int>(platform::ERROR_NOT_ENOUGH_MEMORY);
      continue;
    }
    if (!e->pending.empty()) {
      Pending item = std::move(e->pending.back());
      e->pending.pop_back();
      if (item.maildir.empty()) {
        BeginMbox(e, item.path);
        continue;
      }
      MessageId id;
      id.path = item.maildir;
      id.unique = std::string(UniqueName(std::string_view(item.path).substr(item.path.rfind('/') + 1)));
      SetEntry(e, id, item.path, item.modified, item.size, entry);
      return e->handle ? 0 : static_cast<int>(platform::ERROR_NOT_ENOUGH_MEMORY);
    }
    if (!e->directories.empty()) {
      const std::string directory = std::move(e->directories.back());
      e->directories.pop_back();
      ReadDirectory(e, directory);
      continue;
    }
    if (!BeginNextRoot(e)) return static_cast<int>(platform::ERROR_NO_MORE_ITEMS);
  }
}

int EnumEnd(AGENT_COOKIE cookie) {
  return g_enumerations.Remove(cookie) ? 0 : static_cast<int>(platform::ERROR_INVALID_HANDLE);
}

void EndAllEnumerations() { g_enumerations.Clear(); }

}  // namespace trvmail
