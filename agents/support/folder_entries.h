// What a folder holds, as the agents list it: its regular files (links to
// files followed) and its folders (links to folders not, so that no
// listing loops). Hidden entries (".git", editor backups) are left out.
#ifndef TREVALO_AGENTS_SUPPORT_FOLDER_ENTRIES_H_
#define TREVALO_AGENTS_SUPPORT_FOLDER_ENTRIES_H_

#include <sys/stat.h>

#include <string>
#include <vector>

namespace trvagent {

struct FolderEntries {
  struct File {
    std::string path;
    struct stat st;
  };
  std::vector<File> files;
  std::vector<std::string> folders;
  // Paths of entries that could not be looked at; a link to nowhere is
  // none of them, since it is no document.
  std::vector<std::string> unreadable;
};

// Reads folder's entries in no order, with its hidden folders when
// hidden_folders. False (errno set) when the folder cannot be read to its
// end: out then holds what was read before.
bool ReadFolder(const std::string& folder, bool hidden_folders, FolderEntries* out);

// The path of name in folder; with an empty name, the beginning of every
// path below folder.
std::string InFolder(const std::string& folder, const char* name);

}  // namespace trvagent

#endif  // TREVALO_AGENTS_SUPPORT_FOLDER_ENTRIES_H_
