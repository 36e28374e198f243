// trvfiles: the file-system agent (type 0, the "docs" source). Its roots are
// folders (the "Path" of each root key); its documents are the files below
// them; a document's handle holds the file's path as raw bytes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "extract.h"
#include "extractor_process.h"
#include "platform/codepage.h"
#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/process.h"
#include "trvcmn/agent.h"
#include "trvcmn/config.h"
#include "trvcmn/enum.h"
#include "trvcmn/log_stamp.h"

#define TRVFILES_EXPORT extern "C" __attribute__((visibility("default")))

namespace trvfiles {
namespace {

using platform::ERROR_ACCESS_DENIED;
using platform::ERROR_BAD_FORMAT;
using platform::ERROR_BAD_PATHNAME;
using platform::ERROR_HANDLE_EOF;
using platform::ERROR_INSUFFICIENT_BUFFER;
using platform::ERROR_INVALID_HANDLE;
using platform::ERROR_INVALID_PARAMETER;
using platform::ERROR_NO_MORE_ITEMS;
using platform::ERROR_NOT_SUPPORTED;
using platform::ERROR_SUCCESS;

constexpr char kUnit[] = "TRVFILES";
constexpr char kDisplayName[] = "Documents";
// Text beyond this is not indexed: enough for any real document, and it
// bounds what one file can cost.
constexpr size_t kMaxTextBytes = 16 << 20;
// A file larger than this is not read at all: past any document's size, and
// reading it costs more than its text is worth.
constexpr uint64_t kMaxDocumentBytes = uint64_t{256} << 20;
// Reading one document (in this process or by an extractor program) that
// takes longer than this is ended and the document skipped.
constexpr std::chrono::seconds kExtractorTimeout{60};
constexpr const char* kFieldNames[] = {"location", "title", "extension", "subject", "author"};

struct Agent {
  std::mutex mu;
  std::string key;
  AGENT_LOG_FN log = nullptr;
  int debug = 0;
  // Resolved root folders, read again when a path falls outside them.
  std::vector<std::string> roots;
  std::unordered_set<uintptr_t> opens;
  std::unordered_set<uintptr_t> enumerations;
  // The indexer's question whether to stop reading (slot 15).
  AGENT_CANCELLED_FN cancelled = nullptr;
  void* cancel_context = nullptr;
};
Agent g_agent;

// A log entry after the convention: prefix, message, line end.
void Log(int line, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Log(int line, const char* format, ...) {
  AGENT_LOG_FN log = g_agent.log;
  if (!log) return;
  const std::string stamp = trvcmn::LogTimeStampNow();
  char message[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  log("%s, %s, line %d,\t", stamp.c_str(), kUnit, line);
  log("%s", message);
  log("\n");
}

int ErrnoCode(int e) { return static_cast<int>(platform::ErrorFromErrno(e)); }

int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::string PathOf(const OBJECT_HANDLE* handle) {
  return std::string(reinterpret_cast<const char*>(handle->data), handle->length);
}

// A path we accept in a handle: absolute, without zero bytes.
bool ValidPath(const std::string& path) {
  return !path.empty() && path[0] == '/' && path.find('\0') == std::string::npos;
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string ExtensionOf(const std::string& path) {
  const std::string base = BaseName(path);
  const size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = base.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// The "Path" values of the agent's root keys (all of them when root is
// null), as written.
std::vector<std::string> RootLocations(const char* root) {
  std::vector<std::string> keys;
  if (root) {
    keys.push_back(root);
  } else {
    uint32_t type = 0;
    if (GetRegValue(g_agent.key.c_str(), "Type", &type)) keys = EnumRoots(type);
  }
  std::vector<std::string> locations;
  for (const std::string& key : keys) {
    std::string path;
    if (GetRegValue(key.c_str(), "Path", path) && !path.empty()) locations.push_back(path);
  }
  return locations;
}

void RefreshRoots() {
  std::vector<std::string> resolved;
  for (const std::string& location : RootLocations(nullptr)) {
    char buffer[PATH_MAX];
    if (realpath(location.c_str(), buffer)) resolved.push_back(buffer);
  }
  std::lock_guard<std::mutex> lock(g_agent.mu);
  g_agent.roots = std::move(resolved);
}

bool UnderOneOf(const std::string& path, const std::vector<std::string>& roots) {
  for (const std::string& root : roots) {
    if (path == root) return true;
    if (root == "/" || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                        path[root.size()] == '/'))
      return true;
  }
  return false;
}

// Object handles come back from outside the process (the front end hands
// object strings in): only files below one of the agent's roots are served,
// after links and ".." have been resolved. 0 or the refusal's code.
int CheckInsideRoots(const std::string& path) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer)) return ErrnoCode(errno);
  const std::string resolved = buffer;
  {
    std::lock_guard<std::mutex> lock(g_agent.mu);
    if (UnderOneOf(resolved, g_agent.roots)) return 0;
  }
  RefreshRoots();
  std::lock_guard<std::mutex> lock(g_agent.mu);
  return UnderOneOf(resolved, g_agent.roots) ? 0 : static_cast<int>(ERROR_ACCESS_DENIED);
}

// A document's budget: the time limit, and the indexer's question.
Budget DocumentBudget() {
  std::lock_guard<std::mutex> lock(g_agent.mu);
  return Budget(Budget::Clock::now() + kExtractorTimeout, g_agent.cancelled, g_agent.cancel_context);
}

int StopCode(const Budget& budget) {
  return budget.Why() == Budget::Stop::kCancelled ? AGENT_ERROR_CANCELLED : AGENT_ERROR_TIMEOUT;
}

// Reads up to limit bytes of an open file.
int ReadAll(int fd, size_t limit, std::string* out, Budget& budget) {
  out->clear();
  char buffer[65536];
  while (out->size() < limit && !budget.ExhaustedNow()) {
    const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - out->size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return ErrnoCode(errno);
    }
    if (n == 0) break;
    out->append(buffer, static_cast<size_t>(n));
  }
  return 0;
}

// Runs an extractor program; 0 and its output, or a code (logged).
int RunExtractor(const std::vector<std::string>& argv, const std::string& path, std::string* out,
                 Budget& budget) {
  auto result = RunExtractorProgram(argv, kMaxTextBytes, budget);
  if (!result.ok()) {
    Log(__LINE__, "skipped %s: %s could not run: %s", path.c_str(), argv[0].c_str(),
        result.status().message().c_str());
    return result.status().code() == platform::ERROR_FILE_NOT_FOUND
               ? static_cast<int>(ERROR_NOT_SUPPORTED)
               : static_cast<int>(result.status().code());
  }
  if (result->stopped) return StopCode(budget);
  if (result->exit_code != 0 && !result->truncated) {
    Log(__LINE__, "skipped %s: %s failed with exit code %d", path.c_str(), argv[0].c_str(),
        result->exit_code);
    return static_cast<int>(ERROR_BAD_FORMAT);
  }
  *out = std::move(result->output);
  return 0;
}

// Reads up to limit bytes of a gzip-compressed file's contents. A damaged
// stream is ERROR_BAD_FORMAT, as binary data is.
int ReadCompressed(const std::string& path, size_t limit, std::string* out, Budget& budget) {
  out->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return ErrnoCode(errno);
  gzFile file = gzdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    return static_cast<int>(platform::ERROR_NOT_ENOUGH_MEMORY);
  }
  char buffer[65536];
  int rc = 0;
  while (out->size() < limit && !budget.ExhaustedNow()) {
    const int n = gzread(file, buffer, static_cast<unsigned>(std::min(sizeof buffer, limit - out->size())));
    if (n < 0) {
      rc = static_cast<int>(ERROR_BAD_FORMAT);
      break;
    }
    if (n == 0) break;
    out->append(buffer, static_cast<size_t>(n));
  }
  gzclose(file);
  return rc;
}

