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
#include "extractor_process.h"
#include "paths.h"
#include "platform/error_codes.h"
#include "platform/unique_fd.h"

namespace trvfiles {
namespace {

using platform::ERROR_BAD_FORMAT;
using platform::ERROR_NOT_SUPPORTED;

platform::UniqueFd OpenForReading(const std::string& path) {
  return platform::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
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
  platform::UniqueFd fd = OpenForReading(path);
  if (!fd.valid()) return ErrnoCode(errno);
  std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzdopen(fd.get(), "rb"), gzclose);
  if (!file) return static_cast<int>(platform::ERROR_NOT_ENOUGH_MEMORY);
  // The stream closes the descriptor from here on.
  fd.release();
  char buffer[65536];
  while (out->size() < limit && !budget.ExhaustedNow()) {
    const int n =
        gzread(file.get(), buffer, static_cast<unsigned>(std::min(sizeof buffer, limit - out->size())));
    if (n < 0) return static_cast<int>(ERROR_BAD_FORMAT);
    if (n == 0) break;
    out->append(buffer, static_cast<size_t>(n));
  }
  return 0;
}

// An office document's parts that hold its text, and the part with its
// title and author.
struct OfficeParts {
  std::vector<std::string> text;
  std::string meta;
};

OfficeParts OfficePartsOf(const std::string& extension) {
  if (extension == "docx") return {{"word/document.xml"}, "docProps/core.xml"};
  if (extension == "pptx") return {{"ppt/slides/slide*.xml"}, "docProps/core.xml"};
  if (extension == "xlsx") return {{"xl/sharedStrings.xml"}, "docProps/core.xml"};
  return {{"content.xml"}, "meta.xml"};
}

}  // namespace

Budget DocumentBudget() {
  std::lock_guard<std::mutex> lock(g_agent.mu);
  return Budget(Budget::Clock::now() + kExtractorTimeout, g_agent.cancelled, g_agent.cancel_context);
}

int StopCode(const Budget& budget) {
  return budget.Why() == Budget::Stop::kCancelled ? AGENT_ERROR_CANCELLED : AGENT_ERROR_TIMEOUT;
}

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
    const OfficeParts parts = OfficePartsOf(extension);
    std::string xml;
    std::vector<std::string> argv = {"unzip", "-p", "-qq", path};
    argv.insert(argv.end(), parts.text.begin(), parts.text.end());
    const int rc = RunExtractor(argv, path, &xml, budget);
    if (rc != 0) return rc;
    out->text = XmlText(xml, &budget);
    std::string meta;
    if (RunExtractor({"unzip", "-p", "-qq", path, parts.meta}, path, &meta, budget) == 0)
      ExtractOfficeMeta(meta, out);
    return 0;
  }
  std::string bytes;
  int rc;
  if (compressed) {
    rc = ReadCompressed(path, kMaxTextBytes, &bytes, budget);
  } else {
    const platform::UniqueFd fd = OpenForReading(path);
    if (!fd.valid()) return ErrnoCode(errno);
    rc = ReadAll(fd.get(), kMaxTextBytes, &bytes, budget);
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

}  // namespace trvfiles
