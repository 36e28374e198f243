// The pager, or standard output when there is none. Text is paged as it
// is; a gzip-compressed file is paged uncompressed, an HTML page as its text
// and a PDF document as the text pdftotext finds in it, all fed to the
// pager's standard input.
#include "terminal.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

#include "html_text.h"
#include "platform/process.h"
#include "platform/write_all.h"

namespace quikview {
namespace {

// How much of a file is looked at to tell what it holds.
constexpr size_t kSniff = 8192;
constexpr char kNotText[] = "not a text file; it can be shown on a desktop only";

// Fills a buffer with the next piece of text: its size, 0 at the end, -1 on
// failure (with *why).
using Reader = std::function<ssize_t(char* buffer, size_t size, std::string* why)>;

std::vector<std::string> Words(const char* text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The pager's program and first arguments; empty when there is none.
std::vector<std::string> Pager() {
  if (const char* pager = std::getenv("PAGER"); pager != nullptr && *pager != '\0') return Words(pager);
  for (const char* program : {"less", "more"})
    if (platform::FindProgram(program).ok()) return {program};
  return {};
}

// Hands out text in pieces, as a Reader does; *given is how much went.
ssize_t GiveText(std::string_view text, size_t* given, char* buffer, size_t size) {
  const size_t n = std::min(size, text.size() - *given);
  std::memcpy(buffer, text.data() + *given, n);
  *given += n;
  return static_cast<ssize_t>(n);
}

bool WaitFor(platform::Child& child, const std::string& name, std::string* why) {
  platform::Status waited = child.process.Wait();
  const int code = child.process.exit_code().value_or(-1);
  if (waited.ok() && code == 0) return true;
  *why = name + " ended with " + std::to_string(code);
  return false;
}

// Runs the pager on the file itself (argument), or on what read gives
// (standard input). Without a pager, the text goes to standard output.
bool Page(const std::string& path, const Reader& read, std::string* why) {
  std::vector<std::string> pager = Pager();
  int to = STDOUT_FILENO;
  std::optional<platform::Child> child;
  if (!pager.empty()) {
    platform::SpawnOptions options;
    options.argv = pager;
    if (read) {
      options.in = platform::Stdio::kPipe;
    } else {
      options.argv.push_back(path);
    }
    platform::Result<platform::Child> started = platform::Spawn(options);
    if (!started.ok()) {
      *why = "the pager does not start: " + started.status().message();
      return false;
    }
    child = std::move(*started);
    to = child->in.get();
  }
  bool ok = true;
  if (read || !child) {
    Reader source = read;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(nullptr, std::fclose);
    if (!source) {
      file.reset(std::fopen(path.c_str(), "rb"));
      if (!file) {
        *why = std::strerror(errno);
        return false;
      }
      source = [&file](char* buffer, size_t size, std::string* failure) -> ssize_t {
        size_t n = std::fread(buffer, 1, size, file.get());
        if (n == 0 && std::ferror(file.get())) return *failure = std::strerror(errno), -1;
        return static_cast<ssize_t>(n);
      };
    }
    char buffer[65536];
    for (ssize_t n; (n = source(buffer, sizeof buffer, why)) != 0;) {
      if (n < 0) {
        ok = false;
        break;
      }
      // A pager the user quit early has read all that was wanted.
      if (!platform::WriteAll(to, std::string_view(buffer, static_cast<size_t>(n)))) break;
    }
  }
  if (!child) return ok;
  child->in.reset();
  return WaitFor(*child, "the pager " + pager.front(), why) && ok;
}

// gzread, as a Reader: a stream that ends early is damage, which gzread
// alone would take for the end of the text.
ssize_t ReadGzip(gzFile file, char* buffer, size_t size, std::string* why) {
  const int n = gzread(file, buffer, static_cast<unsigned>(size));
  int error = Z_OK;
  if (n == 0) gzerror(file, &error);
  if (n < 0 || error == Z_BUF_ERROR) {
    *why = "damaged gzip data";
    return -1;
  }
  return n;
}

bool PageCompressed(const std::string& path, std::string* why) {
  std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzopen(path.c_str(), "rb"), gzclose);
  if (!file) {
    *why = "cannot read it as gzip";
    return false;
  }
  // The uncompressed text is looked at before any of it is shown.
  std::string head(kSniff, '\0');
  const ssize_t got = ReadGzip(file.get(), head.data(), head.size(), why);
  if (got < 0) return false;
  head.resize(static_cast<size_t>(got));
  if (head.find('\0') != std::string::npos) {
    *why = kNotText;
    return false;
  }
  size_t given = 0;
  return Page(path, [&](char* buffer, size_t size, std::string* failure) -> ssize_t {
    if (given < head.size()) return GiveText(head, &given, buffer, size);
    return ReadGzip(file.get(), buffer, size, failure);
  }, why);
}

// The page is read whole (uncompressed on the way when it is gzip) for the
// extractor, which needs all of it.
bool PageHtml(const std::string& path, std::string* why) {
  std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzopen(path.c_str(), "rb"), gzclose);
  if (!file) {
    *why = std::strerror(errno);
    return false;
  }
  std::string html;
  char piece[65536];
  for (ssize_t n; (n = ReadGzip(file.get(), piece, sizeof piece, why)) != 0;) {
    if (n < 0) return false;
    html.append(piece, static_cast<size_t>(n));
  }
  if (html.find('\0') != std::string::npos) {
    *why = kNotText;
    return false;
  }
  const std::string text = HtmlPageText(html);
  size_t given = 0;
  return Page(path, [&](char* buffer, size_t size, std::string*) {
    return GiveText(text, &given, buffer, size);
  }, why);
}

bool PagePdf(const std::string& path, std::string* why) {
  platform::SpawnOptions options;
  options.argv = {"pdftotext", "-q", "-layout", "-enc", "UTF-8", path, "-"};
  options.in = platform::Stdio::kNull;
  options.out = platform::Stdio::kPipe;
  platform::Result<platform::Child> text = platform::Spawn(options);
  if (!text.ok()) {
    *why = "a PDF document; on a terminal it is shown through pdftotext (poppler-utils), which is not there";
    return false;
  }
  const int from = text->out.get();
  const bool paged = Page(path, [from](char* buffer, size_t size, std::string* failure) -> ssize_t {
    for (;;) {
      ssize_t n = read(from, buffer, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) *failure = std::strerror(errno);
      return n;
    }
  }, why);
  text->out.reset();
  return WaitFor(*text, "pdftotext", why) && paged;
}

}  // namespace

bool ShowOnTerminal(const std::string& path, std::string* why) {
  if (IsHtmlName(path)) return PageHtml(path, why);
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    *why = std::strerror(errno);
    return false;
  }
  char head[kSniff];
  const size_t got = std::fread(head, 1, sizeof head, in);
  std::fclose(in);
  if (got >= 2 && static_cast<unsigned char>(head[0]) == 0x1F && static_cast<unsigned char>(head[1]) == 0x8B)
    return PageCompressed(path, why);
  if (got >= 5 && std::memcmp(head, "%PDF-", 5) == 0) return PagePdf(path, why);
  if (std::memchr(head, '\0', got) != nullptr) {
    *why = kNotText;
    return false;
  }
  return Page(path, nullptr, why);
}

}  // namespace quikview
