// Listing the documents below the roots (slots 1-3). Every agent's listing
// begins its roots one after another and reads their folders depth first,
// in name order, a folder's documents before its subfolders; what could not
// be read is handed out first, as the beginning its documents' handles
// share, so that the indexer keeps them. The agent says how it reads a
// folder and what its documents are.
#ifndef TREVALO_AGENTS_SUPPORT_LISTINGS_H_
#define TREVALO_AGENTS_SUPPORT_LISTINGS_H_

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trvcmn/agent.h"

namespace trvagent {

class Listing {
 public:
  virtual ~Listing() = default;

  // Slot 2's answer.
  int Next(AGENT_DOC_ENTRY* entry);

 protected:
  // Whether what was read last holds more to go through.
  virtual bool HasDocuments() const = 0;
  // One step through it: slot 2's answer once a document is handed out (or
  // cannot be), nothing when the step handed out none.
  virtual std::optional<int> NextDocument(AGENT_DOC_ENTRY* entry) = 0;
  // Reads a folder: its documents for NextDocument, its subfolders for
  // AddFolders.
  virtual void ReadFolder(const std::string& folder) = 0;
  // A root that is a file.
  virtual void AddRootFile(const std::string& path, const struct stat& st) = 0;

  // Folders to read once the documents of this one are handed out.
  void AddFolders(std::vector<std::string> folders);
  // The beginning of the handles of what could not be listed (a folder's
  // path with "/", a file's path).
  void AddUnlisted(std::string prefix);
  // Hands out the document of handle; 0, or ERROR_NOT_ENOUGH_MEMORY.
  int SetEntry(std::string_view handle, const std::string& path, int64_t modified, uint64_t size,
               AGENT_DOC_ENTRY* entry);

 private:
  friend int BeginListing(const char* root, std::unique_ptr<Listing> listing, AGENT_COOKIE* enumeration);

  bool BeginNextRoot();
  bool NextUnlisted(AGENT_DOC_ENTRY* entry);

  std::vector<std::string> roots_;    // root locations not yet begun
  std::vector<std::string> folders_;  // folders not yet read (a stack)
  std::vector<std::string> unlisted_;
  // What the entry handed out last points to.
  std::unique_ptr<OBJECT_HANDLE, void (*)(OBJECT_HANDLE*)> handle_{nullptr, FreeObjectHandle};
  std::string location_;
};

// Slot 1 with the agent's listing: the roots of root (a root key), or all
// of the agent's.
int BeginListing(const char* root, std::unique_ptr<Listing> listing, AGENT_COOKIE* enumeration);
int EnumNext(AGENT_COOKIE cookie, AGENT_DOC_ENTRY* entry);
int EnumEnd(AGENT_COOKIE cookie);
// Ends every listing a caller left open (the agent is de-initialised).
void EndAllEnumerations();

}  // namespace trvagent

#endif  // TREVALO_AGENTS_SUPPORT_LISTINGS_H_
