// Any bytes as a mail message: headers decoded, the MIME tree walked, the
// body and the attachments the extractors read taken.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "message_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  trvmail::MessageText out;
  trvmail::ReadMessageText(std::string_view(reinterpret_cast<const char*>(data), size), &out, nullptr);
  return 0;
}
