// Files opened as objects.
#include "reading.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <utility>

#include "agent_state.h"
#include "extract_file.h"
#include "handle_bytes.h"
#include "open_objects.h"
#include "paths.h"
#include "platform/codepage.h"
#include "platform/error_codes.h"
#include "platform/unique_fd.h"
#include "regular_files.h"
#include "roots.h"

namespace trvfiles {
namespace {

// An opened file that the shared open-object code reads through fd. The object owns the descriptor
// through file_, so the descriptor stays valid as long as the object lives and is closed with it.
class FileObject : public trvagent::OpenObject {
 public:
  FileObject(platform::UniqueFd file, std::string path, const struct stat& st)
      : file_(std::move(file)), path_(std::move(path)) {
    // Size and modification time come from the stat taken when the file was opened, not when it is
    // read.
    fd = file_.get();
    size = static_cast<uint64_t>(st.st_size);
    whole_file = true;
    modified = Nanoseconds(st.st_mtim);
  }

  // Extraction runs only when attributes are asked for, under its own budget ending
  // kExtractorTimeout from now. ExtractFile's result is not checked: whatever properties it found
  // are used, and an empty title falls back to the base name, which is "big.txt" in the agent
  // test. Extracted texts are UTF-8 and are turned into cp1252 here.
  Attributes MakeAttributes() override {
    const std::string extension = ExtensionOf(path_);
    Extracted extracted;
    Budget budget(Budget::Clock::now() + kExtractorTimeout);
    ExtractFile(path_, extension, &extracted, budget);
    // The location stays the raw path: a viewer opens the file by it.
    Attributes attributes = {
        {"location", path_},
        {"title", platform::Utf8ToCp1252(extracted.title.empty() ? BaseName(path_) : extracted.title)},
        {"extension", extension},
    };
    // Subject and author are added only when found, so there are three to five attributes.
    if (!extracted.subject.empty()) attributes.push_back({"subject", platform::Utf8ToCp1252(extracted.subject)});
    if (!extracted.author.empty()) attributes.push_back({"author", platform::Utf8ToCp1252(extracted.author)});
    return attributes;
  }

 private:
  platform::UniqueFd file_;
  std::string path_;
};

}  // namespace

int Open(AGENT_COOKIE* cookie, OBJECT_HANDLE* handle) {
  // The cookie is checked before it is written; after that every failure leaves it
  // AGENT_COOKIE_INVALID, as the agent test checks.
  if (!cookie) return static_cast<int>(platform::ERROR_INVALID_PARAMETER);
  *cookie = AGENT_COOKIE_INVALID;
  if (!handle) return static_cast<int>(platform::ERROR_INVALID_PARAMETER);
  const std::string path(trvagent::HandleBytes(handle));
  // HandleBytes keeps the raw bytes, so a zero byte inside reaches ValidPath and is refused there,
  // like a relative path.
  if (!ValidPath(path)) return static_cast<int>(platform::ERROR_BAD_PATHNAME);
  // The roots are checked before anything is opened, so a file outside them is never opened.
  if (const int rc = trvagent::CheckInsideRoots(path); rc != 0) {
    trvagent::Log(__LINE__, "refused to open %s: not below a root of this agent", path.c_str());
    return rc;
  }
  platform::UniqueFd fd;
  struct stat st;
  // A missing path and a folder are refused here, and fd and st are filled only on success.
  if (const int rc = trvagent::OpenRegularFile(path, &fd, &st); rc != 0) return rc;
  return trvagent::AddOpenObject(std::make_unique<FileObject>(std::move(fd), path, st), cookie);
}

}  // namespace trvfiles
