// Extraction by kind.
#include "extract_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include "agent_state.h"
#include "extract_programs.h"
#include "paths.h"
#include "platform/error_codes.h"
#include "platform/unique_fd.h"

namespace trvfiles {
namespace {

using platform::ERROR_BAD_FORMAT;

// Decides how a file's contents reach the extractors and bounds what that costs. PDF and office
// files go to ExtractWithProgram. Any other file is read in this process, gunzipped when its
// extension is gz, up to kMaxTextBytes, then tested with LooksBinary and handed to the extractor
// of its kind. The read loops ask Budget::ExhaustedNow at each step and return 0 when it stops, so
// callers must check Why afterwards; DocumentBudget and StopCode give the budget and the code for
// such a stop.
platform::UniqueFd OpenForReading(const std::string& path) {
  return platform::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
}

// Reads up to limit bytes of an open file.
int ReadAll(int fd, size_t limit, std::string* out, Budget& budget) {
  out->clear();
  char buffer[65536];
  // Ends at limit, end of file or an exhausted budget, each with 0; interrupted reads are retried
  // and other read errors return their code.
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

// Reads up to limit bytes of a gzip-compressed file's contents. A damaged
// stream is ERROR_BAD_FORMAT, as binary data is.
int ReadCompressed(const std::string& path, size_t limit, std::string* out, Budget& budget) {
  out->clear();
  platform::UniqueFd fd = OpenForReading(path);
  if (!fd.valid()) return ErrnoCode(errno);
  // If gzdopen fails, fd still owns the descriptor and closes it; after the release below, gzclose
  // closes it once.
  std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzdopen(fd.get(), "rb"), gzclose);
  if (!file) return static_cast<int>(platform::ERROR_NOT_ENOUGH_MEMORY);
  // The stream closes the descriptor from here on.
  fd.release();
  char buffer[65536];
  // limit counts decompressed bytes, so a small file cannot expand past it.
  while (out->size() < limit && !budget.ExhaustedNow()) {
    const int n =
        gzread(file.get(), buffer, static_cast<unsigned>(std::min(sizeof buffer, limit - out->size())));
    // A damaged stream makes gzread fail, and it is reported like binary data.
    if (n < 0) return static_cast<int>(ERROR_BAD_FORMAT);
    if (n == 0) break;
    out->append(buffer, static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace

Budget DocumentBudget() {
  // The lock makes the cancel callback and its context read as one pair.
  std::lock_guard<std::mutex> lock(trvagent::g_agent.mu);
  return Budget(Budget::Clock::now() + kExtractorTimeout, trvagent::g_agent.cancelled, trvagent::g_agent.cancel_context);
}

int StopCode(const Budget& budget) {
  // Anything but kCancelled, kNone included, maps to AGENT_ERROR_TIMEOUT, so call this only once
  // Why() is not kNone.
  return budget.Why() == Budget::Stop::kCancelled ? AGENT_ERROR_CANCELLED : AGENT_ERROR_TIMEOUT;
}

int ExtractFile(const std::string& path, const std::string& extension, Extracted* out,
                Budget& budget) {
  // A compressed document (Debian keeps most of /usr/share/doc so) is read
  // by the kind of the name inside: notes.rst.gz is reStructuredText.
  const bool compressed = extension == "gz";
  // For "notes.rst.gz" the last three bytes are cut, giving "notes.rst" and kind kRst.
  const Kind kind =
      KindOfExtension(compressed ? ExtensionOf(path.substr(0, path.size() - 3)) : extension);
  // A compressed PDF or office file goes to no extractor program and is refused as
  // ERROR_BAD_FORMAT.
  if (compressed && (kind == Kind::kPdf || kind == Kind::kOffice))
    return static_cast<int>(ERROR_BAD_FORMAT);
  if (kind == Kind::kPdf || kind == Kind::kOffice) {
    std::string failure;
    const int rc = ExtractWithProgram(kind, path, extension, out, budget, &failure);
    // A stopped budget overrides the program's own code and is not logged here.
    if (budget.Why() != Budget::Stop::kNone) return StopCode(budget);
    if (rc != 0) trvagent::Log(__LINE__, "skipped %s: %s", path.c_str(), failure.c_str());
    return rc;
  }
  std::string bytes;
  int rc;
  if (compressed) {
    // Bytes past kMaxTextBytes are never read, so a longer file is indexed by its start.
    rc = ReadCompressed(path, kMaxTextBytes, &bytes, budget);
  } else {
    const platform::UniqueFd fd = OpenForReading(path);
    if (!fd.valid()) return ErrnoCode(errno);
    rc = ReadAll(fd.get(), kMaxTextBytes, &bytes, budget);
  }
  if (rc != 0) return rc;
  // Binary data ends the call before any extractor runs.
  if (LooksBinary(bytes)) return static_cast<int>(ERROR_BAD_FORMAT);
  switch (kind) {
    case Kind::kMarkdown: ExtractMarkdown(bytes, out, &budget); break;
    case Kind::kRst: ExtractRst(bytes, out, &budget); break;
    case Kind::kHtml: ExtractHtml(bytes, out, &budget); break;
    // kPlain and kUnknown both keep the bytes unchanged.
    default: ExtractPlain(bytes, out); break;
  }
  return 0;
}

}  // namespace trvfiles
