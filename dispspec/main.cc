// dispspec: makes the directory administration tool show the UNIX
// attribute pages of users and groups.
#include <optional>

#include "display_specifiers.h"
#include "trevalo/command_line.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 64;

const char kUsage[] =
    "usage: dispspec [--help | --version]\n"
    "Appends the user page and the group page to the adminPropertyPages of the user and\n"
    "group display specifiers of your language (LC_ALL, LC_MESSAGES or LANG; 409 for\n"
    "en_US) in the directory that LDAPURI (or ldap.conf) names. A value already there is\n"
    "left alone. Run it once, as an administrator of the forest.\n"
    "Exit status: 0 both pages registered; 1 a step failed (the message says which);\n"
    "64 called with arguments.\n";

}  // namespace

int main(int argc, char** argv) {
  if (std::optional<int> done = CheckCommandLine(argc, argv, "dispspec", kUsage, 0, kExitUsage))
    return *done;
  // The message box has told the person; the status tells a script.
  return platform::FAILED(dispspec::RegisterDisplaySpecifiers()) ? kExitFailed : 0;
}
