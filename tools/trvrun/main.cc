// trvrun: opens a found document, given its object string, as the client
// library's runApp does in mode 1, and waits until its viewer has ended.
// Usage: trvrun OBJECT-STRING
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "trevalo/command_line.h"
#include "trvjclient/trvjclient.h"

namespace {

const char kUsage[] =
    "usage: trvrun OBJECT-STRING\n"
    "\n"
    "Opens the document an object string names (the \"objectid=\" of a search\n"
    "result, as trevalo --raw search prints it) through its agent in the viewer,\n"
    "and waits until the viewer has ended. Exit status 0 when it was shown.\n";

}  // namespace

int main(int argc, char** argv) try {
  if (std::optional<int> done = CheckCommandLine(argc, argv, "trvrun", kUsage, 1, 2)) return *done;
  jclientInit();
  std::unique_ptr<char, decltype(&jclientFree)> reply(runApp(1, argv[1]), jclientFree);
  const std::string answer = reply ? reply.get() : "out of memory";
  // The opening tells the user of its own problems in its message dialog.
  const int failed = answer == "error=0" ? waitForOpenings() : 1;
  jclientDeInit();
  if (answer != "error=0") std::fprintf(stderr, "trvrun: cannot open the document: %s\n", answer.c_str());
  return failed == 0 ? 0 : 1;
} catch (const std::exception& e) {
  std::fprintf(stderr, "trvrun: %s\n", e.what());
  return 1;
}
