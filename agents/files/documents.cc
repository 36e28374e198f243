// Documents for the index: the file's text and properties in CP1252.
#include "documents.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <string>

#include "agent_state.h"
#include "extract_file.h"
#include "handle_bytes.h"
#include "paths.h"
#include "platform/codepage.h"
#include "platform/error_codes.h"
#include "roots.h"

namespace trvfiles {
namespace {

// Turns one file named by an object handle into an AGENT_DOCUMENT record for the index.
// GetDocument checks the path, its roots, its type and its size, then runs Extract and converts
// every property and the text to CP1252. It hands out the view member of a heap Document, and the
// view's pointers refer to that Document's own strings. FreeDocument takes that same pointer back
// and deletes the whole Document, so each record from GetDocument must reach FreeDocument exactly
// once and its strings must stay untouched in between.
struct Document {
  AGENT_DOCUMENT view{};
  std::string title, subject, author, location, extension, text;
};

// Reads the file within its budget; 0 or the code it is skipped for (logged).
int Extract(const std::string& path, const std::string& extension, Extracted* extracted) {
  Budget budget = DocumentBudget();
  int rc = ExtractFile(path, extension, extracted, budget);
  // A budget that ran out wins over the extractor's own code, even 0, because what the extractor
  // made is then incomplete; StopCode picks cancelled or timed out.
  if (budget.Why() != Budget::Stop::kNone) rc = StopCode(budget);
  if (rc == static_cast<int>(platform::ERROR_BAD_FORMAT)) {
    trvagent::Log(__LINE__, "skipped %s: no text (binary data)", path.c_str());
  } else if (rc == AGENT_ERROR_TIMEOUT) {
    trvagent::Log(__LINE__, "skipped %s: reading it took longer than %lld s", path.c_str(),
        static_cast<long long>(kExtractorTimeout.count()));
  } else if (rc != 0 && rc != AGENT_ERROR_CANCELLED) {
    trvagent::Log(__LINE__, "skipped %s: cannot be read (error %d)", path.c_str(), rc);
  }
  return rc;
}

}  // namespace

// document must be a pointer that GetDocument returned; anything else would be deleted as if it
// were a Document.
void FreeDocument(AGENT_DOCUMENT* document) {
  // view is the first member: the record handed out is the Document.
  delete reinterpret_cast<Document*>(document);
}

// On every failure *document stays null and a nonzero code comes back: bad arguments, an invalid
// path, a path outside the roots, a stat error, a file that is not regular, one over
// kMaxDocumentBytes, or Extract's code.
int GetDocument(const OBJECT_HANDLE* handle, AGENT_DOCUMENT** document) {
  if (!handle || !document) return static_cast<int>(platform::ERROR_INVALID_PARAMETER);
  *document = nullptr;
  const std::string path = std::string(trvagent::HandleBytes(handle));
  if (!ValidPath(path)) return static_cast<int>(platform::ERROR_BAD_PATHNAME);
  if (const int rc = trvagent::CheckInsideRoots(path); rc != 0) {
    trvagent::Log(__LINE__, "refused %s: not below a root of this agent", path.c_str());
    return rc;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return ErrnoCode(errno);
  // Directories, devices and pipes are refused before anything opens them.
  if (!S_ISREG(st.st_mode)) return static_cast<int>(platform::ERROR_ACCESS_DENIED);
  // The limit is checked from stat, so an oversized file is never read.
  if (static_cast<uint64_t>(st.st_size) > kMaxDocumentBytes) {
    trvagent::Log(__LINE__, "skipped %s: too large (%lld bytes)", path.c_str(), static_cast<long long>(st.st_size));
    return AGENT_ERROR_TOO_LARGE;
  }
  const std::string extension = ExtensionOf(path);
  Extracted extracted;
  if (const int rc = Extract(path, extension, &extracted); rc != 0) return rc;
  auto doc = std::make_unique<Document>();
  // With no extracted title the base name is used, so a file without a title of its own is still
  // listed under its name.
  doc->title = platform::Utf8ToCp1252(extracted.title.empty() ? BaseName(path) : extracted.title);
  doc->subject = platform::Utf8ToCp1252(extracted.subject);
  doc->author = platform::Utf8ToCp1252(extracted.author);
  doc->location = platform::Utf8ToCp1252(path);
  doc->extension = platform::Utf8ToCp1252(extension);
  doc->text = platform::Utf8ToCp1252(extracted.text);
  // CP1252 has one byte per character, so cutting at kMaxTextBytes never splits a character.
  if (doc->text.size() > kMaxTextBytes) doc->text.resize(kMaxTextBytes);
  // The view's pointers point into doc's strings and stay valid only while the Document lives and
  // those strings are not changed.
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
  if (trvagent::g_agent.debug) trvagent::Log(__LINE__, "read %s (%zu bytes of text)", path.c_str(), v.textLength);
  *document = &doc.release()->view;
  return 0;
}

}  // namespace trvfiles
