// quikview: the toolkit's viewer. Usage: quikview FILE
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>

#include "show.h"
#include "trevalo/command_line.h"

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
  if (std::optional<int> done = CheckCommandLine(argc, argv, "quikview", kUsage, 1, 2)) return *done;
  // A pager the user quits early must not end quikview with SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  return quikview::ShowFile(argv[1], stderr);
} catch (const std::exception& e) {
  std::fprintf(stderr, "quikview: %s\n", e.what());
  return 1;
}
