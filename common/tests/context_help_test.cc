// The context-help bases: a dialog's and a page's control help comes from
// the toolkit's help file, never from the host program's own.
#include "trvcmn/context_help.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/dialog.h"
#include "platform/help.h"
#include "platform/message_box.h"
#include "platform/presenter.h"
#include "platform/window.h"
#include "trvcmn/config.h"
#include "trvtest/sandbox.h"

namespace {

using namespace platform;

// A derived class must give its map.
static_assert(std::is_abstract_v<CContextHelpDialog>);
static_assert(std::is_abstract_v<CCSPropertyPage>);

constexpr int kClient = 1083, kUnmapped = 1090;

constexpr ControlTemplate kControls[] = {
    CheckBox(kClient, "jclient", 7, 7, 60, 10),
    Button(kUnmapped, "Refresh", 7, 24, 50, 14),
    DefButton(IDOK, "OK", 129, 7, 50, 14),
};
constexpr DialogTemplate kDialogs[] = {
    Dialog(142, "Debug Logging", 186, 95, kControls, kDialogStyle | DS_CONTEXTHELP),
    Dialog(200, "Page", 186, 95, kControls, kPageStyle),
};
constexpr StringResource kStrings[] = {{300, "Logging"}};
constexpr TrevaloResourceTable kTable = MakeResourceTable(kStrings, kDialogs);

// Topics of the toolkit's help file (resources/help/zeruzovoru.hlp).
constexpr uint32_t kToolkitMap[] = {kClient, 14201, IDOK, 14206, 0, 0};

class MapDialog final : public CContextHelpDialog {
 public:
  explicit MapDialog(CWnd* owner) : CContextHelpDialog(142, owner) {}
  uintptr_t GetHelpIdMap() override { return reinterpret_cast<uintptr_t>(kToolkitMap); }
};

class MapPage final : public CCSPropertyPage {
 public:
  MapPage() : CCSPropertyPage(200, 300) {}
  uintptr_t GetHelpIdMap() override { return reinterpret_cast<uintptr_t>(kToolkitMap); }
};

// The host program: a window with a help file of its own, which answers
// every help request that reaches it with its own topic.
class Host : public CWnd {
 public:
  Host() {
    std::ofstream(file_) << ".topic 9001\nThe host program's own help.\n";
    Attach(CreateWindow("Host program", [this](HWND, UINT message, WPARAM, LPARAM lparam) -> LRESULT {
      if (message != WM_HELP) return 0;
      WinHelp(reinterpret_cast<const HELPINFO*>(lparam)->hItemHandle, file_.c_str(), HELP_WM_HELP,
              reinterpret_cast<uintptr_t>(kHostMap));
      return 1;
    }));
  }
  ~Host() override {
    HWND window = GetSafeHwnd();
    Detach();
    DestroyWindow(window);
  }

 private:
  static constexpr uint32_t kHostMap[] = {kClient, 9001, kUnmapped, 9001, 0, 0};
  const trvtest::Sandbox sandbox_;
  const std::string file_ = sandbox_.Path("host.hlp");
};

class ContextHelp : public testing::Test {
 protected:
  void SetUp() override { SetPresenter(presenter_); }
  void TearDown() override { SetPresenter(nullptr); }

  // What the person saw as help: "<file> <topic> <first line>".
  std::vector<std::string> Help() const {
    std::vector<std::string> shown;
    for (const HelpPopup& p : presenter_->help())
      shown.push_back((p.file == GetHelpFilePath() ? "toolkit " : p.file + " ") + std::to_string(p.topic) + " " +
                      p.text.substr(0, p.text.find('\n')));
    return shown;
  }

  ResourceSource resources_{&kTable};
  ResourceScope in_force_{resources_};
  std::shared_ptr<ScriptedPresenter> presenter_ = std::make_shared<ScriptedPresenter>();
};

TEST_F(ContextHelp, DialogHelpComesFromTheToolkitEvenWhenTheHostHasItsOwn) {
  Host host;
  // Without the base, a request goes on to the host and its own file.
  CDialog plain(142, &host);
  presenter_->OnDialog("Debug Logging", [](DialogDriver& d) {
    d.AskHelp(kClient);
    d.Press(IDOK);
  });
  EXPECT_EQ(plain.DoModal(), IDOK);
  ASSERT_EQ(Help().size(), 1u);
  EXPECT_TRUE(Help()[0].ends_with(" 9001 The host program's own help.")) << Help()[0];

  MapDialog dialog(&host);
  presenter_->QueueMenuChoice(1);
  presenter_->OnDialog("Debug Logging", [](DialogDriver& d) {
    d.AskHelp(kClient);
    d.AskHelp(kUnmapped);  // in no map of ours: nothing, not the host's topic either
    d.RightClick(IDOK);    // the engine's menu, then the topic
    d.RightClick(-1);      // the background: the dialog itself, in no map
    d.Press(IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  const std::vector<std::string> kSeen = {Help()[0], "toolkit 14201 jclient", "toolkit 14206 OK"};
  EXPECT_EQ(Help(), kSeen);
  EXPECT_EQ(presenter_->menus().size(), 1u);
  EXPECT_TRUE(presenter_->boxes().empty());
}

TEST_F(ContextHelp, PageHelpComesFromTheToolkit) {
  MapPage page;
  CPropertySheet sheet("Properties");
  sheet.AddPage(&page);
  presenter_->QueueMenuChoice(1);
  presenter_->OnDialog("Properties", [](DialogDriver& d) {
    EXPECT_EQ(d.Snapshot().pages, std::vector<std::string>{"Logging"});
    d.AskHelp(kClient);
    d.AskHelp(kUnmapped);
    d.RightClick(-1);  // the page's background
    d.RightClick(kClient);
    d.Press(IDCANCEL);
  });
  sheet.DoModal();
  EXPECT_EQ(Help(), (std::vector<std::string>{"toolkit 14201 jclient", "toolkit 14201 jclient"}));
  EXPECT_EQ(presenter_->menus().size(), 1u);
  EXPECT_TRUE(presenter_->boxes().empty());
}

}  // namespace
