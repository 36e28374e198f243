// ptvdll.so exports its three functions and nothing else of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "trvtest/exports.h"

namespace {

TEST(PtvdllSymbols, OnlyTheFamilyIsExported) {
  const char* bin = std::getenv("TREVALO_TEST_BIN");
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(trvtest::ExportedSymbols(std::string(bin) + "/ptvdll.so"),
            (std::set<std::string>{"PutUp", "OpenConnection", "CloseConnection"}));
}

}  // namespace
