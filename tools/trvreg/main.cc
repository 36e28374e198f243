// trvreg: reads and writes the configuration store from the command line.
#include <getopt.h>

#include <exception>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "reg_text.h"
#include "trevalo/version.h"

namespace {

// This is the prefix of every error message and the name passed to PrintVersion.
constexpr const char* kProgram = "trvreg";

// Written to standard output for --help, and to standard error after a command-line error.
void Usage(std::ostream& out) {
  out << R"(Usage: trvreg [--machine NAME] COMMAND ARGUMENTS...
Reads and writes the configuration store.

Commands:
  query KEY                  show the values (name, type, data) and subkeys of KEY
  set KEY NAME --sz TEXT     set a text value (REG_SZ); KEY is created if absent
  set KEY NAME --dword N     set a 32-bit number (REG_DWORD): decimal, or hex with 0x
  set KEY NAME --binary HEX  set a byte value (REG_BINARY): pairs of hex digits
  delete KEY [NAME]          delete the value NAME, or without NAME the key with
                             everything below it
  export KEY [FILE]          write KEY and everything below it as text to FILE
                             (replaced only when complete) or standard output
  import [FILE]              read such a text from FILE or standard input and write
                             all of it in one go; on any fault nothing is written

Options:
  --machine NAME  use the store of machine NAME ($TREVALO_REGISTRY_HOSTS/NAME.db)
  --help          show this text and exit
  --version       show the version and exit

KEY is a hive and a path below it, e.g. "HKEY_CURRENT_USER\SOFTWARE\Korvane";
the hives are HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, or
HKCU, HKLM, HKCR. Names ignore letter case. "" is a key's unnamed value; put
"--" before a NAME that starts with "-". The local store is $TREVALO_REGISTRY,
else ${XDG_CONFIG_HOME:-~/.config}/trevalo/registry.db.

Export format, one item a line:
  # a comment                 ignored, as are blank lines
  [HKEY_CURRENT_USER\Key]     a key; the value lines after it belong to it
  "Name" = sz "text"          REG_SZ (stored with its terminating zero)
  "Name" = dword 42           REG_DWORD, decimal or 0x hex
  "Name" = binary 01ff        REG_BINARY, hex bytes
  "Name" = hex(7) 610000      any other type, or bytes the forms above cannot
                              hold (such as a REG_SZ without its zero)
In names, texts and key paths %HH stands for one byte: it is written for "%",
the double quote, control characters and bytes from 0x80.

Exit status: 0 done, 1 failed, 2 bad command line.
)";
}

// Exit status 1 means the command line was fine but the work failed.
int Fail(const std::string& what) {
  std::cerr << kProgram << ": " << what << '\n';
  return 1;
}

// Exit status 2: prints the message, a blank line, then the full usage text, all on standard
// error.
int UsageError(const std::string& what) {
  std::cerr << kProgram << ": " << what << "\n\n";
  Usage(std::cerr);
  return 2;
}

// One --sz, --dword or --binary as given. flag is kept for error messages, and text is parsed only
// once the command is known to be set.
struct ValueOption {
  const char* flag;
  uint32_t type;
  std::string text;
};

