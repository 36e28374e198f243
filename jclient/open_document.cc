// Opening a found document: runApp, and the opening thread that finds the
// document's agent, gets a file to show (the path a file agent records, or
// a private temporary copy read through the agent) and starts a viewer.
#include "open_document.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "client_log.h"
#include "client_strings.h"
#include "message_dialog.h"
#include "platform/process.h"
#include "platform/write_all.h"
#include "trvcmn/object.h"
#include "trvidx/search_codes.h"
#include "viewer.h"

namespace jclient {
namespace {

constexpr char kTempPrefix[] = "PTV";
// The piece copied per read.
constexpr unsigned long kPiece = 1000;

// A file to show. A temporary copy is the opening's own: it goes when its
// viewer ends, or when the opening fails before that.
struct Document {
  std::string path;
  bool temporary = false;
};

class Opening {
 public:
  Opening(ClientState& s, unsigned long type, OBJECT_HANDLE* handle, bool debug)
      : s_(s), type_(type), handle_(handle), debug_(debug) {}
  ~Opening() { FreeObjectHandle(handle_); }
  Opening(const Opening&) = delete;
  Opening& operator=(const Opening&) = delete;

  void Run();

 private:
  std::optional<Document> Locate();
  std::optional<Document> Copy();
  std::optional<uintptr_t> OpenObject(uint32_t no_agent_text);
  void Show(uint32_t caption_id, uint32_t text_id);
  void Problem(const std::string& what) {
    if (debug_) LogOpeningProblem(what);
  }

  ClientState& s_;
  const unsigned long type_;
  OBJECT_HANDLE* handle_;  // null when the object string named no object
  const bool debug_;
  bool failed_ = false;
};

// Removes a temporary file unless it was handed on.
class TempFile {
 public:
  explicit TempFile(std::string path) : path_(std::move(path)) {}
  ~TempFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }
  std::string Keep() { return std::exchange(path_, {}); }

