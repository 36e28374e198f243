// PDF and office documents read through extractor programs: pdftotext's
// HTML output, and the XML parts unzip takes out of an office document.
// Shared by the agents that meet such documents (as files, as attachments).
#ifndef TREVALO_AGENTS_FILES_EXTRACT_PROGRAMS_H_
#define TREVALO_AGENTS_FILES_EXTRACT_PROGRAMS_H_

#include <string>

#include "extract.h"

namespace trvfiles {

// The text and properties of the PDF (kind kPdf) or office document (kOffice,
// by its lower-case extension) at path, an absolute path. 0; otherwise
// ERROR_NOT_SUPPORTED when the program is not installed, ERROR_BAD_FORMAT
// when it failed on the document, or another code, with *failure saying
// what happened for the log. Once the budget is exhausted the programs are
// ended and the result is nonzero: the caller asks the budget why.
int ExtractWithProgram(Kind kind, const std::string& path, const std::string& extension,
                       Extracted* out, Budget& budget, std::string* failure);

}  // namespace trvfiles

#endif  // TREVALO_AGENTS_FILES_EXTRACT_PROGRAMS_H_
