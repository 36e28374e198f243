// Documents for the index: a message's headers and text in CP1252.
#include "mail_documents.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

#include "agent_state.h"
#include "handle_bytes.h"
#include "handles.h"
#include "message_text.h"
#include "platform/codepage.h"
#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "roots.h"

namespace trvmail {
namespace {

// Reading one message that takes longer than this is given up.
constexpr std::chrono::seconds kReadTimeout{60};

// view must stay the first member: GetDocument hands out &view and FreeDocument casts it back to
// Document. The strings own every byte that view and fields point to. fields holds up to three
// name and value pairs, packed from the front.
struct Document {
  AGENT_DOCUMENT view{};
  std::string title, subject, author, location, text, from, to, cc;
  const char* fields[6] = {};
};

// Copies the cancel flag and context under the agent's mutex, with a deadline 60 seconds from now.
trvfiles::Budget MessageBudget() {
  std::lock_guard<std::mutex> lock(trvagent::g_agent.mu);
  return trvfiles::Budget(trvfiles::Budget::Clock::now() + kReadTimeout, trvagent::g_agent.cancelled,
                          trvagent::g_agent.cancel_context);
}

// Anything but cancellation counts as a timeout, so call this only once the budget has stopped.
int StopCode(const trvfiles::Budget& budget) {
  return budget.Why() == trvfiles::Budget::Stop::kCancelled ? AGENT_ERROR_CANCELLED
                                                            : AGENT_ERROR_TIMEOUT;
}

// The Date header in nanoseconds, else the file's time; a date the stamp
// cannot hold (past the year 2262) counts as none.
int64_t DateOf(const MessageText& message, int64_t file_time) {
  // kLimit is the largest count of seconds whose nanoseconds fit in int64. Checking the range
  // before multiplying keeps the product from overflowing.
  constexpr int64_t kLimit = std::numeric_limits<int64_t>::max() / 1000000000;
  if (!message.date || *message.date > kLimit || *message.date < -kLimit) return file_time;
  return *message.date * 1000000000;
}

}  // namespace

// The handle is checked against the roots before any file is opened, so a path outside them is
// refused unopened. Only that refusal is logged here.
int OpenHandle(const OBJECT_HANDLE* handle, MessageFile* out) {
  if (!handle) return static_cast<int>(platform::ERROR_INVALID_PARAMETER);
  const std::optional<MessageId> id = DecodeHandle(trvagent::HandleBytes(handle));
  if (!id) return static_cast<int>(platform::ERROR_BAD_PATHNAME);
  if (const int rc = trvagent::CheckInsideRoots(id->path); rc != 0) {
    if (rc == static_cast<int>(platform::ERROR_ACCESS_DENIED))
      trvagent::Log(__LINE__, "refused %s: not below a root of this agent", id->path.c_str());
    return rc;
  }
  return OpenMessage(*id, out);
}

int ReadWhole(const MessageFile& file, std::string* out, trvfiles::Budget& budget) {
  const uint64_t size = file.end - file.begin;
  // Checked before resize, so an oversized message never allocates its size.
  if (size > kMaxMessageBytes) return AGENT_ERROR_TOO_LARGE;
  out->resize(size);
  uint64_t done = 0;
  while (done < size) {
    if (budget.ExhaustedNow()) return StopCode(budget);
    // Reads at most 1 MiB per call and checks the budget between pieces. A 2.5 MiB message takes
    // pieces of 1, 1 and 0.5 MiB.
    const size_t piece = static_cast<size_t>(std::min<uint64_t>(size - done, 1 << 20));
    const ssize_t n = ::pread(file.fd.get(), out->data() + done, piece,
                              static_cast<off_t>(file.begin + done));
    // An interrupted read is retried without advancing done.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return static_cast<int>(platform::ErrorFromErrno(errno));
    // Cut short since it was listed: what is there is the message now.
    if (n == 0) break;
    done += static_cast<uint64_t>(n);
  }
  // Shrinks to what was read when the file ended early.
  out->resize(done);
  return 0;
}

void FreeDocument(AGENT_DOCUMENT* document) {
  // view is the first member: the record handed out is the Document.
  delete reinterpret_cast<Document*>(document);
}

int GetDocument(const OBJECT_HANDLE* handle, AGENT_DOCUMENT** document) {
  if (!handle || !document) return static_cast<int>(platform::ERROR_INVALID_PARAMETER);
  *document = nullptr;
  MessageFile file;
  if (const int rc = OpenHandle(handle, &file); rc != 0) return rc;
  trvfiles::Budget budget = MessageBudget();
  std::string bytes;
  int rc = ReadWhole(file, &bytes, budget);
  MessageText message;
  if (rc == 0) rc = ReadMessageText(bytes, &message, &budget);
  // The text reader can return 0 after the budget ran out. This turns that into the stop's code,
  // so partial text is not indexed.
  if (rc == 0 && budget.Why() != trvfiles::Budget::Stop::kNone) rc = StopCode(budget);
  // Every failure except cancellation is logged before returning.
  if (rc == AGENT_ERROR_TOO_LARGE) {
    trvagent::Log(__LINE__, "skipped a message of %s: too large (%llu bytes)", file.path.c_str(),
        static_cast<unsigned long long>(file.end - file.begin));
  } else if (rc == static_cast<int>(platform::ERROR_BAD_FORMAT)) {
    trvagent::Log(__LINE__, "skipped a message of %s at byte %llu: not a mail message", file.path.c_str(),
        static_cast<unsigned long long>(file.begin));
  } else if (rc == AGENT_ERROR_TIMEOUT) {
    trvagent::Log(__LINE__, "skipped a message of %s: reading it took too long", file.path.c_str());
  } else if (rc != 0 && rc != AGENT_ERROR_CANCELLED) {
    trvagent::Log(__LINE__, "skipped a message of %s: cannot be read (error %d)", file.path.c_str(), rc);
  }
  if (rc != 0) return rc;
  // Attachments that could not be read are only logged; the message is still indexed.
  for (const std::string& why : message.unread)
    trvagent::Log(__LINE__, "a message of %s at byte %llu: attachment not read: %s", file.path.c_str(),
        static_cast<unsigned long long>(file.begin), why.c_str());

  auto doc = std::make_unique<Document>();
  doc->subject = platform::Utf8ToCp1252(message.subject);
  doc->title = doc->subject;
  doc->author = platform::Utf8ToCp1252(message.author);
  doc->location = platform::Utf8ToCp1252(file.path);
  doc->text = platform::Utf8ToCp1252(message.text);
  doc->from = platform::Utf8ToCp1252(message.from);
  doc->to = platform::Utf8ToCp1252(message.to);
  doc->cc = platform::Utf8ToCp1252(message.cc);
  // Only non-empty recipients become fields. With from and cc set and to empty, the entries are
  // "from", from, "cc", cc, and fieldCount is 2.
  size_t fields = 0;
  for (const auto& [name, value] : {std::pair{"from", &doc->from}, {"to", &doc->to}, {"cc", &doc->cc}}) {
    if (value->empty()) continue;
    doc->fields[2 * fields] = name;
    doc->fields[2 * fields + 1] = value->c_str();
    ++fields;
  }
  AGENT_DOCUMENT& v = doc->view;
  v.title = doc->title.c_str();
  v.subject = doc->subject.c_str();
  v.author = doc->author.c_str();
  v.location = doc->location.c_str();
  v.extension = "eml";
  v.date = DateOf(message, file.file_time);
  v.modified = file.modified;
  v.text = doc->text.data();
  v.textLength = doc->text.size();
  v.fields = fields ? doc->fields : nullptr;
  v.fieldCount = fields;
  if (trvagent::g_agent.debug) trvagent::Log(__LINE__, "read a message of %s (%zu bytes of text)", file.path.c_str(), v.textLength);
  *document = &doc.release()->view;
  return 0;
}

}  // namespace trvmail
