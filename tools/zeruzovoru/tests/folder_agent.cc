// A small agent over the folder $ZERUZOVORU_TEST_FOLDER and the folders its
// roots name, for the indexer's tests: every regular file is a document (its
// first line the title), and each document read is counted by a line
// appended to $ZERUZOVORU_TEST_READS. By their ending, files fail as
// documents do: ".bad" a read fault, ".bin" no text, ".big" too large,
// ".denied" access denied, ".slow" timed out; a file whose text begins
// "!notext" has none either, so that a document can lose its text and
// find it again. A ".hang" file is read until
// the indexer calls the read off, and the read number
// $ZERUZOVORU_TEST_PAUSE_AT never ends; both first write the process id to
// $ZERUZOVORU_TEST_MARK. A folder holding a file ".unlistable" cannot be
// listed. With $ZERUZOVORU_TEST_SLOW_LISTING set, listing takes a tenth of a
// second per document, and the first one listed writes the mark.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "trvcmn/agent.h"
#include "trvcmn/config.h"
#include "trvcmn/enum.h"

namespace {

struct Listing {
  std::vector<std::string> paths;
  size_t next = 0;
  OBJECT_HANDLE* handle = nullptr;
  std::string location;
};

struct Document {
  AGENT_DOCUMENT record;
  std::string title, location, text;
};

std::string g_key;  // the agent's key in the configuration

std::string Folder() {
  const char* folder = std::getenv("ZERUZOVORU_TEST_FOLDER");
  return folder ? folder : "";
}

std::string RootPath(const std::string& root) {
  std::string path;
  return GetRegValue(root.c_str(), "Path", path) ? path : Folder();
}

// $ZERUZOVORU_TEST_FOLDER and the path of every root, each once.
std::set<std::string> Folders() {
  std::set<std::string> folders{Folder()};
  uint32_t type = 0;
  if (GetRegValue(g_key.c_str(), "Type", &type))
    for (const std::string& root : EnumRoots(type)) folders.insert(RootPath(root));
  return folders;
}

int64_t Modified(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

OBJECT_HANDLE* NewHandle(const std::string& path) {
  auto* h = static_cast<OBJECT_HANDLE*>(::operator new(sizeof(OBJECT_HANDLE) + path.size()));
  h->length = static_cast<uint32_t>(path.size());
  std::memcpy(h->data, path.data(), path.size());
  return h;
}

AGENT_CANCELLED_FN g_cancelled = nullptr;
void* g_cancel_context = nullptr;
int g_reads = 0;

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

void Mark() {
  if (const char* mark = std::getenv("ZERUZOVORU_TEST_MARK")) std::ofstream(mark) << getpid() << "\n";
}

int EnumBegin(const char*, AGENT_COOKIE* enumeration) {
  auto* listing = new Listing;
  // Unlistable folders come first, marked by a trailing "/".
  std::vector<std::string> files;
  for (const std::string& folder : Folders()) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory() && std::filesystem::exists(it->path() / ".unlistable")) {
        listing->paths.push_back(it->path().string() + "/");
        it.disable_recursion_pending();
      } else if (it->is_regular_file()) {
        files.push_back(it->path().string());
      }
    }
  }
  listing->paths.insert(listing->paths.end(), files.begin(), files.end());
  *enumeration = reinterpret_cast<AGENT_COOKIE>(listing);
  return 0;
}

int EnumNext(AGENT_COOKIE enumeration, AGENT_DOC_ENTRY* entry) {
  auto* listing = reinterpret_cast<Listing*>(enumeration);
  ::operator delete(listing->handle);
  listing->handle = nullptr;
  if (listing->next == listing->paths.size()) return 259;
  if (std::getenv("ZERUZOVORU_TEST_SLOW_LISTING") != nullptr) {
    if (listing->next == 0) Mark();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  listing->location = listing->paths[listing->next++];
  listing->handle = NewHandle(listing->location);
  if (listing->location.back() == '/') {
    *entry = AGENT_DOC_ENTRY{listing->handle, 0, 0, listing->location.c_str()};
    return AGENT_ENUM_INCOMPLETE;
  }
  entry->handle = listing->handle;
  entry->modified = Modified(listing->location);
  entry->size = 0;
  entry->location = listing->location.c_str();
  return 0;
}

int EnumEnd(AGENT_COOKIE enumeration) {
  auto* listing = reinterpret_cast<Listing*>(enumeration);
  if (listing != nullptr) ::operator delete(listing->handle);
  delete listing;
  return 0;
}

int GetDocument(const OBJECT_HANDLE* handle, AGENT_DOCUMENT** out) {
  std::string path(reinterpret_cast<const char*>(handle->data), handle->length);
  if (const char* reads = std::getenv("ZERUZOVORU_TEST_READS")) std::ofstream(reads, std::ios::app) << path << "\n";
  const char* pause = std::getenv("ZERUZOVORU_TEST_PAUSE_AT");
  if (++g_reads == (pause ? std::atoi(pause) : 0)) {
    Mark();
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  std::ifstream in(path);
  if (!in) return 2;
  if (EndsWith(path, ".bad")) return 30;
  if (EndsWith(path, ".bin")) return 11;
  if (EndsWith(path, ".big")) return AGENT_ERROR_TOO_LARGE;
  if (EndsWith(path, ".denied")) return 5;
  if (EndsWith(path, ".slow")) return AGENT_ERROR_TIMEOUT;
  if (EndsWith(path, ".hang")) {
    Mark();
    while (g_cancelled == nullptr || g_cancelled(g_cancel_context) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return AGENT_ERROR_CANCELLED;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (text.str().starts_with("!notext")) return 11;
  auto* d = new Document;
  d->text = text.str();
  d->title = d->text.substr(0, d->text.find('\n'));
  d->location = path;
  d->record = AGENT_DOCUMENT{d->title.c_str(), "", "", d->location.c_str(), "txt",
                             Modified(path), Modified(path), d->text.data(), d->text.size()};
  *out = &d->record;
  return 0;
}

void FreeDocument(AGENT_DOCUMENT* document) { delete reinterpret_cast<Document*>(document); }

int GetRootLocation(const char* root, char* buffer, unsigned long size, unsigned long* needed) {
  std::string folder = RootPath(root);
  *needed = folder.size() + 1;
  if (size < *needed) return 122;
  std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  return 0;
}

int GetFieldNames(char**, unsigned long, unsigned long* needed, unsigned long* count) {
  *needed = 0;
  *count = 0;
  return 0;
}
void SetCancel(AGENT_CANCELLED_FN cancelled, void* context) {
  g_cancelled = cancelled;
  g_cancel_context = context;
}

int GetDebug() { return 0; }
void SetDebug(int) {}
int DeInit() { return 0; }

AGENT_VECTORS kVectors = {EnumBegin, EnumNext, EnumEnd, {}, GetDocument, FreeDocument, nullptr,
                          GetRootLocation, {reinterpret_cast<void*>(SetCancel)}, GetFieldNames,
                          GetDebug, SetDebug, DeInit};

}  // namespace

extern "C" __attribute__((visibility("default"))) int initAgent(const char* key, AGENT_LOG_FN, const char*,
                                                                AGENT_VECTORS** vectors, const char** name) {
  g_key = key;
  *vectors = &kVectors;
  *name = "Test folder";
  return 0;
}
