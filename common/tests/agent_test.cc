// The agent table over a temporary configuration store and the small test
// agents of tests/plugins.
#include "trvcmn/agent.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "platform/module.h"
#include "platform/presenter.h"
#include "platform/registry.h"
#include "trvcmn/config.h"
#include "trvcmn/process_lookup.h"
#include "trvtest/sandbox.h"

namespace {

// Path of a test plugin inside the directory given by TREVALO_TEST_HELPERS.
std::string Plugin(const char* name) { return std::string(TREVALO_TEST_HELPERS "/") + name + ".so"; }

std::string AgentKey(const std::string& name) { return std::string(trvcmn::kAgentsKey) + "\\" + name; }

// The return code is ignored, so an unknown code yields an empty text.
std::string SystemText(uint32_t code) {
  std::string text;
  GetSystemErrorString(static_cast<int>(code), &text);
  return text;
}

class AgentTest : public ::testing::Test {
 protected:
  // A fresh scripted presenter records every message box shown during the test. TearDown
  // uninstalls it.
  void SetUp() override {
    presenter_ = std::make_shared<platform::ScriptedPresenter>();
    platform::SetPresenter(presenter_);
  }
  void TearDown() override {
    platform::SetPresenter(nullptr);
  }

  // Registers an agent; enable < 0 leaves "Enable" out, type 0 leaves
  // "Type" out.
  void AddAgent(const std::string& name, const std::string& library, uint32_t type, int enable,
                const std::string& display_name = {}) {
    const std::string key = AgentKey(name);
    ASSERT_EQ(SetRegValue(key.c_str(), "DLL", library), 1);
    if (type != 0) {
      ASSERT_EQ(SetRegValue(key.c_str(), "Type", type), 1);
    }
    if (enable >= 0) {
      ASSERT_EQ(SetRegValue(key.c_str(), "Enable", enable), 1);
    }
    if (!display_name.empty()) {
      ASSERT_EQ(SetRegValue(key.c_str(), "Name", display_name), 1);
    }
    // Every agent gets one root at Roots\0 that points to /data/<name>.
    ASSERT_EQ(SetRegValue((key + "\\Roots\\0").c_str(), "Path", std::string("/data/") + name), 1);
  }

  uint32_t EnableValue(const std::string& name) {
    // 99 marks a value that was never read.
    uint32_t value = 99;
    EXPECT_EQ(GetRegValue(AgentKey(name).c_str(), "Enable", &value), 1);
    return value;
  }

  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : presenter_->boxes()) texts.push_back(box.text);
    return texts;
  }

  trvtest::Sandbox sandbox_;
  std::shared_ptr<platform::ScriptedPresenter> presenter_;
};

