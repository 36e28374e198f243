/*
 * Exercises the registry-backed listings of agent and gateway keys under HKEY_CURRENT_USER, the
 * reading of agent and gateway records, and the listing and creation of an agent's root keys. The
 * SetUp method wipes both trees so each test sees only the keys it builds with MakeKey and
 * MakeAgent. Number reads stored counters such as "NextType" and "NextRoot" to check what the
 * calls under test consumed. The last test forks two processes to show that roots and types handed
 * out concurrently stay unique.
 */
#include "trvcmn/enum.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/registry.h"
#include "trvtest/sandbox.h"
#include "trvcmn/config.h"

namespace {

using platform::HKEY;
using trvcmn::kAgentsKey;
using trvcmn::kGatewaysKey;

// A std::string copy of the agents key, so that "+" can build subkey paths such as kAgents +
// "\\mail".
const std::string kAgents = kAgentsKey;

// A failed read-only open counts as absent; on success the handle is closed again so checks do not
// leak handles.
bool KeyExists(const std::string& key) {
  HKEY k = nullptr;
  if (platform::RegOpenKey(HKEY_CURRENT_USER, key, platform::KEY_READ, &k) != 0) return false;
  platform::RegCloseKey(k);
  return true;
}

// ASSERT_EQ inside a void helper returns only from the helper, so a failed create is reported but
// the calling test goes on.
void MakeKey(const std::string& key) {
  HKEY k = nullptr;
  ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, key, platform::KEY_ALL_ACCESS, &k, nullptr),
            0u);
  platform::RegCloseKey(k);
}

uint32_t Number(const std::string& key, const char* value) {
  // Starts at 0xFFFFFFFF, which is what the caller gets back if the read fails.
  uint32_t n = 0xFFFFFFFF;
  EXPECT_EQ(GetRegValue(key.c_str(), value, &n), 1) << key << " " << value;
  return n;
}

// An agent record with the values given; a negative number leaves it out.
void MakeAgent(const std::string& name, const char* dll, long type, long enable) {
  std::string key = kAgents + "\\" + name;
  MakeKey(key);
  if (dll != nullptr) {
    ASSERT_EQ(SetRegValue(key.c_str(), "DLL", std::string(dll)), 1);
  }
  if (type >= 0) {
    ASSERT_EQ(SetRegValue(key.c_str(), "Type", static_cast<uint32_t>(type)), 1);
  }
  if (enable >= 0) {
    ASSERT_EQ(SetRegValue(key.c_str(), "Enable", static_cast<int>(enable)), 1);
  }
}

class EnumTest : public ::testing::Test {
 protected:
  // Also called directly by AgentRecords once per row, so every row starts from empty trees.
  void SetUp() override {
    platform::RegDeleteTree(HKEY_CURRENT_USER, kAgentsKey);
    platform::RegDeleteTree(HKEY_CURRENT_USER, kGatewaysKey);
  }
};

TEST_F(EnumTest, ListsCreateTheirKeyWhenAbsent) {
  // Preset to 99 so the check proves EnumAgents writes 0 rather than leaving the count alone.
  uint32_t count = 99;
  EXPECT_TRUE(EnumAgents(&count).empty());
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(KeyExists(kAgentsKey));

  count = 99;
  EXPECT_TRUE(EnumGateways(&count).empty());
  EXPECT_EQ(count, 0u);
  EXPECT_TRUE(KeyExists(kGatewaysKey));
}

TEST_F(EnumTest, ListsFullPathsInNameOrder) {
  // Created as mail, Docs, cache but expected as cache, Docs, mail. That is case-insensitive order
  // (c < D < m); plain ASCII order would put "Docs" first. The gateway key made next must not show
  // up among the agents.
  for (const char* name : {"mail", "Docs", "cache"}) MakeAgent(name, "x.so", -1, -1);
  MakeKey(std::string(kGatewaysKey) + "\\web");
  uint32_t count = 0;
  EXPECT_EQ(EnumAgents(&count),
            (std::vector<std::string>{kAgents + "\\cache", kAgents + "\\Docs", kAgents + "\\mail"}));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(EnumGateways(&count), (std::vector<std::string>{std::string(kGatewaysKey) + "\\web"}));
  EXPECT_EQ(count, 1u);
}

// A 254-character name is still listed. The 255-character one stops the listing, so "d" is left
// out even though its name is short, and the count is 2.
TEST_F(EnumTest, NameTooLongEndsTheList) {
  MakeAgent("a", "x.so", -1, -1);
  MakeAgent("b" + std::string(253, 'x'), "x.so", -1, -1);  // 254 characters: listed
  MakeAgent("c" + std::string(254, 'x'), "x.so", -1, -1);  // 255: the list ends here
  MakeAgent("d", "x.so", -1, -1);
  uint32_t count = 0;
  std::vector<std::string> agents = EnumAgents(&count);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(agents[0], kAgents + "\\a");
  EXPECT_EQ(agents[1], kAgents + "\\b" + std::string(253, 'x'));
}

