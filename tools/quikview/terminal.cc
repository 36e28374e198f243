// The pager, or standard output when there is none.
#include "terminal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/process.h"

namespace quikview {
namespace {

// How much of the file is looked at to tell text from other data.
constexpr size_t kSniff = 8192;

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

bool CopyToOutput(std::FILE* in, std::string* why) {
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    if (std::fwrite(buffer, 1, n, stdout) != n) {
      *why = "cannot write to standard output";
      return false;
    }
  }
  if (std::ferror(in)) {
    *why = std::strerror(errno);
    return false;
  }
  return std::fflush(stdout) == 0;
}

}  // namespace

bool ShowOnTerminal(const std::string& path, std::string* why) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    *why = std::strerror(errno);
    return false;
  }
  char head[kSniff];
  const size_t got = std::fread(head, 1, sizeof head, in);
  if (std::memchr(head, '\0', got) != nullptr) {
    std::fclose(in);
    *why = "not a text file; it can be shown on a desktop only";
    return false;
  }
  std::vector<std::string> pager = Pager();
  if (pager.empty()) {
    std::rewind(in);
    const bool copied = CopyToOutput(in, why);
    std::fclose(in);
    return copied;
  }
  std::fclose(in);
  pager.push_back(path);
  platform::SpawnOptions options;
  options.argv = pager;
  platform::Result<platform::Child> started = platform::Spawn(options);
  if (!started.ok()) {
    *why = "the pager does not start: " + started.status().message();
    return false;
  }
  platform::Status waited = started->process.Wait();
  const int code = started->process.exit_code().value_or(-1);
  if (!waited.ok() || code != 0) {
    *why = "the pager " + pager.front() + " ended with " + std::to_string(code);
    return false;
  }
  return true;
}

}  // namespace quikview