TEST_F(AgentTest, LoadBuildsEntriesAndReportsEachFailure) {
  AddAgent("A1 good", Plugin("test_agent_ok"), 31, 1, "Registered Name");
  AddAgent("A2 off", Plugin("test_agent_ok"), 5, 0, "Off Agent");
  AddAgent("A3 two", Plugin("test_agent_ok"), 6, 2);
  AddAgent("A4 noinit", Plugin("test_agent_noinit"), 7, 1, "No Init");
  AddAgent("A5 initfail", Plugin("test_agent_initfail"), 8, 1, "Init Fails");
  AddAgent("A6 missing", sandbox_.Path("no_such_agent.so"), 9, 1, "Missing");
  AddAgent("A7 unreadable", Plugin("test_agent_ok"), 10, -1, "No Enable");

  // A second reference keeps the library loaded after CAgent frees its own. TestAgentState can
  // then still be read after the destructor.
  platform::HMODULE keep = platform::LoadLibrary(Plugin("test_agent_ok"));
  ASSERT_NE(keep, nullptr);
  auto state = platform::GetProc<void (*)(int*, int*, const char**, const char**)>(
      keep, "TestAgentState");
  int inits = 0, deinits = 0;
  const char* key = nullptr;
  const char* language = nullptr;
  {
    CAgent agents;
    EXPECT_EQ(agents.GetCountTotal(), 0u);
    // Synthetic types start at 10000, before any load.
    EXPECT_EQ(agents.nextSyntheticType, 10000u);
    EXPECT_EQ(agents.loaded, 0);
    agents.Load();
    EXPECT_EQ(agents.loaded, 1);
    ASSERT_EQ(agents.GetCountTotal(), 7u);

    struct Expect {
      uint32_t type;
      int enabled;
      bool loaded;
      const char* name;
      const char* source_id;
    };
    // A loaded agent takes the name it reports for itself, so A1's registered name is replaced. An
    // entry that is not loaded keeps its registered Name. Failed loads and the unreadable A7 get
    // synthetic types 10000 to 10003 in order, yet sourceId still comes from the registered type,
    // and A7, whose settings could not be read, has none. A disabled agent such as A2 keeps its
    // own type.
    constexpr Expect kExpected[] = {
        {31, 1, true, "Test Agent", "xx1f"},    {5, 0, false, "Off Agent", "xx5"},
        {6, 2, true, "Test Agent", "xx6"},      {10000, 0, false, "No Init", "xx7"},
        {10001, 0, false, "Init Fails", "xx8"}, {10002, 0, false, "Missing", "xx9"},
        {10003, 0, false, "No Enable", ""},
    };
    for (size_t i = 0; i < std::size(kExpected); ++i) {
      SCOPED_TRACE(i);
      const AGENT_ENTRY& e = agents.entries[i];
      EXPECT_EQ(e.type, kExpected[i].type);
      EXPECT_EQ(e.enabled, kExpected[i].enabled);
      EXPECT_EQ(e.module != nullptr, kExpected[i].loaded);
      EXPECT_EQ(e.vectors != nullptr, kExpected[i].loaded);
      EXPECT_EQ(e.name, kExpected[i].name);
      EXPECT_EQ(e.sourceId, kExpected[i].source_id);
    }
    EXPECT_EQ(agents.entries[0].key, AgentKey("A1 good"));
    EXPECT_EQ(agents.entries[0].root, AgentKey("A1 good") + "\\Roots\\0");
    EXPECT_EQ(agents.entries[0].library, Plugin("test_agent_ok"));
    // Four synthetic types were handed out, so the next one is 10004.
    EXPECT_EQ(agents.nextSyntheticType, 10004u);

    EXPECT_EQ(agents.GetCountEnabled(), 1u);
    // The sentinel 77 shows that failed lookups leave index untouched.
    unsigned long index = 77;
    EXPECT_EQ(agents.GetIndexEnabled(31, &index), 1);
    EXPECT_EQ(index, 0u);
    index = 77;
    EXPECT_EQ(agents.GetIndexEnabled(5, &index), 0);
    EXPECT_EQ(agents.GetIndexEnabled(6, &index), 0);  // enabled 2 is not "enabled"
    EXPECT_EQ(agents.GetIndexEnabled(7, &index), 0);  // failed: unreachable by its type
    EXPECT_EQ(index, 77u);
    EXPECT_EQ(agents.GetIndexTotal(5, &index), 1);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(agents.GetIndexTotal(6, &index), 1);
    EXPECT_EQ(index, 2u);
    // A failed entry is still found by its synthetic type: 10001 is the fifth entry, index 4.
    EXPECT_EQ(agents.GetIndexTotal(10001, &index), 1);
    EXPECT_EQ(index, 4u);

    // One box per failure, in table order. The disabled A2 shows none, and A7 reports its settings
    // and not a load.
    const std::vector<std::string> expected_boxes = {
        "Could not load agent " + AgentKey("A4 noinit") + ".\n" + SystemText(127),
        "Could not load agent " + AgentKey("A5 initfail") +
            ".\nThe agent could not initialize itself.",
        "Could not load agent " + AgentKey("A6 missing") + ".\n" + SystemText(126),
        "Could not read registry settings for agent " + AgentKey("A7 unreadable") + ".",
    };
    EXPECT_EQ(BoxTexts(), expected_boxes);
    for (const auto& box : presenter_->boxes()) EXPECT_EQ(box.flags & 0x0F, 0u);  // OK only

    // The agent got its key and the language; its operations work.
    state(&inits, &deinits, &key, &language);
    EXPECT_EQ(inits, 2);  // A1 and A3 share the library
    EXPECT_EQ(deinits, 0);
    // A3 is initialized after A1, so the library last saw A3's key.
    EXPECT_EQ(std::string(key), AgentKey("A3 two"));
    EXPECT_EQ(std::string(language), GetLanguage());

    AGENT_VECTORS* v = agents.entries[0].vectors;
    char* small[1];
    unsigned long needed = 0, count = 0;
    // A buffer of one pointer is refused with 122 but still reports needed. A retry with needed
    // bytes returns both names.
    EXPECT_EQ(v->GetFieldNames(small, sizeof small, &needed, &count), 122);
    std::vector<char*> buffer(needed / sizeof(char*) + 1);
    ASSERT_EQ(v->GetFieldNames(buffer.data(), needed, &needed, &count), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(buffer[0], "alpha");
    EXPECT_STREQ(buffer[1], "beta");
  }
  // The destructor de-initialised both loaded entries.
  state(&inits, &deinits, &key, &language);
  EXPECT_EQ(deinits, 2);
  platform::FreeLibrary(keep);
}

TEST_F(AgentTest, DestructorReportsFailedDeInitAndStillFrees) {
  AddAgent("bad deinit", Plugin("test_agent_deinitfail"), 3, 1);
  {
    CAgent agents;
    agents.Load();
    ASSERT_EQ(agents.GetCountEnabled(), 1u);
    EXPECT_EQ(agents.entries[0].name, "Test Agent");
    // The last error is cleared before the destructor runs, so the box text has no leftover code
    // from earlier calls.
    platform::SetLastError(0);
  }
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0].rfind("Could not unload the agent Test Agent.\nThe agent could not "
                                "de-initialize itself.\n", 0),
            0u)
      << BoxTexts()[0];
  // Freed: a new load starts the library afresh.
  platform::HMODULE again = platform::LoadLibrary(Plugin("test_agent_deinitfail"));
  ASSERT_NE(again, nullptr);
  auto state = platform::GetProc<void (*)(int*, int*, const char**, const char**)>(
      again, "TestAgentState");
  int inits = -1, deinits = -1;
  const char* key = nullptr;
  const char* language = nullptr;
  state(&inits, &deinits, &key, &language);
  EXPECT_EQ(deinits, 0);
  platform::FreeLibrary(again);
}

