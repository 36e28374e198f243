// Each page server exports the four server functions and its resources,
// nothing else of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>

namespace {

const std::set<std::string> kExports = {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                                        "DllUnregisterServer", "TrevaloResources"};

std::set<std::string> Exported(const std::string& library) {
  std::set<std::string> exported;
  FILE* nm = popen(("nm -D --defined-only '" + library + "'").c_str(), "r");
  if (nm == nullptr) return exported;
  char line[4096];
  while (std::fgets(line, sizeof line, nm) != nullptr) {
    std::istringstream fields(line);
    std::string address, kind, name;
    if (!(fields >> address >> kind >> name)) continue;
    // Weak and unique symbols are the standard library's templates.
    if (kind == "W" || kind == "V" || kind == "u" || kind == "w" || kind == "v") continue;
    exported.insert(name);
  }
  EXPECT_EQ(pclose(nm), 0);
  return exported;
}

TEST(Symbols, OnlyTheServerFunctionsAndResources) {
  for (const char* library : {QUARNADMIN_FILE, QUARNGADMIN_FILE}) {
    SCOPED_TRACE(library);
    EXPECT_EQ(Exported(library), kExports);
  }
}

}  // namespace