 private:
  std::string path_;
};

void Opening::Run() {
  bool state_left = false;
  try {
    // The object must be reachable through an enabled agent of its type.
    if (std::optional<uintptr_t> probe = OpenObject(kStrBadAgentTypeText)) {
      rIoCloseObject(*probe);
      std::optional<Document> document = type_ == 0 ? Locate() : Copy();
      if (document) {
        TempFile copy(document->temporary ? document->path : std::string());
        std::string why;
        std::optional<platform::Process> viewer = StartViewer(document->path, &why);
        if (!viewer) {
          Problem("no viewer could be started: " + why);
          Show(kStrViewerMissing, kStrViewerMissingText);
        } else {
          s_.openings.LeaveState();
          state_left = true;
          // Waited for whatever the document: the temporary copy goes with
          // its viewer, and waitForOpenings counts the viewer's end.
          platform::Status waited = viewer->Wait();
          if (!waited.ok() || viewer->exit_code().value_or(0) != 0) failed_ = true;
        }
      }
    }
  } catch (const std::exception& e) {
    Problem(std::string("opening failed: ") + e.what());
    failed_ = true;
  }
  if (!state_left) s_.openings.LeaveState();
  s_.openings.End(failed_);
}

// Opens the object through the enabled agent of its type. Without such an
// agent the Invalid agent dialog shows no_agent_text; an object the agent
// cannot open shows "Cannot open file". Nothing comes back then.
std::optional<uintptr_t> Opening::OpenObject(uint32_t no_agent_text) {
  unsigned long index = 0;
  AGENT_VECTORS* vectors = nullptr;
  if (handle_ == nullptr) {
    Problem("the text given is not an object string");
  } else if (!s_.agents->GetIndexEnabled(type_, &index)) {
    Problem("no enabled agent of type " + std::to_string(type_));
  } else {
    vectors = s_.agents->entries[index].vectors;
  }
  if (vectors == nullptr) {
    Show(kStrInvalidAgent, no_agent_text);
    return std::nullopt;
  }
  OBJECT_CONNECTION* connection = rIoConnect(handle_, &vectors->read);
  if (connection == OBJCONN_FAILED) {
    Problem("the agent of type " + std::to_string(type_) + " cannot open the object");
    Show(kStrCannotOpenFile, kStrObjectChangedText);
    return std::nullopt;
  }
  return reinterpret_cast<uintptr_t>(connection);
}

void Opening::Show(uint32_t caption_id, uint32_t text_id) {
  failed_ = true;
  if (!ShowMessageDialog(s_.resources, caption_id, text_id))
    Problem("the message dialog could not be shown: " + platform::LoadString(s_.resources, text_id));
}

// A file agent's document: the path in its attribute named by string 432.
// A document without one is shown with an empty path, which the viewer
// refuses with a message of its own.
std::optional<Document> Opening::Locate() {
  std::optional<uintptr_t> opened = OpenObject(kStrInvalidAgent);
  if (!opened) return std::nullopt;
  const uintptr_t c = *opened;
  const std::string name = platform::LoadString(s_.resources, kStrLocationAttribute);
  Document document;
  long out = 0;
  unsigned long needed = 0, count = 0;
  if (rIoReadObjectAttributes(c, &out, nullptr, 0, &needed, &count) == 0 && needed > 0) {
    // Pointer-aligned: the pairs of text pointers come first.
    std::vector<uintptr_t> buffer((needed + sizeof(uintptr_t) - 1) / sizeof(uintptr_t));
    auto* bytes = reinterpret_cast<unsigned char*>(buffer.data());
    if (rIoReadObjectAttributes(c, &out, bytes, needed, &needed, &count) == 0 &&
        count <= needed / (2 * sizeof(char*))) {
      auto* pairs = reinterpret_cast<const char* const*>(bytes);
      for (unsigned long i = 0; i < count; ++i) {
        if (pairs[2 * i] != nullptr && name == pairs[2 * i]) {
          document.path = pairs[2 * i + 1] != nullptr ? pairs[2 * i + 1] : "";
          break;
        }
      }
    }
  }
  rIoCloseObject(c);
  if (document.path.empty()) Problem("the document has no attribute " + name);
  return document;
}

// Another agent's document: read through the agent into a new temporary
// file that only the user may read.
std::optional<Document> Opening::Copy() {
  platform::Result<std::string> created = platform::CreateTempFile(platform::GetTempPath(), kTempPrefix);
  if (!created.ok()) {
    Problem("no temporary file: " + created.status().message());
    Show(kStrCannotOpenFile, kStrCopyFailedText);
    return std::nullopt;
  }
  TempFile file(*created);
  std::optional<uintptr_t> opened = OpenObject(kStrInvalidAgent);
  if (!opened) return std::nullopt;
  const uintptr_t c = *opened;
  bool written = false;
  // O_NOFOLLOW: the name must still be the file made above.
  int fd = open(file.path().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
  if (fd >= 0) {
    unsigned char piece[kPiece];
    unsigned long got = 0;
    written = true;
    while (written && rIoReadObject(c, piece, kPiece, &got) == 0)
      written = got <= kPiece &&
                platform::WriteAll(fd, std::string_view(reinterpret_cast<const char*>(piece), got));
    if (close(fd) != 0) written = false;
  }
  rIoCloseObject(c);
  if (!written) {
    Problem("the temporary file " + file.path() + " could not be written");
    Show(kStrCannotOpenFile, kStrCopyFailedText);
    return std::nullopt;
  }
  return Document{file.Keep(), true};
}

}  // namespace

uint32_t RunApp(ClientState& s, int mode, const char* object_string) {
  const bool debug = s.debug_flag.load() != 0;
  if (object_string == nullptr) {
    if (debug) LogNullObjectString();
    return IDX_E_INVALID_ARGUMENT;
  }
  if (mode == 0) {
    platform::Status started = StartRunProgram(object_string);
    if (started.ok()) return 0;
    if (debug) LogOpeningProblem("trvrun did not start: " + started.message());
    return TRV_E_RUN_FAILED;
  }
  if (mode != 1) return IDX_E_INVALID_ARGUMENT;
  // A text that is no object string opens nothing; its opening tells the
  // user so, as for an object whose agent is gone.
  unsigned long type = 0;
  OBJECT_HANDLE* handle = nullptr;
  ObjectStringToObject(object_string, &type, &handle);
  auto opening = std::make_unique<Opening>(s, type, handle, debug);
  s.openings.Begin();
  try {
    std::thread([opening = std::move(opening)] { opening->Run(); }).detach();
  } catch (const std::system_error&) {
    s.openings.LeaveState();
    s.openings.End(true);
    return TRV_E_GENERIC;
  }
  return 0;
}

}  // namespace jclient