TEST_F(AgentTest, SetEnableLoadsUnloadsAndPersists) {
  AddAgent("off", Plugin("test_agent_ok"), 5, 0, "Off Agent");
  AddAgent("zz noinit", Plugin("test_agent_noinit"), 7, 1, "No Init");
  CAgent agents;
  agents.Load();
  // A new presenter so that the box from Load's failed noinit agent is not counted below.
  presenter_ = std::make_shared<platform::ScriptedPresenter>();
  platform::SetPresenter(presenter_);

  // The state it has already: nothing is done and nothing written.
  ASSERT_EQ(SetRegValue(AgentKey("off").c_str(), "Enable", uint32_t{42}), 1);
  agents.SetEnable(5, 0);
  EXPECT_EQ(EnableValue("off"), 42u);
  // A type no entry has: nothing.
  agents.SetEnable(4711, 1);

  // Enabling loads the library, takes the agent's own name and stores 1.
  agents.SetEnable(5, 1);
  EXPECT_EQ(agents.entries[0].enabled, 1);
  EXPECT_NE(agents.entries[0].vectors, nullptr);
  EXPECT_EQ(agents.entries[0].name, "Test Agent");
  EXPECT_EQ(EnableValue("off"), 1u);
  EXPECT_EQ(agents.GetCountEnabled(), 1u);

  // Disabling unloads the module and stores 0.
  agents.SetEnable(5, 0);
  EXPECT_EQ(agents.entries[0].enabled, 0);
  EXPECT_EQ(agents.entries[0].module, nullptr);
  EXPECT_EQ(EnableValue("off"), 0u);

  // A failed load writes nothing and leaves the entry disabled.
  agents.SetEnable(10000, 1);
  EXPECT_EQ(agents.entries[1].enabled, 0);
  EXPECT_EQ(EnableValue("zz noinit"), 1u);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0].rfind("Could not load agent " + AgentKey("zz noinit"), 0), 0u);
}

