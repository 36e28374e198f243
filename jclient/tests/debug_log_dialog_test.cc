// jclientDebugLogDlg against a scripted engine and small agents: what the
// dialog shows, what Select All, Clear All, OK and Cancel switch, and the
// help its controls give.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "platform/module.h"
#include "platform/presenter.h"
#include "reply.h"
#include "trvcmn/config.h"
#include "trvcmn/log.h"
#include "trvidx/trvidx.h"
#include "trvjclient/trvjclient.h"

namespace {

using jclient_test::Take;
using platform::DialogDriver;
using platform::DialogSnapshot;

// Resource id of the debug-logging dialog: Show registers its script for this id with the scripted
// presenter before jclientDebugLogDlg runs, so the script acts on the dialog while it is open.
constexpr uint32_t kDialog = 142;
// Button ids. OK and Cancel close the dialog, while Select All and Clear All only change the ticks
// shown until one of those two is pressed.
constexpr int kOk = 1, kCancel = 2, kSelectAll = 3, kClearAll = 4;
// Ids of the client check box, the engine check box and the agent list. Control finds them in a
// snapshot, and an id the dialog lacks fails the test there.
constexpr int kClient = 1083, kEngine = 1085, kAgents = 1086;

// Agents as registered: three enabled, each its own library (so each has
// its own switch), named after its key; one disabled.
struct Agent {
  // Both the registry subkey and the Name value, and also part of the library's file name.
  const char* key;
  // Shown as the list line's data, so "apple" with type 5 reads "apple 5 ...".
  uint32_t type;
  // Zero keeps the agent out of the dialog's list.
  int enable;
};
// The order here differs from the order the dialog shows (apple, Banana, Cherry). The expected
// lines therefore prove the list is sorted by name regardless of case, and that "Disabled" is left
// out.
constexpr Agent kRegistered[] = {{"Cherry", 7, 1}, {"apple", 5, 1}, {"Disabled", 6, 0}, {"Banana", 9, 1}};

// Each agent gets its own copy of the one helper library, e.g. "<temp>/agent-apple.so", so that
// switching one agent's debug flag does not switch the others.
std::string LibraryOf(const Agent& agent) {
  return std::filesystem::temp_directory_path().string() + "/agent-" + agent.key + ".so";
}

// Linear search by id. When nothing matches, it records a non-fatal failure and returns a
// default-constructed static, so callers can still read fields from a valid reference.
const platform::ControlState& Control(const DialogSnapshot& shot, int id) {
  for (const platform::ControlState& c : shot.controls)
    if (c.id == id) return c;
  static const platform::ControlState kNone;
  ADD_FAILURE() << "no control " << id;
  return kNone;
}

// One line of the agent list as shown: "name type ticked".
std::vector<std::string> AgentLines(const DialogSnapshot& shot) {
  std::vector<std::string> lines;
  for (const platform::ListLine& l : Control(shot, kAgents).lines)
    lines.push_back(l.text + " " + std::to_string(l.data) + (l.checked ? " on" : " off"));
  return lines;
}

// Reads the whole log file as it stands now. The tests look for a query word in it to learn
// whether the client wrote its lines.
std::string LogText() {
  std::ifstream log(LogFilePath());
  std::stringstream text;
  text << log.rdbuf();
  return text.str();
}

class DebugLogDialog : public testing::Test {
 protected:
  // Runs once before the suite's tests. A failed ASSERT returns from this function, so
  // registration stops at the first agent that could not be written.
  static void SetUpTestSuite() {
    for (const Agent& a : kRegistered) {
      std::filesystem::copy_file(TREVALO_TEST_HELPERS "/test_agent_named.so", LibraryOf(a),
                                 std::filesystem::copy_options::overwrite_existing);
      std::string key = std::string(trvcmn::kAgentsKey) + "\\" + a.key;
      ASSERT_TRUE(SetRegValue(key.c_str(), "DLL", LibraryOf(a)));
      ASSERT_TRUE(SetRegValue(key.c_str(), "Type", a.type));
      ASSERT_TRUE(SetRegValue(key.c_str(), "Enable", a.enable));
      ASSERT_TRUE(SetRegValue(key.c_str(), "Name", std::string(a.key)));
    }
  }

  void SetUp() override {
    FakeEngineReset(FakeEngineScript{});
    // The presenter is installed before init and removed after deinit, so every dialog the client
    // shows goes to this test's presenter.
    platform::SetPresenter(presenter_);
    jclientInit();
  }
  void TearDown() override {
    jclientDeInit();
    platform::SetPresenter(nullptr);
  }

  // The switch of a loaded agent, asked of its library.
  static int AgentDebug(const char* key) {
    for (const Agent& a : kRegistered) {
      if (std::string(a.key) != key) continue;
      // Loads the library afresh for each query and frees it afterwards. The result is -1 for an
      // unknown key or a library without TestAgentDebug, so it cannot be mistaken for 0 or 1.
      platform::HMODULE module = platform::LoadLibrary(LibraryOf(a));
      auto debug = platform::GetProc<int (*)()>(module, "TestAgentDebug");
      int on = debug != nullptr ? debug() : -1;
      platform::FreeLibrary(module);
      return on;
    }
    return -1;
  }
  // Same order as the dialog's list, so index 1 is always Banana.
  std::vector<int> AgentSwitches() { return {AgentDebug("apple"), AgentDebug("Banana"), AgentDebug("Cherry")}; }

  // Shows the dialog, runs script on it and returns its snapshot as shown.
  DialogSnapshot Show(const std::function<void(DialogDriver&)>& script) {
    presenter_->OnDialog(kDialog, script);
    jclientDebugLogDlg();
    // The last snapshot recorded belongs to this call. If none was recorded, an empty snapshot is
    // returned, so Control reports the missing ids instead of the test reading past an empty
    // vector.
    std::vector<DialogSnapshot> shown = presenter_->dialogs();
    EXPECT_FALSE(shown.empty());
    return shown.empty() ? DialogSnapshot{} : shown.back();
  }

