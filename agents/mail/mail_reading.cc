// Messages opened as objects.
#include "mail_reading.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "mail_documents.h"
#include "message_text.h"
#include "open_objects.h"
#include "platform/codepage.h"
#include "platform/error_codes.h"

namespace trvmail {
namespace {

// Wraps one opened message; the constructor passes its descriptor, byte range and file time to the
// OpenObject fields, so reads cover only begin to end (for an mbox, the body without the "From "
// line or the separating blank line).
class MessageObject : public trvagent::OpenObject {
 public:
  explicit MessageObject(MessageFile file) : file_(std::move(file)) {
    fd = file_.fd.get();
    begin = file_.begin;
    size = file_.end - file_.begin;
    modified = file_.file_time;
  }

  Attributes MakeAttributes() override {
    std::string bytes;
    MessageText message;
    trvfiles::Budget budget(trvfiles::Budget::Clock::now() + std::chrono::seconds(60));
    // Reads the message within a 60-second budget; when the read returns nonzero the message stays
    // empty, so the title is empty and from and author are left out.
    if (ReadWhole(file_, &bytes, budget) == 0) ReadMessageText(bytes, &message, &budget);
    // The location stays the raw path; a message is shown as the mail it is.
    Attributes attributes = {
        {"location", file_.path},
        {"title", platform::Utf8ToCp1252(message.subject)},
        {"extension", "eml"},
    };
    if (!message.from.empty()) attributes.push_back({"from", platform::Utf8ToCp1252(message.from)});
    if (!message.author.empty()) attributes.push_back({"author", platform::Utf8ToCp1252(message.author)});
    return attributes;
  }

 private:
  MessageFile file_;
};

}  // namespace

int Open(AGENT_COOKIE* cookie, OBJECT_HANDLE* handle) {
  if (!cookie) return static_cast<int>(platform::ERROR_INVALID_PARAMETER);
  *cookie = AGENT_COOKIE_INVALID;
  MessageFile file;
  // Any nonzero code from opening the handle is returned unchanged and nothing is registered.
  if (const int rc = OpenHandle(handle, &file); rc != 0) return rc;
  return trvagent::AddOpenObject(std::make_unique<MessageObject>(std::move(file)), cookie);
}

}  // namespace trvmail