int Run(int argc, char** argv) {
  // The values start at 1, so none is 0 and none equals '?' or ':', which getopt_long returns for
  // its own faults. Those faults land in the default case.
  enum { kMachine = 1, kSz, kDword, kBinary, kHelp, kVersion };
  static const option kOptions[] = {
      {"machine", required_argument, nullptr, kMachine}, {"sz", required_argument, nullptr, kSz},
      {"dword", required_argument, nullptr, kDword},     {"binary", required_argument, nullptr, kBinary},
      {"help", no_argument, nullptr, kHelp},             {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0}};
  std::string machine;
  std::vector<ValueOption> values;
  // Silences getopt's own messages, so unknown options and options missing their argument are
  // reported once, by UsageError, naming argv[optind - 1].
  opterr = 0;
  // No short options are accepted. Options may follow the command, as the tests use ("query
  // --dword 1 HKCU"), and "--" ends them, so a NAME such as "-dash" is taken as an argument.
  for (int opt; (opt = getopt_long(argc, argv, "", kOptions, nullptr)) != -1;) {
    switch (opt) {
      case kMachine: machine = optarg; break;
      case kSz: values.push_back({"--sz", platform::REG_SZ, optarg}); break;
      case kDword: values.push_back({"--dword", platform::REG_DWORD, optarg}); break;
      case kBinary: values.push_back({"--binary", platform::REG_BINARY, optarg}); break;
      case kHelp: Usage(std::cout); return 0;
      case kVersion: PrintVersion(kProgram); return 0;
      default:
        return UsageError(std::string("bad option: ") + argv[optind - 1]);
    }
  }
  // This is what getopt_long left: the command and its operands, in order.
  std::vector<std::string> args(argv + optind, argv + argc);
  if (args.empty()) return UsageError("no command given");
  std::string command = args[0];
  args.erase(args.begin());
  // Value flags are collected for every command, so using one with another command is reported
  // rather than silently ignored.
  if (command != "set" && !values.empty()) {
    return UsageError(std::string(values[0].flag) + " belongs to the set command");
  }

  platform::Status status;
  // Each branch needs both the command and an allowed argument count. Anything else falls to the
  // last two branches, which tell a wrong count apart from an unknown command.
  if (command == "query" && args.size() == 1) {
    status = trvreg::Query(machine, args[0], std::cout);
  } else if (command == "set" && args.size() == 2) {
    // The flags were collected in a list, so giving none, two different ones, or the same one
    // twice all end here.
    if (values.size() != 1) return UsageError("set takes exactly one of --sz, --dword, --binary");
    const ValueOption& value = values[0];
    trvreg::Bytes data;
    // Text from the command line is taken literally, not unescaped. It is stored with a
    // terminating zero, like an imported sz value.
    if (value.type == platform::REG_SZ) {
      data.assign(value.text.begin(), value.text.end());
      data.push_back(0);
    } else {
      auto parsed = value.type == platform::REG_DWORD ? trvreg::ParseDword(value.text)
                                                      : trvreg::ParseHex(value.text);
      // A number or hex fault gives exit status 1 rather than 2 and names the flag, for example
      // "bad --dword: number out of range ...".
      if (!parsed.ok()) return Fail(std::string("bad ") + value.flag + ": " + parsed.status().message());
      data = std::move(parsed.value());
    }
    status = trvreg::SetValue(machine, args[0], args[1], value.type, data);
  } else if (command == "delete" && (args.size() == 1 || args.size() == 2)) {
    std::optional<std::string> name;
    // An empty NAME is the unnamed value and still deletes a value; only a missing NAME deletes
    // the key.
    if (args.size() == 2) name = args[1];
    status = trvreg::Delete(machine, args[0], name);
  } else if (command == "export" && (args.size() == 1 || args.size() == 2)) {
    // "-" as FILE means standard output here, just as it means standard input for import.
    status = args.size() == 2 && args[1] != "-"
                 ? trvreg::ExportToFile(machine, args[0], args[1])
                 : trvreg::Export(machine, args[0], std::cout);
  } else if (command == "import" && args.size() <= 1) {
    if (args.empty() || args[0] == "-") {
      status = trvreg::Import(machine, std::cin);
    } else {
      // Binary mode, so the bytes reach the parser exactly as they are in the file.
      std::ifstream file(args[0], std::ios::binary);
      if (!file) return Fail("import: cannot open " + args[0]);
      status = trvreg::Import(machine, file);
    }
  } else if (command == "query" || command == "set" || command == "delete" ||
             command == "export" || command == "import") {
    return UsageError("wrong number of arguments for " + command);
  } else {
    // The command is escaped, so control characters and bytes from 0x80 print as %HH.
    return UsageError("unknown command: " + trvreg::Escape(command));
  }
  if (!status.ok()) return Fail(command + ": " + status.message());
  return 0;
}

}  // namespace

// Any std::exception escaping Run, such as a failed allocation, still ends with a message and exit
// status 1.
int main(int argc, char** argv) try {
  return Run(argc, argv);
} catch (const std::exception& e) {
  return Fail(std::string("unexpected failure: ") + e.what());
}
