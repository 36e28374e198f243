// quarn-props: the host of the directory attribute pages, in place of the
// directory administration tool.
#include <getopt.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "props_commands.h"
#include "trevalo/version.h"

namespace {

// Prefixes every error message and the --version line.
constexpr const char* kProgram = "quarn-props";

// Standard output for --help, standard error after a command-line mistake.
void Usage(std::ostream& out) {
  out << R"(Usage: quarn-props COMMAND [ARGUMENTS...]
Shows and edits the UNIX attributes of directory users and groups through
their property pages, as the directory administration tool does.

Commands:
  register                  register the page servers quarnadmin and quarngadmin
  unregister                remove their registration
  show PATH                 show the property sheet of the object PATH
  set PATH FIELD=VALUE...   type each VALUE into the field labelled FIELD of
                            the object's sheet and press OK; then show what
                            the fields hold

PATH is a directory path, LDAP://[server/]distinguished-name, e.g.
"LDAP://CN=Jane Doe,CN=Users,DC=example,DC=test". FIELD is a field's label
without its colon, in any letter case, blanks left out or kept: Username,
Uid, Gid, "User comment", HomeDirectory, Shell on a user; Groupname, Gid,
"Group members" on a group. An empty VALUE leaves the attribute as it is.

The directory is the one the OpenLDAP client configuration names (LDAPURI,
ldap.conf); quarn-props binds as you (see the README). The pages are those
the display specifiers of the object's class name; their servers must be
registered (in HKEY_CLASSES_ROOT of the configuration store).

Options:
  --help     show this text and exit
  --version  show the version and exit

Exit status: 0 done, 1 failed, 2 bad command line.
)";
}

// A command-line mistake, then the full usage, with exit status 2 as the usage text promises.
int UsageError(const std::string& what) {
  std::cerr << kProgram << ": " << what << "\n\n";
  Usage(std::cerr);
  return 2;
}

// Exit status 0 when ok; otherwise the message goes to standard error and the status is 1.
int Finish(const platform::Status& status) {
  if (status.ok()) return 0;
  std::cerr << kProgram << ": " << status.message() << '\n';
  return 1;
}

// Options first, then a dispatch on the command word; each branch returns the exit status.
int Run(int argc, char** argv) {
  enum { kHelp = 1, kVersion };
  // Long options only. Their values start at 1 so that they cannot be taken for the 0 or '?' that
  // getopt_long also returns.
  static const option kOptions[] = {{"help", no_argument, nullptr, kHelp},
                                    {"version", no_argument, nullptr, kVersion},
                                    {nullptr, 0, nullptr, 0}};
  int option;
  // Keeps getopt_long from printing its own message, so the mistake is reported once, by
  // UsageError.
  opterr = 0;
  // The leading '+' stops parsing at the first non-option word, so anything after the command,
  // even a word starting with '-', stays an argument.
  while ((option = getopt_long(argc, argv, "+", kOptions, nullptr)) != -1) {
    switch (option) {
      case kHelp: Usage(std::cout); return 0;
      case kVersion: std::cout << kProgram << ' ' << TREVALO_VERSION << '\n'; return 0;
      default: return UsageError(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  // The words left after the options; the command is first.
  std::vector<std::string> args(argv + optind, argv + argc);
  if (args.empty()) return UsageError("no command");
  const std::string& command = args[0];
  if (command == "register" || command == "unregister") {
    if (args.size() != 1) return UsageError(command + " takes no arguments");
    // One function does both; the flag chooses removal.
    return Finish(quarnprops::RegisterServers(command == "unregister"));
  }
  if (command == "show") {
    if (args.size() != 2) return UsageError("show takes one PATH");
    return Finish(quarnprops::ShowObject(args[1]));
  }
  if (command == "set") {
    if (args.size() < 3) return UsageError("set takes a PATH and at least one FIELD=VALUE");
    std::vector<quarnprops::FieldValue> values;
    for (size_t i = 2; i < args.size(); ++i) {
      // The split is at the first '=', so a VALUE may itself hold '='. An empty FIELD ("=x") is
      // refused; an empty VALUE ("Uid=") is kept, and the usage says it leaves the attribute as it
      // is.
      size_t equals = args[i].find('=');
      if (equals == std::string::npos || equals == 0) return UsageError("not FIELD=VALUE: " + args[i]);
      values.push_back({args[i].substr(0, equals), args[i].substr(equals + 1)});
    }
    std::vector<quarnprops::FieldValue> shown;
    platform::Status status = quarnprops::SetFields(args[1], values, &shown);
    // Printed before Finish, so whatever SetFields put in shown appears even when it fails.
    for (const auto& [label, text] : shown) std::cout << label << ": " << text << '\n';
    return Finish(status);
  }
  return UsageError("unknown command " + command);
}

}  // namespace

// A function-try-block: an exception escaping Run becomes a message and exit status 1.
int main(int argc, char** argv) try {
  return Run(argc, argv);
} catch (const std::exception& e) {
  std::cerr << kProgram << ": " << e.what() << '\n';
  return 1;
}
