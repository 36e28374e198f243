// Listings behind the agent's cookies.
#include "listings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "agent_state.h"
#include "cookies.h"
#include "handle_bytes.h"
#include "platform/codepage.h"
#include "platform/error_codes.h"
#include "roots.h"

namespace trvagent {
namespace {

// Every listing is reachable only through this table, keyed by the cookie BeginListing hands out.
Cookies<Listing> g_listings;

}  // namespace

// Each call first returns a pending unlisted prefix as AGENT_ENUM_INCOMPLETE, then the current
// documents, then the next folder from the back of folders_, then the next root. A nullopt from
// NextDocument loops back to pick the next source. ERROR_NO_MORE_ITEMS comes only once there are
// no roots left.
int Listing::Next(AGENT_DOC_ENTRY* entry) {
  for (;;) {
    if (NextUnlisted(entry)) return AGENT_ENUM_INCOMPLETE;
    if (HasDocuments()) {
      if (const std::optional<int> rc = NextDocument(entry)) return *rc;
      continue;
    }
    if (!folders_.empty()) {
      const std::string folder = std::move(folders_.back());
      folders_.pop_back();
      ReadFolder(folder);
      continue;
    }
    if (!BeginNextRoot()) return static_cast<int>(platform::ERROR_NO_MORE_ITEMS);
  }
}

// Sorted from last to first and taken from the back: {"b", "a", "c"} is stored as c, b, a, so "a"
// is read first. Because they go after the folders already waiting, new folders are read before
// older ones.
void Listing::AddFolders(std::vector<std::string> folders) {
  // Read from the back: the first in name order first.
  std::sort(folders.begin(), folders.end(), std::greater<>());
  folders_.insert(folders_.end(), folders.begin(), folders.end());
}

void Listing::AddUnlisted(std::string prefix) { unlisted_.push_back(std::move(prefix)); }

// handle_ and location_ are members because the entry points into them; they stay valid only until
// the next entry replaces them. The path is converted from UTF-8 to CP1252 for the location.
int Listing::SetEntry(std::string_view handle, const std::string& path, int64_t modified, uint64_t size,
                      AGENT_DOC_ENTRY* entry) {
  handle_.reset(NewHandle(handle));
  if (!handle_) return static_cast<int>(platform::ERROR_NOT_ENOUGH_MEMORY);
  location_ = platform::Utf8ToCp1252(path);
  *entry = AGENT_DOC_ENTRY{handle_.get(), modified, size, location_.c_str()};
  return 0;
}

// Trailing slashes are dropped but "/" is kept, so "/data//" becomes "/data". The result is true
// for any root taken, even a skipped one, so Next goes on to the remaining roots. A root that is
// neither a folder nor a regular file adds nothing.
bool Listing::BeginNextRoot() {
  if (roots_.empty()) return false;
  std::string root = std::move(roots_.back());
  roots_.pop_back();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  struct stat st;
  if (root.empty() || root[0] != '/') {
    Log(__LINE__, "skipped root %s: not an absolute path", root.c_str());
  } else if (stat(root.c_str(), &st) != 0) {
    // A disc not inserted or a share not mounted: its documents stay
    // indexed until the root itself is removed.
    Log(__LINE__, "cannot list root %s: %s", root.c_str(), std::strerror(errno));
    // The root becomes a pending unlisted prefix, which Next reports as incomplete.
    unlisted_.push_back(root);
  } else if (S_ISDIR(st.st_mode)) {
    folders_.push_back(root);
  } else if (S_ISREG(st.st_mode)) {
    AddRootFile(root, st);
  }
  return true;
}

bool Listing::NextUnlisted(AGENT_DOC_ENTRY* entry) {
  if (unlisted_.empty()) return false;
  const std::string prefix = std::move(unlisted_.back());
  unlisted_.pop_back();
  handle_.reset(NewHandle(prefix));
  // When no handle can be allocated, the prefix is already popped, so it is dropped.
  if (!handle_) return false;
  // A prefix may end inside a handle's bytes: its location is its path.
  location_ = platform::Utf8ToCp1252(prefix.substr(0, prefix.find('\0')));
  *entry = AGENT_DOC_ENTRY{handle_.get(), 0, 0, location_.c_str()};
  return true;
}

int BeginListing(const char* root, std::unique_ptr<Listing> listing, AGENT_COOKIE* enumeration) {
  if (!enumeration) return static_cast<int>(platform::ERROR_INVALID_PARAMETER);
  *enumeration = AGENT_COOKIE_INVALID;
  // The roots are reversed so that taking them from the back visits them in the order
  // RootLocations gives.
  listing->roots_ = RootLocations(root);
  std::reverse(listing->roots_.begin(), listing->roots_.end());
  // Only a named root that matches nothing is an error; with a null root, an empty list gives a
  // listing that ends at once. On this error the listing is destroyed and no cookie is handed out.
  if (root && listing->roots_.empty()) return static_cast<int>(platform::ERROR_FILE_NOT_FOUND);
  RefreshRoots();
  if (g_agent.debug) Log(__LINE__, "listing %s", root ? root : "all roots");
  *enumeration = g_listings.Add(std::move(listing));
  return 0;
}

int EnumNext(AGENT_COOKIE cookie, AGENT_DOC_ENTRY* entry) {
  // An unknown cookie or a null entry both give ERROR_INVALID_HANDLE.
  Listing* listing = g_listings.Find(cookie);
  if (!listing || !entry) return static_cast<int>(platform::ERROR_INVALID_HANDLE);
  return listing->Next(entry);
}

int EnumEnd(AGENT_COOKIE cookie) {
  return g_listings.Remove(cookie) ? 0 : static_cast<int>(platform::ERROR_INVALID_HANDLE);
}

// All listings are destroyed, and every cookie handed out becomes unknown to EnumNext and EnumEnd.
void EndAllEnumerations() { g_listings.Clear(); }

}  // namespace trvagent
