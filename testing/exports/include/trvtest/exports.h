// The symbols a shared library exports of its own, as nm lists its dynamic
// symbol table: the tests of each deliverable compare them with its family.
#ifndef TREVALO_TESTING_EXPORTS_INCLUDE_TRVTEST_EXPORTS_H_
#define TREVALO_TESTING_EXPORTS_INCLUDE_TRVTEST_EXPORTS_H_

#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace trvtest {

// The names the library defines and exports; nothing when nm cannot read
// it. Weak and unique symbols are left out: they are the standard library's
// templates, which every library that uses them carries.
inline std::optional<std::set<std::string>> ExportedSymbols(const std::string& library) {
  platform::Result<platform::RunResult> nm = platform::RunProgram({"nm", "-D", "--defined-only", library});
  if (!nm.ok() || nm->exit_code != 0) return std::nullopt;
  constexpr std::string_view kTemplateKinds = "WVuwv";
  std::set<std::string> exported;
  std::istringstream lines(nm->output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string address, kind, name;
    if (!(fields >> address >> kind >> name)) continue;
    if (kind.size() == 1 && kTemplateKinds.find(kind[0]) != std::string_view::npos) continue;
    exported.insert(name);
  }
  return exported;
}

}  // namespace trvtest

#endif  // TREVALO_TESTING_EXPORTS_INCLUDE_TRVTEST_EXPORTS_H_