// The text and properties of one file, in UTF-8 (or the file's own 8-bit
// text). 0, ERROR_BAD_FORMAT for binary data, or a file error; what
// the extractors made is incomplete once the budget is exhausted.
int ExtractFile(const std::string& path, const std::string& extension, Extracted* out,
                Budget& budget) {
  // A compressed document (Debian keeps most of /usr/share/doc so) is read
  // by the kind of the name inside: notes.rst.gz is reStructuredText.
  const bool compressed = extension == "gz";
  const Kind kind =
      KindOfExtension(compressed ? ExtensionOf(path.substr(0, path.size() - 3)) : extension);
  if (compressed && (kind == Kind::kPdf || kind == Kind::kOffice))
    return static_cast<int>(ERROR_BAD_FORMAT);
  if (kind == Kind::kPdf) {
    std::string html;
    // -htmlmeta wraps the text in HTML with the title and author as meta
    // data; the path is absolute, so it cannot pass for an option.
    const int rc = RunExtractor({"pdftotext", "-q", "-enc", "UTF-8", "-htmlmeta", path, "-"},
                                path, &html, budget);
    if (rc != 0) return rc;
    ExtractHtml(html, out, &budget);
    return 0;
  }
  if (kind == Kind::kOffice) {
    std::vector<std::string> parts;
    std::string meta_part;
    if (extension == "docx") {
      parts = {"word/document.xml"};
      meta_part = "docProps/core.xml";
    } else if (extension == "pptx") {
      parts = {"ppt/slides/slide*.xml"};
      meta_part = "docProps/core.xml";
    } else if (extension == "xlsx") {
      parts = {"xl/sharedStrings.xml"};
      meta_part = "docProps/core.xml";
    } else {
      parts = {"content.xml"};
      meta_part = "meta.xml";
    }
    std::string xml;
    std::vector<std::string> argv = {"unzip", "-p", "-qq", path};
    argv.insert(argv.end(), parts.begin(), parts.end());
    const int rc = RunExtractor(argv, path, &xml, budget);
    if (rc != 0) return rc;
    out->text = XmlText(xml, &budget);
    std::string meta;
    if (RunExtractor({"unzip", "-p", "-qq", path, meta_part}, path, &meta, budget) == 0)
      ExtractOfficeMeta(meta, out);
    return 0;
  }
  std::string bytes;
  int rc;
  if (compressed) {
    rc = ReadCompressed(path, kMaxTextBytes, &bytes, budget);
  } else {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return ErrnoCode(errno);
    rc = ReadAll(fd, kMaxTextBytes, &bytes, budget);
    ::close(fd);
  }
  if (rc != 0) return rc;
  if (LooksBinary(bytes)) return static_cast<int>(ERROR_BAD_FORMAT);
  switch (kind) {
    case Kind::kMarkdown: ExtractMarkdown(bytes, out, &budget); break;
    case Kind::kRst: ExtractRst(bytes, out, &budget); break;
    case Kind::kHtml: ExtractHtml(bytes, out, &budget); break;
    default: ExtractPlain(bytes, out); break;
  }
  return 0;
}

