// The listing of messages below the roots.
#include "mail_listing.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent_state.h"
#include "folder_entries.h"
#include "handles.h"
#include "listings.h"
#include "mbox_scan.h"
#include "message_source.h"
#include "platform/unique_fd.h"

namespace trvmail {
namespace {

class MailListing : public trvagent::Listing {
 private:
  // A mailbox or a Maildir message not yet handed out.
  struct Pending {
    std::string path;     // the mbox, or the message's file
    std::string maildir;  // the Maildir of a message; empty for an mbox
    int64_t modified = 0;
    uint64_t size = 0;
  };

  // An mbox being scanned.
  struct OpenMbox {
    std::string path;
    platform::UniqueFd fd;
    std::unique_ptr<MboxScanner> scanner;
  };

  bool HasDocuments() const override { return mbox_ || !pending_.empty(); }

  std::optional<int> NextDocument(AGENT_DOC_ENTRY* entry) override {
    if (mbox_) return NextInMbox(entry);
    Pending item = std::move(pending_.back());
    pending_.pop_back();
    if (item.maildir.empty()) {
      BeginMbox(item.path);
      return std::nullopt;
    }
    MessageId id;
    id.path = item.maildir;
    id.unique = std::string(UniqueName(std::string_view(item.path).substr(item.path.rfind('/') + 1)));
    return SetEntry(EncodeHandle(id), item.path, item.modified, item.size, entry);
  }

  void ReadFolder(const std::string& folder) override {
    const bool maildir = IsMaildir(folder);
    trvagent::FolderEntries entries;
    if (!trvagent::ReadFolder(folder, maildir, &entries)) {
      trvagent::Log(__LINE__, "cannot list folder %s: %s", folder.c_str(), std::strerror(errno));
      AddUnlisted(trvagent::InFolder(folder, ""));
      return;
    }
    // What could not be looked at may be an mbox or a folder of mailboxes.
    for (std::string& path : entries.unreadable) AddUnlisted(std::move(path));
    std::vector<Pending> files;
    if (maildir) {
      // A Maildir's own files (its index files, say) are no mailboxes; its
      // folders are its messages' and its hidden subfolders' only.
      ReadMaildir(folder, &files);
      std::erase_if(entries.folders, [&](const std::string& path) {
        const std::string name = path.substr(path.rfind('/') + 1);
        return name == "cur" || name == "new" || name == "tmp" || (name[0] == '.' && !IsMaildir(path));
      });
    } else {
      for (const auto& [path, st] : entries.files)
        files.push_back({path, "", MaildirStamp(st), static_cast<uint64_t>(st.st_size)});
      std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    }
    std::reverse(files.begin(), files.end());
    pending_ = std::move(files);
    AddFolders(std::move(entries.folders));
  }

  // A Maildir's messages, by unique name, each once.
  void ReadMaildir(const std::string& maildir, std::vector<Pending>* messages) {
    for (const char* sub : {"cur", "new"}) {
      trvagent::FolderEntries entries;
      if (!trvagent::ReadFolder(maildir + "/" + sub, false, &entries)) {
        trvagent::Log(__LINE__, "cannot list Maildir folder %s/%s: %s", maildir.c_str(), sub, std::strerror(errno));
        AddUnlisted(MailboxPrefix(maildir));
        continue;
      }
      // A message that cannot be looked at keeps its Maildir's handles.
      if (!entries.unreadable.empty()) AddUnlisted(MailboxPrefix(maildir));
      for (const auto& [path, st] : entries.files)
        messages->push_back({path, maildir, MaildirStamp(st), static_cast<uint64_t>(st.st_size)});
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

  void AddRootFile(const std::string& path, const struct stat& st) override {
    pending_.push_back({path, "", 0, static_cast<uint64_t>(st.st_size)});
  }

  // Starts scanning an mbox, unless the file is none (or unreadable, which
  // is logged and reported).
  void BeginMbox(const std::string& path) {
    platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    char head[5];
    ssize_t n = -1;
    if (fd.valid()) n = ::pread(fd.get(), head, sizeof head, 0);
    if (n < 0) {
      trvagent::Log(__LINE__, "cannot read %s: %s", path.c_str(), std::strerror(errno));
      AddUnlisted(MailboxPrefix(path));
      return;
    }
    if (!LooksLikeMbox(head, static_cast<size_t>(n))) return;
    OpenMbox mbox{path, std::move(fd), nullptr};
    mbox.scanner = std::make_unique<MboxScanner>(mbox.fd.get(), 0);
    mbox_ = std::move(mbox);
  }

  // Hands out the next message of the mbox being scanned; nothing when it
  // has none left.
  std::optional<int> NextInMbox(AGENT_DOC_ENTRY* entry) {
    MboxMessage message;
    const int rc = mbox_->scanner->Next(&message);
    if (rc <= 0) {
      if (rc < 0) {
        trvagent::Log(__LINE__, "cannot read all of %s: %s", mbox_->path.c_str(), std::strerror(-rc));
        AddUnlisted(MailboxPrefix(mbox_->path));
      }
      mbox_.reset();
      return std::nullopt;
    }
    MessageId id;
    id.kind = MessageId::Kind::kMbox;
    id.path = mbox_->path;
    id.offset = message.offset;
    return SetEntry(EncodeHandle(id), id.path, MboxStamp(message.fingerprint), message.end - message.body, entry);
  }

  std::vector<Pending> pending_;  // of the folder last read, in reverse
  std::optional<OpenMbox> mbox_;
};

}  // namespace

int EnumBegin(const char* root, AGENT_COOKIE* enumeration) {
  return trvagent::BeginListing(root, std::make_unique<MailListing>(), enumeration);
}

}  // namespace trvmail
