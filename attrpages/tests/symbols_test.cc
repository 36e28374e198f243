// Each page server exports the four server functions and its resources,
// nothing else of its own.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "trvtest/exports.h"

namespace {

const std::set<std::string> kExports = {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                                        "DllUnregisterServer", "TrevaloResources"};

TEST(Symbols, OnlyTheServerFunctionsAndResources) {
  for (const char* library : {QUARNADMIN_FILE, QUARNGADMIN_FILE}) {
    SCOPED_TRACE(library);
    EXPECT_EQ(trvtest::ExportedSymbols(library), kExports);
  }
}

}  // namespace
