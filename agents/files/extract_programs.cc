// Extractor programs for PDF and office documents.
#include "extract_programs.h"

#include <utility>
#include <vector>

#include "extract_file.h"
#include "extractor_process.h"
#include "platform/error_codes.h"

namespace trvfiles {
namespace {

using platform::ERROR_BAD_FORMAT;
using platform::ERROR_NOT_SUPPORTED;

// Runs an extractor program; 0 and its output, or a code and *failure.
int RunExtractor(const std::vector<std::string>& argv, std::string* out, Budget& budget,
                 std::string* failure) {
  auto result = RunExtractorProgram(argv, kMaxTextBytes, budget);
  if (!result.ok()) {
    *failure = argv[0] + " could not run: " + result.status().message();
    return result.status().code() == platform::ERROR_FILE_NOT_FOUND
               ? static_cast<int>(ERROR_NOT_SUPPORTED)
               : static_cast<int>(result.status().code());
  }
  if (result->stopped) {
    *failure = argv[0] + " was ended";
    return static_cast<int>(platform::ERROR_GEN_FAILURE);
  }
  if (result->exit_code != 0 && !result->truncated) {
    *failure = argv[0] + " failed with exit code " + std::to_string(result->exit_code);
    return static_cast<int>(ERROR_BAD_FORMAT);
  }
  *out = std::move(result->output);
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

int ExtractWithProgram(Kind kind, const std::string& path, const std::string& extension,
                       Extracted* out, Budget& budget, std::string* failure) {
  if (kind == Kind::kPdf) {
    std::string html;
    // -htmlmeta wraps the text in HTML with the title and author as meta
    // data; the path is absolute, so it cannot pass for an option.
    const int rc =
        RunExtractor({"pdftotext", "-q", "-enc", "UTF-8", "-htmlmeta", path, "-"}, &html, budget, failure);
    if (rc != 0) return rc;
    ExtractHtml(html, out, &budget);
    return 0;
  }
  if (kind != Kind::kOffice) return static_cast<int>(ERROR_NOT_SUPPORTED);
  const OfficeParts parts = OfficePartsOf(extension);
  std::string xml;
  std::vector<std::string> argv = {"unzip", "-p", "-qq", path};
  argv.insert(argv.end(), parts.text.begin(), parts.text.end());
  const int rc = RunExtractor(argv, &xml, budget, failure);
  if (rc != 0) return rc;
  out->text = XmlText(xml, &budget);
  // A document without its metadata part still has its text.
  std::string meta, ignored;
  if (RunExtractor({"unzip", "-p", "-qq", path, parts.meta}, &meta, budget, &ignored) == 0)
    ExtractOfficeMeta(meta, out);
  return 0;
}

}  // namespace trvfiles