// ---------------------------------------------------------------- listing

struct Enumeration {
  std::vector<std::string> roots;        // root locations not yet begun
  std::vector<std::string> directories;  // folders not yet read (a stack)
  struct File {
    std::string path;
    int64_t modified;
    uint64_t size;
  };
  std::vector<File> files;  // files of the folder last read, in reverse
  // Handle beginnings of what could not be listed, reported before the
  // files: a folder's path with "/", a file's or a root's path.
  std::vector<std::string> unlisted;
  std::unique_ptr<OBJECT_HANDLE, void (*)(OBJECT_HANDLE*)> handle{nullptr, FreeObjectHandle};
  std::string location;
};

bool Hidden(const char* name) { return name[0] == '.'; }

void ReadDirectory(Enumeration* e, const std::string& directory) {
  const std::string prefix = directory == "/" ? "/" : directory + "/";
  DIR* dir = opendir(directory.c_str());
  if (!dir) {
    Log(__LINE__, "cannot list folder %s: %s", directory.c_str(), std::strerror(errno));
    e->unlisted.push_back(prefix);
    return;
  }
  const int dfd = dirfd(dir);
  std::vector<Enumeration::File> files;
  std::vector<std::string> subdirectories;
  for (;;) {
    errno = 0;
    dirent* entry = readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) {
        Log(__LINE__, "cannot list all of folder %s: %s", directory.c_str(), std::strerror(errno));
        e->unlisted.push_back(prefix);
      }
      break;
    }
    // Hidden entries (".git", editor backups) are no documents.
    if (Hidden(entry->d_name)) continue;
    struct stat st;
    // Links to folders are not followed (no loops); links to files are.
    if (entry->d_type == DT_DIR) {
      subdirectories.push_back(prefix + entry->d_name);
      continue;
    }
    if (entry->d_type != DT_REG && entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
      continue;
    const int flags = entry->d_type == DT_LNK ? 0 : AT_SYMLINK_NOFOLLOW;
    if (fstatat(dfd, entry->d_name, &st, flags) != 0) {
      // A link to nowhere is no document; anything else may be one.
      if (errno != ENOENT) e->unlisted.push_back(prefix + entry->d_name);
      continue;
    }
    if (S_ISDIR(st.st_mode) && entry->d_type == DT_UNKNOWN) {
      subdirectories.push_back(prefix + entry->d_name);
    } else if (S_ISREG(st.st_mode)) {
      files.push_back({prefix + entry->d_name, Nanoseconds(st.st_mtim),
                       static_cast<uint64_t>(st.st_size)});
    }
  }
  closedir(dir);
  // Listed in name order, folders after the files before them.
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.path > b.path; });
  std::sort(subdirectories.begin(), subdirectories.end(), std::greater<>());
  e->files = std::move(files);
  e->directories.insert(e->directories.end(), subdirectories.begin(), subdirectories.end());
}

