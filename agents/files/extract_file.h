// Which extractor reads a file, by its kind: in this process for text,
// HTML, Markdown and compressed text, through extractor programs for PDF
// and office documents. Bounded in size and time.
#ifndef TREVALO_AGENTS_FILES_EXTRACT_FILE_H_
#define TREVALO_AGENTS_FILES_EXTRACT_FILE_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "extract.h"

namespace trvfiles {

// Text beyond this is not indexed: enough for any real document, and it
// bounds what one file can cost.
inline constexpr size_t kMaxTextBytes = 16 << 20;
// A file larger than this is not read at all: past any document's size, and
// reading it costs more than its text is worth.
inline constexpr uint64_t kMaxDocumentBytes = uint64_t{256} << 20;
// Reading one document (in this process or by an extractor program) that
// takes longer than this is ended and the document skipped.
inline constexpr std::chrono::seconds kExtractorTimeout{60};

// A document's budget: the time limit, and the indexer's question.
Budget DocumentBudget();
// The code of a budget that ran out.
int StopCode(const Budget& budget);

// The text and properties of one file, in UTF-8 (or the file's own 8-bit
// text). 0, ERROR_BAD_FORMAT for binary data, or a file error; what
// the extractors made is incomplete once the budget is exhausted.
int ExtractFile(const std::string& path, const std::string& extension, Extracted* out,
                Budget& budget);

}  // namespace trvfiles

#endif  // TREVALO_AGENTS_FILES_EXTRACT_FILE_H_