  std::shared_ptr<platform::ScriptedPresenter> presenter_ = std::make_shared<platform::ScriptedPresenter>();
};

TEST_F(DebugLogDialog, ShowsEachSwitchAndTheEnabledAgentsByName) {
  // Only the engine flag is on, so the dialog must show the engine ticked, the client not ticked
  // and every agent off. It is set back to 0 at the end so later tests start with it off.
  IdxSetDebug(1);
  DialogSnapshot shot = Show([](DialogDriver& d) { d.Press(kCancel); });
  EXPECT_EQ(shot.caption, "Debug Logging");
  EXPECT_FALSE(Control(shot, kClient).checked);
  EXPECT_TRUE(Control(shot, kEngine).checked);
  const std::vector<std::string> kLines = {"apple 5 off", "Banana 9 off", "Cherry 7 off"};
  EXPECT_EQ(AgentLines(shot), kLines);
  IdxSetDebug(0);
}

TEST_F(DebugLogDialog, SelectAllThenCancelChangesNothing) {
  DialogSnapshot selected;
  Show([&](DialogDriver& d) {
    d.Press(kSelectAll);
    // Taken while the dialog is still open, after Select All and before Cancel, so it shows every
    // control ticked.
    selected = d.Snapshot();
    d.Press(kCancel);
  });
  EXPECT_TRUE(Control(selected, kClient).checked);
  EXPECT_TRUE(Control(selected, kEngine).checked);
  EXPECT_EQ(AgentLines(selected), (std::vector<std::string>{"apple 5 on", "Banana 9 on", "Cherry 7 on"}));
  // After Cancel the engine flag, each agent's switch and the client's logging all stay off. The
  // query word "unlogged" therefore never reaches the log.
  EXPECT_EQ(IdxGetDebug(), 0);
  EXPECT_EQ(AgentSwitches(), (std::vector<int>{0, 0, 0}));
  Take(submitQuery("pg=q&q=unlogged", 10));
  EXPECT_EQ(LogText().find("unlogged"), std::string::npos);
}

TEST_F(DebugLogDialog, OkSwitchesTheClientTheEngineAndEachAgent) {
  Show([](DialogDriver& d) {
    d.SetChecked(kClient, true);
    d.SetChecked(kEngine, true);
    d.CheckLine(kAgents, 0, true);  // apple
    d.CheckLine(kAgents, 2, true);  // Cherry
    d.Press(kOk);
  });
  EXPECT_EQ(IdxGetDebug(), 1);
  // Only apple and Cherry were ticked. Banana, at index 1, stays 0.
  EXPECT_EQ(AgentSwitches(), (std::vector<int>{1, 0, 1}));
  // The client's own lines reach the log while its flag is on.
  Take(submitQuery("pg=q&q=logged", 10));
  // The expected line ends with the query's words after "ranking is:". The whole log is streamed
  // if the line is not found.
  EXPECT_NE(LogText().find("jquery, line 201,\tCQuery is:\r\n\tranking is:logged\n"), std::string::npos)
      << LogText();

  // Shown again, the dialog reads the switches back; Clear All and OK end them.
  DialogSnapshot shot = Show([](DialogDriver& d) {
    d.Press(kClearAll);
    d.Press(kOk);
  });
  // This snapshot is the state read back when the dialog was shown, before Clear All: client on,
  // apple and Cherry on, Banana off.
  EXPECT_TRUE(Control(shot, kClient).checked);
  EXPECT_EQ(AgentLines(shot), (std::vector<std::string>{"apple 5 on", "Banana 9 off", "Cherry 7 on"}));
  // After Clear All and OK, the engine flag and every agent switch are 0, and a new query leaves
  // no trace in the log.
  EXPECT_EQ(IdxGetDebug(), 0);
  EXPECT_EQ(AgentSwitches(), (std::vector<int>{0, 0, 0}));
  Take(submitQuery("pg=q&q=quiet", 10));
  EXPECT_EQ(LogText().find("quiet"), std::string::npos);
}

TEST_F(DebugLogDialog, ControlsExplainThemselvesFromTheToolkitsHelpFile) {
  // Queued answer for the menu that the right click on Select All opens. With the first entry
  // chosen, help holds one popup per control and no message box appears.
  presenter_->QueueMenuChoice(1);
  Show([](DialogDriver& d) {
    d.AskHelp(kClient);
    d.RightClick(kSelectAll);
    d.Press(kCancel);
  });
  std::vector<platform::HelpPopup> help = presenter_->help();
  ASSERT_EQ(help.size(), 2u);
  EXPECT_EQ(help[0].file, GetHelpFilePath());
  EXPECT_EQ(help[0].topic, 14201u);
  EXPECT_TRUE(help[0].text.starts_with("jclient\n\nWrites the search client's own diagnostic lines")) << help[0].text;
  EXPECT_EQ(help[1].topic, 14204u);
  EXPECT_TRUE(help[1].text.starts_with("Select All\n")) << help[1].text;
  EXPECT_TRUE(presenter_->boxes().empty());
}

TEST(DebugLogDialogOutsideInit, ShowsNothing) {
  auto presenter = std::make_shared<platform::ScriptedPresenter>();
  platform::SetPresenter(presenter);
  jclientDebugLogDlg();
  platform::SetPresenter(nullptr);
  // Without jclientInit the call returns before the presenter sees any dialog.
  EXPECT_TRUE(presenter->seen().empty());
}

}  // namespace