int EnumBegin(const char* root, AGENT_COOKIE* enumeration) {
  if (!enumeration) return static_cast<int>(ERROR_INVALID_PARAMETER);
  *enumeration = AGENT_COOKIE_INVALID;
  auto e = std::make_unique<Enumeration>();
  e->roots = RootLocations(root);
  std::reverse(e->roots.begin(), e->roots.end());
  if (root && e->roots.empty()) return static_cast<int>(platform::ERROR_FILE_NOT_FOUND);
  RefreshRoots();
  if (g_agent.debug) Log(__LINE__, "listing %s", root ? root : "all roots");
  *enumeration = reinterpret_cast<AGENT_COOKIE>(e.get());
  std::lock_guard<std::mutex> lock(g_agent.mu);
  g_agent.enumerations.insert(*enumeration);
  e.release();
  return 0;
}

Enumeration* FindEnumeration(AGENT_COOKIE cookie) {
  std::lock_guard<std::mutex> lock(g_agent.mu);
  return g_agent.enumerations.count(cookie) ? reinterpret_cast<Enumeration*>(cookie) : nullptr;
}

// Hands out one piece the listing missed; false when there is none.
bool NextUnlisted(Enumeration* e, AGENT_DOC_ENTRY* entry) {
  if (e->unlisted.empty()) return false;
  const std::string prefix = std::move(e->unlisted.back());
  e->unlisted.pop_back();
  e->handle.reset(AllocObjectHandle(static_cast<uint32_t>(prefix.size())));
  if (!e->handle) return false;
  std::memcpy(e->handle->data, prefix.data(), prefix.size());
  e->location = platform::Utf8ToCp1252(prefix);
  *entry = AGENT_DOC_ENTRY{e->handle.get(), 0, 0, e->location.c_str()};
  return true;
}

