// trvjclient.so exports its C family and nothing else of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "trvtest/exports.h"

namespace {

const std::set<std::string> kFamily = {
    "jclientInit", "jclientDeInit", "submitQuery", "startSearch",  "getNextResult",
    "endSearch",   "getAgentNames", "jclientFree", "runApp",       "showIndexer",
    "jclientDebugLogDlg", "waitForOpenings"};

TEST(Symbols, OnlyTheFamilyIsExported) {
  const char* bin = std::getenv("TREVALO_TEST_BIN");
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(trvtest::ExportedSymbols(std::string(bin) + "/trvjclient.so"), kFamily);
}

}  // namespace
