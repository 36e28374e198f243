// quikview: the toolkit's viewer. Usage: quikview FILE
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

#include "show.h"
#include "trevalo/version.h"

namespace {

const char kUsage[] =
    "usage: quikview FILE\n"
    "\n"
    "Shows a document: on a desktop with the application the desktop opens it\n"
    "with (xdg-open or gio), waiting while that application has it open;\n"
    "otherwise on the terminal through $PAGER (else less or more): text as it\n"
    "is, gzip-compressed text uncompressed, HTML pages and PDF documents as\n"
    "their text.\n";

}  // namespace

int main(int argc, char** argv) try {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    PrintVersion("quikview");
    return 0;
  }
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  // A pager the user quits early must not end quikview with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  return quikview::ShowFile(argv[1], stderr);
} catch (const std::exception& e) {
  std::fprintf(stderr, "quikview: %s\n", e.what());
  return 1;
}