TEST_F(AgentTest, LoadOneType) {
  AddAgent("a", Plugin("test_agent_ok"), 31, 1, "A");
  AddAgent("b", Plugin("test_agent_ok"), 32, 0, "B");
  AddAgent("c", Plugin("test_agent_initfail"), 33, 1, "C");
  struct Case {
    unsigned long type;
    int result;
    int enabled;
    const char* name;
    size_t boxes;
  };
  // Load(type) keeps only the matching entry. A disabled type returns 0 with no box. A failing
  // init returns 0 with one box and keeps its registered type. An unknown type leaves one entry of
  // type 0. The name stays empty unless the agent loaded.
  constexpr Case kCases[] = {
      {31, 1, 1, "Test Agent", 0},
      {32, 0, 0, "", 0},
      {33, 0, 0, "", 1},
      {99, 0, 0, "", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    // A new presenter for each case, so box counts belong to that case alone.
    presenter_ = std::make_shared<platform::ScriptedPresenter>();
    platform::SetPresenter(presenter_);
    CAgent agents;
    EXPECT_EQ(agents.Load(c.type), c.result);
    ASSERT_EQ(agents.GetCountTotal(), 1u);
    const AGENT_ENTRY& e = agents.entries[0];
    EXPECT_EQ(e.type, c.type == 99 ? 0u : c.type);
    EXPECT_EQ(e.enabled, c.enabled);
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.vectors != nullptr, c.result == 1);
    EXPECT_EQ(BoxTexts().size(), c.boxes);
  }
}

TEST_F(AgentTest, LoadOneTypeRaisesAfterTellingTheUser) {
  AddAgent("a broken", Plugin("test_agent_ok"), 31, -1);
  AddAgent("b fine", Plugin("test_agent_ok"), 32, 1);
  CAgent agents;
  // Settings that cannot be read for an earlier agent raise CUserException after one box, even
  // though type 32 itself is fine. The table then holds one entry of type 0 with no vectors.
  EXPECT_THROW(agents.Load(32), CUserException);
  ASSERT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(BoxTexts()[0],
            "Could not read registry settings for agent " + AgentKey("a broken") + ".");
  ASSERT_EQ(agents.GetCountTotal(), 1u);
  EXPECT_EQ(agents.entries[0].type, 0u);
  EXPECT_EQ(agents.entries[0].vectors, nullptr);
}

TEST_F(AgentTest, ReadsAnObjectThroughTheAgent) {
  AddAgent("reader", Plugin("test_agent_ok"), 2, 1);
  CAgent agents;
  agents.Load();
  unsigned long index = 0;
  ASSERT_EQ(agents.GetIndexEnabled(2, &index), 1);
  const char content[] = "hello object";
  OBJECT_HANDLE* handle = AllocObjectHandle(sizeof content - 1);
  std::memcpy(handle->data, content, sizeof content - 1);
  // The connection is opened through the agent's read vectors on a handle that carries the
  // object's bytes.
  OBJECT_CONNECTION* c = rIoConnect(handle, &agents.entries[index].vectors->read);
  ASSERT_NE(c, OBJCONN_FAILED);
  std::string read;
  unsigned char buffer[5];
  unsigned long got = 0;
  // Reading in five-byte chunks, 5, 5 and 2 for the twelve bytes, until the first nonzero return,
  // which the test takes as the end.
  while (rIoReadObject(reinterpret_cast<uintptr_t>(c), buffer, sizeof buffer, &got) == 0)
    read.append(reinterpret_cast<char*>(buffer), got);
  EXPECT_EQ(read, content);
  EXPECT_EQ(rIoCloseObject(reinterpret_cast<uintptr_t>(c)), 0);
  // The agent refuses an empty handle with the cookie all ones.
  OBJECT_HANDLE* empty = AllocObjectHandle(0);
  EXPECT_EQ(rIoConnect(empty, &agents.entries[index].vectors->read), OBJCONN_FAILED);
  FreeObjectHandle(empty);
  FreeObjectHandle(handle);
}

}  // namespace
