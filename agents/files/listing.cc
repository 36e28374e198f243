// The listing of files below the roots.
#include "listing.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent_state.h"
#include "folder_entries.h"
#include "listings.h"
#include "paths.h"

namespace trvfiles {
namespace {

// Lists one folder at a time for the agents' shared listing. ReadFolder fills files_ with that
// folder's files in reverse name order, and NextDocument takes them from the back, so they come
// out in ascending name order. Subfolders are handed to AddFolders and listed after this folder's
// files, which gives the order the agent test expects.
class FileListing : public trvagent::Listing {
 private:
  struct File {
    std::string path;
    int64_t modified;
    uint64_t size;
  };

  bool HasDocuments() const override { return !files_.empty(); }

  // Called only while HasDocuments is true: back() on an empty vector is undefined. The path is
  // passed twice, as the handle's bytes and as the entry's name.
  std::optional<int> NextDocument(AGENT_DOC_ENTRY* entry) override {
    const File file = std::move(files_.back());
    files_.pop_back();
    return SetEntry(file.path, file.path, file.modified, file.size, entry);
  }

  void ReadFolder(const std::string& folder) override {
    trvagent::FolderEntries entries;
    const bool whole = trvagent::ReadFolder(folder, false, &entries);
    // errno is saved at once: AddUnlisted below may overwrite it before the log line reads it.
    const int error = errno;
    for (std::string& path : entries.unreadable) AddUnlisted(std::move(path));
    if (!whole) {
      trvagent::Log(__LINE__, "cannot list folder %s: %s", folder.c_str(), std::strerror(error));
      // A folder that could not be read whole is reported as unlisted in its own right, and the
      // listing goes on past it; the agent test sees it as "/docs/locked/".
      AddUnlisted(trvagent::InFolder(folder, ""));
    }
    for (const auto& [path, st] : entries.files) AddFile(path, st);
    // Handed out from the back: the first in name order first.
    std::sort(files_.begin(), files_.end(), [](const File& a, const File& b) { return a.path > b.path; });
    AddFolders(std::move(entries.folders));
  }

  void AddRootFile(const std::string& path, const struct stat& st) override { AddFile(path, st); }

  void AddFile(const std::string& path, const struct stat& st) {
    // Modification time in nanoseconds from st_mtim, and the size as unsigned, as the entry needs
    // them.
    files_.push_back({path, Nanoseconds(st.st_mtim), static_cast<uint64_t>(st.st_size)});
  }

  std::vector<File> files_;  // of the folder last read, in reverse
};

}  // namespace

int EnumBegin(const char* root, AGENT_COOKIE* enumeration) {
  return trvagent::BeginListing(root, std::make_unique<FileListing>(), enumeration);
}

}  // namespace trvfiles
