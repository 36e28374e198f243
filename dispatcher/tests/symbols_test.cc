// ptvdll.so exports its three functions and nothing else of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace {

TEST(PtvdllSymbols, OnlyTheFamilyIsExported) {
  const char* bin = std::getenv("TREVALO_TEST_BIN");
  ASSERT_NE(bin, nullptr);
  std::string command = std::string("nm -D --defined-only '") + bin + "/ptvdll.so'";
  FILE* nm = popen(command.c_str(), "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> exported;
  char line[4096];
  while (std::fgets(line, sizeof line, nm) != nullptr) {
    std::istringstream fields(line);
    std::string address, kind, name;
    if (!(fields >> address >> kind >> name)) continue;
    // Weak and unique symbols are the standard library's templates.
    if (kind == "W" || kind == "V" || kind == "u" || kind == "w" || kind == "v") continue;
    exported.insert(name);
  }
  ASSERT_EQ(pclose(nm), 0);
  EXPECT_EQ(exported, (std::set<std::string>{"PutUp", "OpenConnection", "CloseConnection"}));
}

}  // namespace
