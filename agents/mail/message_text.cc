// Reading a message's headers and text with GMime.
#include "message_text.h"

#include <fcntl.h>
#include <gmime/gmime.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "extract_programs.h"
#include "platform/error_codes.h"
#include "platform/process.h"
#include "platform/unique_fd.h"

namespace trvmail {
namespace {

// Nesting past this (multiparts in multiparts, forwarded messages) is not
// followed: real mail stays far below, and the walk stays bounded.
constexpr int kMaxDepth = 32;
// How much of a message decides whether it is binary data.
constexpr size_t kSniffBytes = 4096;

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;
struct GFree {
  void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFree>;

// Reading an attachment by a program, without a budget of the caller's.
constexpr std::chrono::seconds kProgramTimeout{60};

bool WriteFile(const std::string& path, const std::string& bytes) {
  platform::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return false;
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

struct RemoveOnExit {
  const std::string& path;
  ~RemoveOnExit() { ::unlink(path.c_str()); }
};

// GMime's start-up happens once per process and is never undone: its types
// stay registered with GObject for as long as the process lives.
GMimeParserOptions* ParserOptions() {
  static GMimeParserOptions* options = [] {
    g_mime_init();
    GMimeParserOptions* o = g_mime_parser_options_new();
    // Header bytes outside encoded words: UTF-8 when they are, else the
    // toolkit's own code page, the commonest legacy mail charset.
    const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
    g_mime_parser_options_set_fallback_charsets(o, fallback);
    g_mime_parser_options_set_rfc2047_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
    g_mime_parser_options_set_address_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
    return o;
  }();
  return options;
}

std::string AddressText(InternetAddressList* list) {
  if (list == nullptr || internet_address_list_length(list) == 0) return {};
  GText text(internet_address_list_to_string(list, nullptr, FALSE));
  return text ? text.get() : "";
}

// The first sender's name, else the address.
std::string AuthorOf(InternetAddressList* from) {
  if (from == nullptr || internet_address_list_length(from) == 0) return {};
  InternetAddress* first = internet_address_list_get_address(from, 0);
  const char* name = internet_address_get_name(first);
  if (name != nullptr && *name != '\0') return name;
  if (INTERNET_ADDRESS_IS_MAILBOX(first)) {
    const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(first));
    return addr ? addr : "";
  }
  return {};
}

bool IsType(GMimeObject* object, const char* type, const char* subtype) {
  GMimeContentType* ct = g_mime_object_get_content_type(object);
  return ct != nullptr && g_mime_content_type_is_type(ct, type, subtype);
}

// The part's content with its transfer encoding undone and, for text with
// a character set GMime knows, converted to UTF-8.
std::string PartContent(GMimePart* part, bool text) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return {};
  GPtr<GMimeStream> memory(g_mime_stream_mem_new());
  GPtr<GMimeStream> filtered(g_mime_stream_filter_new(memory.get()));
  const char* charset = text ? g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset")
                             : nullptr;
  if (charset != nullptr) {
    // Null for a character set iconv does not know: the bytes stay.
    if (GMimeFilter* filter = g_mime_filter_charset_new(charset, "UTF-8")) {
      g_mime_stream_filter_add(GMIME_STREAM_FILTER(filtered.get()), filter);
      g_object_unref(filter);
    }
  }
  g_mime_data_wrapper_write_to_stream(content, filtered.get());
  g_mime_stream_flush(filtered.get());
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(memory.get()));
  return bytes ? std::string(reinterpret_cast<const char*>(bytes->data), bytes->len) : "";
}

class Walk {
 public:
  Walk(MessageText* out, trvfiles::Budget* budget) : out_(out), budget_(budget) {}

  void Object(GMimeObject* object, int depth) {
    if (object == nullptr || depth > kMaxDepth || Full()) return;
    if (budget_ != nullptr && budget_->Exhausted()) return;
    if (GMIME_IS_MESSAGE_PART(object)) {
      GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
      if (inner == nullptr) return;
      // A forwarded message: its subject and sender are words of this one.
      if (const char* subject = g_mime_message_get_subject(inner)) Append(subject);
      Append(AddressText(g_mime_message_get_from(inner)));
      Object(g_mime_message_get_mime_part(inner), depth + 1);
    } else if (GMIME_IS_MULTIPART(object)) {
      Multipart(GMIME_MULTIPART(object), depth);
    } else if (GMIME_IS_PART(object)) {
      Part(GMIME_PART(object));
    }
  }

 private:
  bool Full() const { return out_->text.size() >= kMaxMessageTextBytes; }

  void Append(std::string_view text) {
    if (text.empty() || Full()) return;
    if (!out_->text.empty()) out_->text += '\n';
    const size_t room = kMaxMessageTextBytes - std::min(kMaxMessageTextBytes, out_->text.size());
    out_->text.append(text.substr(0, room));
  }

  void Multipart(GMimeMultipart* multipart, int depth) {
    const int count = g_mime_multipart_get_count(multipart);
    if (IsType(GMIME_OBJECT(multipart), "multipart", "alternative")) {
      // One rendering of the same text: plain text, else HTML, else the
      // last (the richest, by the standard's order).
      GMimeObject* chosen = nullptr;
      for (const char* subtype : {"plain", "html"}) {
        for (int i = 0; i < count && chosen == nullptr; ++i) {
          GMimeObject* child = g_mime_multipart_get_part(multipart, i);
          if (IsType(child, "text", subtype)) chosen = child;
        }
      }
      if (chosen == nullptr && count > 0) chosen = g_mime_multipart_get_part(multipart, count - 1);
      Object(chosen, depth + 1);
      return;
    }
    for (int i = 0; i < count; ++i) Object(g_mime_multipart_get_part(multipart, i), depth + 1);
  }

