// trvcmn's start-up with a language code: the language library's messages,
// its missing entry points, and a missing library. trvcmn starts when it is
// loaded, so each case runs a fresh host program (trvcmn_agent_probe) over
// a configuration prepared here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/process.h"
#include "trvcmn/config.h"
#include "trvtest/sandbox.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(LanguageTest, LanguageLibraryDecidesMessagesAndVectors) {
  struct Case {
    const char* language;
    const char* debug;
    const char* first_words;  // of the message box text
    const char* log_has;      // null: no log file at all
  };
  constexpr Case kCases[] = {
      {"DE", "", "Agent ", nullptr},
      {"DE", "debug", "Agent ", "AGNTLOAD"},
      {"EN", "", "Could not load agent ", nullptr},
      {"", "", "Could not load agent ", nullptr},
      {"ZZ", "", "Could not load agent ", nullptr},  // no such library: silent
      {"XN", "", "TEST LANGUAGE: agent ", "PTV_CMN, line 140,\tERROR: Unable to find initial "
                                          "entry point in PTV_CMNXN. Defaulting to CP1252.\n"},
      {"XR", "", "TEST LANGUAGE: agent ", "PTV_CMN, line 128,\tERROR: Unable to get all entry "
                                          "points in PTV_CMNXR. Defaulting to CP1252.\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.debug);
    trvtest::Sandbox sandbox;
    const fs::path base = sandbox.dir();
    fs::create_directories(base / "logs");
    ASSERT_EQ(SetRegValue(trvcmn::kConfigRoot, "Language", std::string(c.language)), 1);
    ASSERT_EQ(SetRegValue(trvcmn::kConfigRoot, "LoggingDirectory", (base / "logs").string() + "/"),
              1);
    const std::string key = std::string(trvcmn::kAgentsKey) + "\\Gone";
    ASSERT_EQ(SetRegValue(key.c_str(), "DLL", (base / "gone.so").string()), 1);
    ASSERT_EQ(SetRegValue(key.c_str(), "Type", uint32_t{4}), 1);
    ASSERT_EQ(SetRegValue(key.c_str(), "Enable", uint32_t{1}), 1);

    std::vector<std::string> argv = {TREVALO_TEST_HELPERS "/trvcmn_agent_probe"};
    if (*c.debug) argv.push_back(c.debug);
    auto run = platform::RunProgram(argv);
    ASSERT_TRUE(run.ok()) << run.status().message();
    EXPECT_EQ(run->exit_code, 0);
    EXPECT_EQ(run->output.rfind(c.first_words, 0), 0u)
        << run->output;
    EXPECT_NE(run->output.find(key), std::string::npos) << run->output;

    const fs::path log = base / "logs" / "TRVCMN_AGENT_PROBE.LOG";
    if (c.log_has) {
      EXPECT_NE(ReadFile(log).find(c.log_has), std::string::npos) << ReadFile(log);
    } else {
      EXPECT_FALSE(fs::exists(log)) << ReadFile(log);
    }
  }
}

}  // namespace
