// Extractor programs (pdftotext, unzip) run for one document under its
// budget: ended at once when the budget runs out or the read is called off.
#ifndef TREVALO_AGENTS_FILES_EXTRACTOR_PROCESS_H_
#define TREVALO_AGENTS_FILES_EXTRACTOR_PROCESS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "extract.h"
#include "platform/status.h"

namespace trvfiles {

struct ExtractorOutput {
  int exit_code = 0;       // exit status, or 128 + signal
  std::string output;      // standard output, at most the limit
  bool truncated = false;  // it wrote more: it was ended, its first bytes kept
  bool stopped = false;    // the budget ran out: it was ended (see Budget::Why)
};

// Runs argv (never through a shell) with no input and its errors discarded.
// Fails (ERROR_FILE_NOT_FOUND for a program that is not installed) only when
// it cannot be started or watched.
platform::Result<ExtractorOutput> RunExtractorProgram(const std::vector<std::string>& argv,
                                                      size_t limit, Budget& budget);

}  // namespace trvfiles

#endif  // TREVALO_AGENTS_FILES_EXTRACTOR_PROCESS_H_