int EnumNext(AGENT_COOKIE cookie, AGENT_DOC_ENTRY* entry) {
  Enumeration* e = FindEnumeration(cookie);
  if (!e || !entry) return static_cast<int>(ERROR_INVALID_HANDLE);
  for (;;) {
    if (NextUnlisted(e, entry)) return AGENT_ENUM_INCOMPLETE;
    if (!e->files.empty()) break;
    if (!e->directories.empty()) {
      const std::string directory = std::move(e->directories.back());
      e->directories.pop_back();
      ReadDirectory(e, directory);
      continue;
    }
    if (e->roots.empty()) return static_cast<int>(ERROR_NO_MORE_ITEMS);
    std::string root = std::move(e->roots.back());
    e->roots.pop_back();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    struct stat st;
    if (root.empty() || root[0] != '/') {
      Log(__LINE__, "skipped root %s: not an absolute path", root.c_str());
    } else if (stat(root.c_str(), &st) != 0) {
      // A disc not inserted or a share not mounted: its documents stay
      // indexed until the root itself is removed.
      Log(__LINE__, "cannot list root %s: %s", root.c_str(), std::strerror(errno));
      e->unlisted.push_back(root);
    } else if (S_ISDIR(st.st_mode)) {
      e->directories.push_back(root);
    } else if (S_ISREG(st.st_mode)) {
      e->files.push_back({root, Nanoseconds(st.st_mtim), static_cast<uint64_t>(st.st_size)});
    }
  }
  Enumeration::File file = std::move(e->files.back());
  e->files.pop_back();
  e->handle.reset(AllocObjectHandle(static_cast<uint32_t>(file.path.size())));
  if (!e->handle) return static_cast<int>(platform::ERROR_NOT_ENOUGH_MEMORY);
  std::memcpy(e->handle->data, file.path.data(), file.path.size());
  e->location = platform::Utf8ToCp1252(file.path);
  entry->handle = e->handle.get();
  entry->modified = file.modified;
  entry->size = file.size;
  entry->location = e->location.c_str();
  return 0;
}

int EnumEnd(AGENT_COOKIE cookie) {
  {
    std::lock_guard<std::mutex> lock(g_agent.mu);
    if (!g_agent.enumerations.erase(cookie)) return static_cast<int>(ERROR_INVALID_HANDLE);
  }
  delete reinterpret_cast<Enumeration*>(cookie);
  return 0;
}

// --------------------------------------------------------------- indexing

struct Document {
  AGENT_DOCUMENT view{};
  std::string title, subject, author, location, extension, text;
};

void FreeDocument(AGENT_DOCUMENT* document) {
  // view is the first member: the record handed out is the Document.
  delete reinterpret_cast<Document*>(document);
}