TEST_F(EnumTest, AgentRecords) {
  struct Case {
    const char* name;
    const char* dll;  // null: absent
    long type;        // negative: absent
    long enable;      // negative: absent
    // GetAgentData's return: 1 only when the DLL, a Type (stored or newly assigned) and Enable are
    // all present.
    int result;
    uint32_t type_out;  // 77 when not set
    const char* library_out;
    int enable_out;     // -5 when not set
  };
  // "NextType" starts at 40 for each row.
  constexpr Case kCases[] = {
      {"complete", "docs.so", 3, 1, 1, 3, "docs.so", 1},
      {"disabled", "docs.so", 3, 0, 1, 3, "docs.so", 0},
      {"no dll", nullptr, 3, 1, 0, 77, "old", -5},
      {"no type", "docs.so", -1, 1, 1, 40, "docs.so", 1},
      // The type is handed out and kept even though the record is incomplete.
      {"no type, no enable", "docs.so", -1, -1, 0, 40, "docs.so", -5},
      {"no enable", "docs.so", 3, -1, 0, 3, "docs.so", -5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Every row gets a fresh "NextType" of 40 on the agents key itself.
    ASSERT_EQ(SetRegValue(kAgentsKey, "NextType", 40u), 1);
    MakeAgent(c.name, c.dll, c.type, c.enable);
    std::string key = kAgents + "\\" + c.name;
    // Outputs are preset to 77, "old" and -5 so each row shows which outputs GetAgentData leaves
    // untouched. In the "no dll" row all three are untouched, including the library.
    uint32_t type = 77;
    std::string library = "old";
    int enable = -5;
    EXPECT_EQ(GetAgentData(key, &type, library, &enable), c.result);
    EXPECT_EQ(type, c.type_out);
    EXPECT_EQ(library, c.library_out);
    EXPECT_EQ(enable, c.enable_out);
    // A type is handed out only when the DLL is present and "Type" is missing. The "no dll" row
    // therefore assigns nothing. Both "no type" rows move NextType from 40 to 41 and store 40 as
    // the record's Type.
    bool assigned = c.dll != nullptr && c.type < 0;
    EXPECT_EQ(Number(kAgents, "NextType"), assigned ? 41u : 40u);
    if (assigned) {
      EXPECT_EQ(Number(key, "Type"), 40u);
    }
  }
}

TEST_F(EnumTest, TypesAreHandedOutOnceInOrder) {
  // Traced: "first" takes 5 and "second" takes 6, leaving NextType at 7. Reading "first" again
  // returns its stored 5 without consuming another number.
  ASSERT_EQ(SetRegValue(kAgentsKey, "NextType", 5u), 1);
  MakeAgent("first", "a.so", -1, 1);
  MakeAgent("second", "b.so", -1, 1);
  uint32_t type = 0;
  std::string library;
  int enable = 0;
  ASSERT_EQ(GetAgentData(kAgents + "\\first", &type, library, &enable), 1);
  EXPECT_EQ(type, 5u);
  ASSERT_EQ(GetAgentData(kAgents + "\\second", &type, library, &enable), 1);
  EXPECT_EQ(type, 6u);
  // Read again: same type, "NextType" left alone.
  ASSERT_EQ(GetAgentData(kAgents + "\\first", &type, library, &enable), 1);
  EXPECT_EQ(type, 5u);
  EXPECT_EQ(Number(kAgents, "NextType"), 7u);
}

// With no "NextType" to draw from, the call returns 0 and leaves type at 77. The library is still
// filled in ("a.so"), and no Type value is written to the record.
TEST_F(EnumTest, AgentWithoutTypeAndNoNextTypeIsUnreadable) {
  MakeAgent("orphan", "a.so", -1, 1);
  uint32_t type = 77;
  std::string library;
  int enable = 0;
  EXPECT_EQ(GetAgentData(kAgents + "\\orphan", &type, library, &enable), 0);
  EXPECT_EQ(type, 77u);
  EXPECT_EQ(library, "a.so");
  uint32_t stored = 0;
  EXPECT_EQ(GetRegValue((kAgents + "\\orphan").c_str(), "Type", &stored), 0);
}

TEST_F(EnumTest, GatewayRecords) {
  struct Case {
    const char* name;
    const char* dll;
    long type;
    const char* display;
    int result;
    uint32_t type_out;
    const char* library_out;
    const char* name_out;
  };
  // The rows show the fields are read in the order DLL, Type, Name, stopping at the first missing
  // one. "no dll" leaves all three outputs "old"/77 even though a Type exists. "no type" fills
  // only the library. "no name" fills library and type. Unlike agents, no type is handed out.
  constexpr Case kCases[] = {
      {"complete", "gw.so", 9, "Web", 1, 9, "gw.so", "Web"},
      {"no name", "gw.so", 9, nullptr, 0, 9, "gw.so", "old"},
      {"no type", "gw.so", -1, "Web", 0, 77, "gw.so", "old"},
      {"no dll", nullptr, 9, "Web", 0, 77, "old", "old"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each row uses its own key name, so rows do not disturb one another even without a SetUp
    // between them.
    std::string key = std::string(kGatewaysKey) + "\\" + c.name;
    MakeKey(key);
    if (c.dll != nullptr) SetRegValue(key.c_str(), "DLL", std::string(c.dll));
    if (c.type >= 0) SetRegValue(key.c_str(), "Type", static_cast<uint32_t>(c.type));
    if (c.display != nullptr) SetRegValue(key.c_str(), "Name", std::string(c.display));
    uint32_t type = 77;
    std::string library = "old", name = "old";
    EXPECT_EQ(GetGatewayData(key, &type, library, name), c.result);
    EXPECT_EQ(type, c.type_out);
    EXPECT_EQ(library, c.library_out);
    EXPECT_EQ(name, c.name_out);
  }
}

TEST_F(EnumTest, RootsOfTheFirstAgentWithTheType) {
  MakeAgent("b-second", "x.so", 4, 1);
  // Two agents have type 4. Roots come from "a-first", the earlier by name even though it was
  // created second, and "b-second"'s root 0 is not listed.
  MakeAgent("a-first", "x.so", 4, 1);
  MakeAgent("c-other", "x.so", 8, 1);
  MakeAgent("0-no-type", "x.so", -1, 1);
  for (const char* root : {"1", "0", "10"}) MakeKey(kAgents + "\\a-first\\Roots\\" + root);
  MakeKey(kAgents + "\\b-second\\Roots\\0");
  const std::string roots = kAgents + "\\a-first\\Roots\\";
  EXPECT_EQ(EnumRoots(4), (std::vector<std::string>{roots + "0", roots + "1", roots + "10"}));

  // An agent without "Roots" gets the key and an empty list.
  EXPECT_TRUE(EnumRoots(8).empty());
  // Listing roots of an agent that has none creates its "Roots" key.
  EXPECT_TRUE(KeyExists(kAgents + "\\c-other\\Roots"));

  // No agent of that type: an empty list and no key anywhere.
  EXPECT_TRUE(EnumRoots(5).empty());
  uint32_t count = 0;
  EXPECT_EQ(EnumAgents(&count).size(), 4u);
  // The type-5 lookup added no agent, and the untyped agent got no "Roots" key.
  EXPECT_FALSE(KeyExists(kAgents + "\\0-no-type\\Roots"));
}

TEST_F(EnumTest, CreateNextRootKey) {
  const std::string agent = kAgents + "\\docs";
  MakeAgent("docs", "x.so", 1, 1);
  // Traced: NextRoot 3 yields Roots\3 with its "Path" written, and NextRoot becomes 4.
  ASSERT_EQ(SetRegValue(agent.c_str(), "NextRoot", 3u), 1);
  std::string root_key = "old";
  ASSERT_EQ(CreateNextRootKey(agent.c_str(), "/home/me/Documents", root_key), 1);
  EXPECT_EQ(root_key, agent + "\\Roots\\3");
  std::string path;
  EXPECT_EQ(GetRegValue(root_key.c_str(), "Path", path), 1);
  EXPECT_EQ(path, "/home/me/Documents");
  EXPECT_EQ(Number(agent, "NextRoot"), 4u);
  EXPECT_EQ(EnumRoots(1), (std::vector<std::string>{agent + "\\Roots\\3"}));
}

TEST_F(EnumTest, CreateNextRootKeyWithoutNextRootNeverOverwritesARoot) {
  const std::string agent = kAgents + "\\docs";
  MakeAgent("docs", "x.so", 1, 1);
  std::string root_key;
  // With no "NextRoot", numbering starts at 0 and NextRoot is then stored as 1.
  ASSERT_EQ(CreateNextRootKey(agent.c_str(), "/first", root_key), 1);
  EXPECT_EQ(root_key, agent + "\\Roots\\0");
  EXPECT_EQ(Number(agent, "NextRoot"), 1u);

  // "NextRoot" lost while roots 0 and 1 exist: the next free number is used.
  MakeKey(agent + "\\Roots\\1");
  HKEY k = nullptr;
  ASSERT_EQ(platform::RegOpenKey(HKEY_CURRENT_USER, agent, platform::KEY_ALL_ACCESS, &k), 0u);
  platform::RegDeleteValue(k, "NextRoot");
  platform::RegCloseKey(k);
  // Roots 0 and 1 exist and NextRoot is gone, so the call picks 2 and leaves root 0's Path intact.
  // NextRoot is then set to 3.
  ASSERT_EQ(CreateNextRootKey(agent.c_str(), "/second", root_key), 1);
  EXPECT_EQ(root_key, agent + "\\Roots\\2");
  std::string path;
  ASSERT_EQ(GetRegValue((agent + "\\Roots\\0").c_str(), "Path", path), 1);
  EXPECT_EQ(path, "/first");
  EXPECT_EQ(Number(agent, "NextRoot"), 3u);
}

TEST_F(EnumTest, CreateNextRootKeyFailureWritesNothing) {
  const std::string agent = kAgents + "\\docs";
  MakeAgent("docs", "x.so", 1, 1);
  ASSERT_EQ(SetRegValue(agent.c_str(), "NextRoot", 2u), 1);
  MakeKey(agent + "\\Roots");
  // Changes the permissions of "Roots" so that creating a subkey under it fails.
  ASSERT_EQ(platform::RegSetKeyPermissions(HKEY_CURRENT_USER, agent + "\\Roots", true, false), 0u);
  std::string root_key;
  EXPECT_EQ(CreateNextRootKey(agent.c_str(), "/x", root_key), 0);
  // On failure root_key still names the attempted key, NextRoot stays at 2 and no key is left
  // behind.
  EXPECT_EQ(root_key, agent + "\\Roots\\2");  // the key that was tried
  EXPECT_EQ(Number(agent, "NextRoot"), 2u);
  EXPECT_FALSE(KeyExists(root_key));
  // Sets both flags back to true after the check.
  platform::RegSetKeyPermissions(HKEY_CURRENT_USER, agent + "\\Roots", true, true);
}

// Two processes adding roots and handing out types at the same moment, as
// two "trevalo add" may: no root and no type is handed out twice, none is
// overwritten.
TEST_F(EnumTest, ProcessesRacingNeverShareARootOrAType) {
  constexpr int kRoots = 150;
  constexpr int kAgentsToType = 40;
  const std::string agent = kAgents + "\\docs";
  MakeAgent("docs", "x.so", 1, 1);
  ASSERT_EQ(SetRegValue(agent.c_str(), "NextRoot", 0u), 1);
  ASSERT_EQ(SetRegValue(kAgentsKey, "NextType", 100u), 1);
  std::vector<std::string> untyped;
  for (int i = 0; i < kAgentsToType; ++i) {
    untyped.push_back(kAgents + "\\new" + std::to_string(i));
    MakeAgent("new" + std::to_string(i), "y.so", -1, 1);
  }

  int go[2];
  // Each child blocks on read of the pipe. read returns 0 (end of file) only once every write end
  // is closed, and the parent closes its ends after both forks, so both children start at once. A
  // byte actually read means exit code 3.
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int tag = 0; tag < 2; ++tag) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      char byte;
      if (read(go[0], &byte, 1) != 0) _exit(3);  // both start when the pipe closes
      int failures = 0;
      for (int i = 0; i < kRoots; ++i) {
        std::string root;
        const std::string path = "/p" + std::to_string(tag) + "/" + std::to_string(i);
        // Every failed call adds one to failures, which becomes the child's exit status.
        failures += CreateNextRootKey(agent.c_str(), path, root) != 1;
        // The two go through the untyped agents in opposite orders.
        if (i < kAgentsToType) {
          uint32_t type = 0;
          std::string library;
          int enable = 0;
          // Tag 0 walks new0 upward and tag 1 walks new39 downward, so the two meet in the middle
          // and contend on the same records.
          const std::string& key = untyped[tag == 0 ? i : kAgentsToType - 1 - i];
          failures += GetAgentData(key, &type, library, &enable) != 1;
        }
      }
      // _exit skips the forked copy's atexit handlers and gtest teardown; only the parent reports
      // results.
      _exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(go[0]);
  close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  std::set<std::string> paths;
  for (const std::string& root : EnumRoots(1)) {
    std::string path;
    EXPECT_EQ(GetRegValue(root.c_str(), "Path", path), 1) << root;
    paths.insert(path);
  }
  // Each path is unique to its tag and index, so 300 distinct paths mean no root key's Path was
  // overwritten by the other process.
  EXPECT_EQ(paths.size(), 2u * kRoots) << "roots overwritten";
  EXPECT_EQ(Number(agent, "NextRoot"), 2u * kRoots);
  std::set<uint32_t> types;
  for (const std::string& key : untyped) types.insert(Number(key, "Type"));
  EXPECT_EQ(types.size(), static_cast<size_t>(kAgentsToType)) << "a type handed out twice";
  // 100 + 40 = 140: each of the 40 agents consumed exactly one type, although both processes read
  // every one of them.
  EXPECT_EQ(Number(kAgents, "NextType"), 100u + kAgentsToType);
}

}  // namespace
