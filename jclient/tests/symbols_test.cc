// trvjclient.so exports its C family and nothing else of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace {

const std::set<std::string> kFamily = {
    "jclientInit", "jclientDeInit", "submitQuery", "startSearch",  "getNextResult",
    "endSearch",   "getAgentNames", "jclientFree", "runApp",       "showIndexer",
    "jclientDebugLogDlg", "waitForOpenings"};

TEST(Symbols, OnlyTheFamilyIsExported) {
  const char* bin = std::getenv("TREVALO_TEST_BIN");
  ASSERT_NE(bin, nullptr);
  std::string command = std::string("nm -D --defined-only '") + bin + "/trvjclient.so'";
  FILE* nm = popen(command.c_str(), "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> exported;
  char line[4096];
  while (std::fgets(line, sizeof line, nm) != nullptr) {
    std::istringstream fields(line);
    std::string address, kind, name;
    if (!(fields >> address >> kind >> name)) continue;
    // Weak and unique symbols are the standard library's templates, which
    // every library that uses them carries; strong ones are our own.
    if (kind == "W" || kind == "V" || kind == "u" || kind == "w" || kind == "v") continue;
    exported.insert(name);
  }
  ASSERT_EQ(pclose(nm), 0);
  EXPECT_EQ(exported, kFamily);
}

}  // namespace