int GetDocument(const OBJECT_HANDLE* handle, AGENT_DOCUMENT** document) {
  if (!handle || !document) return static_cast<int>(ERROR_INVALID_PARAMETER);
  *document = nullptr;
  const std::string path = PathOf(handle);
  if (!ValidPath(path)) return static_cast<int>(ERROR_BAD_PATHNAME);
  if (const int rc = CheckInsideRoots(path); rc != 0) {
    Log(__LINE__, "refused %s: not below a root of this agent", path.c_str());
    return rc;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return ErrnoCode(errno);
  if (!S_ISREG(st.st_mode)) return static_cast<int>(ERROR_ACCESS_DENIED);
  if (static_cast<uint64_t>(st.st_size) > kMaxDocumentBytes) {
    Log(__LINE__, "skipped %s: too large (%lld bytes)", path.c_str(), static_cast<long long>(st.st_size));
    return AGENT_ERROR_TOO_LARGE;
  }
  const std::string extension = ExtensionOf(path);
  Extracted extracted;
  Budget budget = DocumentBudget();
  int rc = ExtractFile(path, extension, &extracted, budget);
  if (budget.Why() != Budget::Stop::kNone) rc = StopCode(budget);
  if (rc == static_cast<int>(ERROR_BAD_FORMAT)) {
    Log(__LINE__, "skipped %s: no text (binary data)", path.c_str());
    return rc;
  }
  if (rc == AGENT_ERROR_TIMEOUT) {
    Log(__LINE__, "skipped %s: reading it took longer than %lld s", path.c_str(),
        static_cast<long long>(kExtractorTimeout.count()));
    return rc;
  }
  if (rc == AGENT_ERROR_CANCELLED) return rc;
  if (rc != 0) {
    Log(__LINE__, "skipped %s: cannot be read (error %d)", path.c_str(), rc);
    return rc;
  }
  auto doc = std::make_unique<Document>();
  doc->title = platform::Utf8ToCp1252(extracted.title.empty() ? BaseName(path) : extracted.title);
  doc->subject = platform::Utf8ToCp1252(extracted.subject);
  doc->author = platform::Utf8ToCp1252(extracted.author);
  doc->location = platform::Utf8ToCp1252(path);
  doc->extension = platform::Utf8ToCp1252(extension);
  doc->text = platform::Utf8ToCp1252(extracted.text);
  if (doc->text.size() > kMaxTextBytes) doc->text.resize(kMaxTextBytes);
  AGENT_DOCUMENT& v = doc->view;
  v.title = doc->title.c_str();
  v.subject = doc->subject.c_str();
  v.author = doc->author.c_str();
  v.location = doc->location.c_str();
  v.extension = doc->extension.c_str();
  v.date = Nanoseconds(st.st_mtim);
  v.modified = v.date;
  v.text = doc->text.data();
  v.textLength = doc->text.size();
  if (g_agent.debug) Log(__LINE__, "read %s (%zu bytes of text)", path.c_str(), v.textLength);
  *document = &doc.release()->view;
  return 0;
}

int HandleFromLocation(const char* location, OBJECT_HANDLE** handle) {
  if (!location || !handle) return static_cast<int>(ERROR_INVALID_PARAMETER);
  *handle = nullptr;
  const std::string path = location;
  if (!ValidPath(path)) return static_cast<int>(ERROR_BAD_PATHNAME);
  if (const int rc = CheckInsideRoots(path); rc != 0) return rc;
  OBJECT_HANDLE* h = AllocObjectHandle(static_cast<uint32_t>(path.size()));
  if (!h) return static_cast<int>(platform::ERROR_NOT_ENOUGH_MEMORY);
  std::memcpy(h->data, path.data(), path.size());
  *handle = h;
  return 0;
}

int GetRootLocation(const char* root, char* buffer, unsigned long size, unsigned long* needed) {
  if (!root || !needed) return static_cast<int>(ERROR_INVALID_PARAMETER);
  std::string path;
  if (!GetRegValue(root, "Path", path)) return static_cast<int>(platform::ERROR_FILE_NOT_FOUND);
  *needed = path.size() + 1;
  if (!buffer || size < *needed) return static_cast<int>(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return 0;
}

// ---------------------------------------------------------------- reading

struct OpenFile {
  int fd = -1;
  std::string path;
  uint64_t size = 0;
  int64_t modified = 0;
  // Filled by the first ReadAttributes.
  bool have_attributes = false;
  std::vector<std::pair<std::string, std::string>> attributes;
};

OpenFile* FindOpen(AGENT_COOKIE cookie) {
  std::lock_guard<std::mutex> lock(g_agent.mu);
  return g_agent.opens.count(cookie) ? reinterpret_cast<OpenFile*>(cookie) : nullptr;
}

int Open(AGENT_COOKIE* cookie, OBJECT_HANDLE* handle) {
  if (!cookie) return static_cast<int>(ERROR_INVALID_PARAMETER);
  *cookie = AGENT_COOKIE_INVALID;
  if (!handle) return static_cast<int>(ERROR_INVALID_PARAMETER);
  const std::string path = PathOf(handle);
  if (!ValidPath(path)) return static_cast<int>(ERROR_BAD_PATHNAME);
  if (const int rc = CheckInsideRoots(path); rc != 0) {
    Log(__LINE__, "refused to open %s: not below a root of this agent", path.c_str());
    return rc;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return ErrnoCode(errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return static_cast<int>(ERROR_ACCESS_DENIED);
  }
  auto* open = new OpenFile;
  open->fd = fd;
  open->path = path;
  open->size = static_cast<uint64_t>(st.st_size);
  open->modified = Nanoseconds(st.st_mtim);
  *cookie = reinterpret_cast<AGENT_COOKIE>(open);
  std::lock_guard<std::mutex> lock(g_agent.mu);
  g_agent.opens.insert(*cookie);
  return 0;
}

int Read(AGENT_COOKIE cookie, unsigned char* buffer, unsigned long size, unsigned long* got) {
  OpenFile* open = FindOpen(cookie);
  if (!open || !got) return static_cast<int>(ERROR_INVALID_HANDLE);
  *got = 0;
  if (size == 0) return 0;
  if (!buffer) return static_cast<int>(ERROR_INVALID_PARAMETER);
  ssize_t n;
  do {
    n = ::read(open->fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return static_cast<int>(platform::ERROR_READ_FAULT);
  if (n == 0) return static_cast<int>(ERROR_HANDLE_EOF);
  *got = static_cast<unsigned long>(n);
  return 0;
}

void FillAttributes(OpenFile* open) {
  const std::string extension = ExtensionOf(open->path);
  Extracted extracted;
  Budget budget(Budget::Clock::now() + kExtractorTimeout);
  ExtractFile(open->path, extension, &extracted, budget);
  // The location stays the raw path: a viewer opens the file by it.
  open->attributes = {
      {"location", open->path},
      {"title", platform::Utf8ToCp1252(extracted.title.empty() ? BaseName(open->path)
                                                                : extracted.title)},
      {"extension", extension},
  };
  if (!extracted.subject.empty())
    open->attributes.push_back({"subject", platform::Utf8ToCp1252(extracted.subject)});
  if (!extracted.author.empty())
    open->attributes.push_back({"author", platform::Utf8ToCp1252(extracted.author)});
  open->have_attributes = true;
}

int ReadAttributes(AGENT_COOKIE cookie, long*, unsigned char* buffer, unsigned long size,
                   unsigned long* needed, unsigned long* count) {
  OpenFile* open = FindOpen(cookie);
  if (!open || !needed || !count) return static_cast<int>(ERROR_INVALID_HANDLE);
  if (!open->have_attributes) FillAttributes(open);
  const unsigned long pairs = open->attributes.size();
  unsigned long bytes = pairs * 2 * sizeof(char*);
  for (const auto& [name, value] : open->attributes) bytes += name.size() + value.size() + 2;
  *needed = bytes;
  *count = pairs;
  if (!buffer && size == 0) return 0;
  if (!buffer || size < bytes) return static_cast<int>(ERROR_INSUFFICIENT_BUFFER);
  auto** pointers = reinterpret_cast<char**>(buffer);
  char* text = reinterpret_cast<char*>(buffer + pairs * 2 * sizeof(char*));
  for (unsigned long i = 0; i < pairs; ++i) {
    for (int part = 0; part < 2; ++part) {
      const std::string& s = part == 0 ? open->attributes[i].first : open->attributes[i].second;
      pointers[2 * i + part] = text;
      std::memcpy(text, s.c_str(), s.size() + 1);
      text += s.size() + 1;
    }
  }
  return 0;
}

int Seek(AGENT_COOKIE cookie, unsigned long origin, long offset) {
  OpenFile* open = FindOpen(cookie);
  if (!open) return static_cast<int>(ERROR_INVALID_HANDLE);
  int whence;
  switch (origin) {
    case AGENT_SEEK_BEGIN: whence = SEEK_SET; break;
    case AGENT_SEEK_CURRENT: whence = SEEK_CUR; break;
    case AGENT_SEEK_END: whence = SEEK_END; break;
    default: return static_cast<int>(ERROR_INVALID_PARAMETER);
  }
  if (lseek(open->fd, offset, whence) < 0) return static_cast<int>(platform::ERROR_INVALID_PARAMETER);
  return 0;
}

int Tell(AGENT_COOKIE cookie, unsigned long* position) {
  OpenFile* open = FindOpen(cookie);
  if (!open || !position) return static_cast<int>(ERROR_INVALID_HANDLE);
  const off_t at = lseek(open->fd, 0, SEEK_CUR);
  if (at < 0) return ErrnoCode(errno);
  *position = static_cast<unsigned long>(at);
  return 0;
}

int GetInfo(AGENT_COOKIE cookie, unsigned long id, void* info) {
  OpenFile* open = FindOpen(cookie);
  if (!open || !info) return static_cast<int>(ERROR_INVALID_HANDLE);
  switch (id) {
    case AGENT_INFO_SIZE: *static_cast<uint64_t*>(info) = open->size; return 0;
    case AGENT_INFO_MODIFIED: *static_cast<int64_t*>(info) = open->modified; return 0;
    default: return static_cast<int>(ERROR_INVALID_PARAMETER);
  }
}

int Close(AGENT_COOKIE cookie) {
  {
    std::lock_guard<std::mutex> lock(g_agent.mu);
    if (!g_agent.opens.erase(cookie)) return static_cast<int>(ERROR_INVALID_HANDLE);
  }
  auto* open = reinterpret_cast<OpenFile*>(cookie);
  ::close(open->fd);
  delete open;
  return 0;
}

// ------------------------------------------------------------------ agent

int GetFieldNames(char** buffer, unsigned long capacity, unsigned long* needed,
                  unsigned long* count) {
  constexpr unsigned long kCount = std::size(kFieldNames);
  unsigned long bytes = kCount * sizeof(char*);
  for (const char* name : kFieldNames) bytes += std::strlen(name) + 1;
  if (needed) *needed = bytes;
  if (!buffer || capacity < bytes) return static_cast<int>(ERROR_INSUFFICIENT_BUFFER);
  char* text = reinterpret_cast<char*>(buffer + kCount);
  for (unsigned long i = 0; i < kCount; ++i) {
    buffer[i] = text;
    const size_t n = std::strlen(kFieldNames[i]) + 1;
    std::memcpy(text, kFieldNames[i], n);
    text += n;
  }
  if (count) *count = kCount;
  return 0;
}

void SetCancel(AGENT_CANCELLED_FN cancelled, void* context) {
  std::lock_guard<std::mutex> lock(g_agent.mu);
  g_agent.cancelled = cancelled;
  g_agent.cancel_context = cancelled ? context : nullptr;
}

int GetDebug() { return g_agent.debug; }
void SetDebug(int on) { g_agent.debug = on; }

int DeInit() {
  // Whatever a caller left open is released now: the library goes next.
  std::lock_guard<std::mutex> lock(g_agent.mu);
  for (uintptr_t cookie : g_agent.opens) {
    auto* open = reinterpret_cast<OpenFile*>(cookie);
    ::close(open->fd);
    delete open;
  }
  for (uintptr_t cookie : g_agent.enumerations) delete reinterpret_cast<Enumeration*>(cookie);
  g_agent.opens.clear();
  g_agent.enumerations.clear();
  g_agent.roots.clear();
  g_agent.log = nullptr;
  g_agent.cancelled = nullptr;
  g_agent.cancel_context = nullptr;
  return 0;
}

static_assert(AGENT_SLOT_SET_CANCEL == 0);
AGENT_VECTORS g_vectors = {
    EnumBegin,
    EnumNext,
    EnumEnd,
    {Open, Read, ReadAttributes, Seek, Tell, GetInfo, Close},
    GetDocument,
    FreeDocument,
    HandleFromLocation,
    GetRootLocation,
    // Slot 15 is the first reserved one.
    {reinterpret_cast<void*>(SetCancel), nullptr, nullptr, nullptr, nullptr},
    GetFieldNames,
    GetDebug,
    SetDebug,
    DeInit,
};

}  // namespace
}  // namespace trvfiles

TRVFILES_EXPORT int initAgent(const char* key, AGENT_LOG_FN log, const char* /*language*/,
                              AGENT_VECTORS** vectors, const char** name) {
  if (!key || !vectors || !name) return 1;
  trvfiles::g_agent.key = key;
  trvfiles::g_agent.log = log;
  trvfiles::g_agent.debug = 0;
  *vectors = &trvfiles::g_vectors;
  *name = trvfiles::kDisplayName;
  return 0;
}