  void Part(GMimePart* part) {
    const char* filename = g_mime_part_get_filename(part);
    GMimeObject* object = GMIME_OBJECT(part);
    if (filename == nullptr && !g_mime_part_is_attachment(part)) {
      if (IsType(object, "text", "html")) {
        Html(PartContent(part, true));
      } else if (IsType(object, "text", "*")) {
        Append(PartContent(part, true));
      }
      return;
    }
    Attachment(part, filename ? filename : "");
  }

  void Html(const std::string& html) {
    trvfiles::Extracted extracted;
    trvfiles::ExtractHtml(html, &extracted, budget_);
    Append(extracted.text);
  }

  // An attachment is read as the file agent reads a file of its name; one
  // without a name by its content type.
  void Attachment(GMimePart* part, const std::string& filename) {
    const size_t dot = filename.rfind('.');
    std::string extension = dot == std::string::npos ? "" : filename.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(g_ascii_tolower(c));
    GMimeObject* object = GMIME_OBJECT(part);
    trvfiles::Kind kind = trvfiles::KindOfExtension(extension);
    if (extension.empty()) {
      if (IsType(object, "text", "html")) kind = trvfiles::Kind::kHtml;
      else if (IsType(object, "text", "*")) kind = trvfiles::Kind::kPlain;
      else return;
    }
    if (kind == trvfiles::Kind::kPdf || kind == trvfiles::Kind::kOffice) {
      ThroughProgram(part, kind, extension, filename);
      return;
    }
    // Compressed text would need a decompressor.
    if (extension == "gz") return;
    const std::string content = PartContent(part, IsType(object, "text", "*"));
    if (trvfiles::LooksBinary(content)) return;
    trvfiles::Extracted extracted;
    switch (kind) {
      case trvfiles::Kind::kMarkdown: trvfiles::ExtractMarkdown(content, &extracted, budget_); break;
      case trvfiles::Kind::kRst: trvfiles::ExtractRst(content, &extracted, budget_); break;
      case trvfiles::Kind::kHtml: trvfiles::ExtractHtml(content, &extracted, budget_); break;
      default: trvfiles::ExtractPlain(content, &extracted); break;
    }
    Append(filename);
    Append(extracted.text);
  }

  // The extractor programs read files: the attachment goes to a private
  // temporary one for as long as they need it.
  void ThroughProgram(GMimePart* part, trvfiles::Kind kind, const std::string& extension,
                      const std::string& filename) {
    const std::string shown = filename.empty() ? "an attachment" : filename;
    auto path = platform::CreateTempFile(platform::GetTempPath(), "trvmail-");
    if (!path.ok()) {
      out_->unread.push_back(shown + ": " + path.status().message());
      return;
    }
    const RemoveOnExit remove{path.value()};
    const std::string content = PartContent(part, false);
    if (!WriteFile(path.value(), content)) {
      out_->unread.push_back(shown + ": cannot write " + path.value() + ": " + std::strerror(errno));
      return;
    }
    trvfiles::Budget minute(trvfiles::Budget::Clock::now() + kProgramTimeout);
    trvfiles::Budget& budget = budget_ != nullptr ? *budget_ : minute;
    trvfiles::Extracted extracted;
    std::string failure;
    if (trvfiles::ExtractWithProgram(kind, path.value(), extension, &extracted, budget, &failure) != 0) {
      if (budget.Why() == trvfiles::Budget::Stop::kNone) out_->unread.push_back(shown + ": " + failure);
      return;
    }
    Append(filename);
    Append(extracted.title);
    Append(extracted.text);
  }

  MessageText* out_;
  trvfiles::Budget* budget_;
};

}  // namespace

int ReadMessageText(std::string_view bytes, MessageText* out, trvfiles::Budget* budget) {
  *out = MessageText{};
  if (trvfiles::LooksBinary(bytes.substr(0, kSniffBytes)))
    return static_cast<int>(platform::ERROR_BAD_FORMAT);
  GMimeParserOptions* options = ParserOptions();
  GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  GPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
  GPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), options));
  if (!message) return static_cast<int>(platform::ERROR_BAD_FORMAT);
  GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message.get()));
  if (headers == nullptr || g_mime_header_list_get_count(headers) == 0)
    return static_cast<int>(platform::ERROR_BAD_FORMAT);
  InternetAddressList* from = g_mime_message_get_from(message.get());
  out->from = AddressText(from);
  out->author = AuthorOf(from);
  out->to = AddressText(g_mime_message_get_to(message.get()));
  out->cc = AddressText(g_mime_message_get_cc(message.get()));
  if (const char* subject = g_mime_message_get_subject(message.get())) out->subject = subject;
  if (GDateTime* date = g_mime_message_get_date(message.get())) out->date = g_date_time_to_unix(date);
  Walk(out, budget).Object(g_mime_message_get_mime_part(message.get()), 0);
  return 0;
}

}  // namespace trvmail
