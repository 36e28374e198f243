/*
 * Tests the dialog classes that are built from templates and dispatch through message maps.
 * ResourceScope puts kTable in force, and each dialog finds its template there by number or by
 * name. A ScriptedPresenter runs the callback registered for the shown caption; that callback
 * presses buttons and reads snapshots through a DialogDriver. Each class's map chains to its
 * base's map, so one dialog handles LoggingDialog commands, HelpDialog help messages and CDialog
 * defaults. The tests cover modal and modeless lifetimes, missing templates, and property pages in
 * a sheet that validate on leaving and apply on OK.
 */
#include "platform/window_classes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/message_box.h"
#include "platform/presenter.h"
#include "platform/window.h"

namespace {

using namespace platform;

// Installs the presenter with SetPresenter for the scope's lifetime and resets it to null at the
// end, so a later test never finds this one's presenter.
class PresenterScope {
 public:
  explicit PresenterScope(std::shared_ptr<Presenter> p) { SetPresenter(std::move(p)); }
  ~PresenterScope() { SetPresenter(nullptr); }
};

constexpr int kClient = 1083;
constexpr int kEngine = 1085;
constexpr int kSelectAll = 3;
constexpr int kClearAll = 4;
constexpr int kName = 101;

constexpr ControlTemplate kLoggingControls[] = {
    CheckBox(kClient, "client", 10, 10, 60, 10),
    CheckBox(kEngine, "engine", 10, 24, 60, 10),
    Button(kSelectAll, "Select All", 80, 10, 50, 14),
    Button(kClearAll, "Clear All", 80, 28, 50, 14),
    DefButton(IDOK, "OK", 129, 7, 50, 14),
    Button(IDCANCEL, "Cancel", 129, 24, 50, 14),
};
constexpr ControlTemplate kPageControls[] = {
    Label("Name:", 7, 10, 40, 8),
    Edit(kName, 50, 8, 100, 12),
};
// The second template has numeric id 0 and is found by its name "LOGGING"; it has its own caption
// and the count 6 of kLoggingControls. Template 200 is the page template.
constexpr DialogTemplate kDialogs[] = {
    Dialog(142, "Logging", 186, 95, kLoggingControls),
    {0, "LOGGING", "Logging by name", 186, 95, "MS Sans Serif", 8, kDialogStyle, kLoggingControls, 6},
    Dialog(200, "Name page", 160, 60, kPageControls, kPageStyle),
};
// String 300 is the tab caption that NamePage names by number, so both pages show the tab
// "Identity".
constexpr StringResource kStrings[] = {{300, "Identity"}};
constexpr TrevaloResourceTable kTable = MakeResourceTable(kStrings, kDialogs);

// A base that routes help requests, as the deliverables' context-help
// bases do; what it heard is kept for the test.
class HelpDialog : public CDialog {
 public:
  using CDialog::CDialog;
  std::vector<std::string> heard;

 protected:
  // Dispatch uses the map this override returns; without the override, the entries below would
  // never be seen.
  const MessageMap* GetMessageMap() const override { return &messageMap; }
  LRESULT OnHelp(WPARAM, LPARAM lparam) {
    // lparam points to a HELPINFO, and its iCtrlId is the control that asked. For example,
    // AskHelp(kEngine) records "help 1085".
    heard.push_back("help " + std::to_string(reinterpret_cast<const HELPINFO*>(lparam)->iCtrlId));
    return 0;
  }
  LRESULT OnHelpContextMenu(WPARAM wparam, LPARAM) {
    HWND window = reinterpret_cast<HWND>(wparam);
    // wparam is the window that was right-clicked. The dialog itself gives "menu dialog", and a
    // control gives its control id, so RightClick(-1) yields "menu dialog".
    heard.push_back(window == GetSafeHwnd() ? "menu dialog" : "menu " + std::to_string(GetDlgCtrlID(window)));
    return 0;
  }
  static const MessageEntry messageEntries[];
  static const MessageMap messageMap;
};
const MessageEntry HelpDialog::messageEntries[] = {
    OnMessage<&HelpDialog::OnHelp>(WM_HELP),
    OnMessage<&HelpDialog::OnHelpContextMenu>(WM_CONTEXTMENU),
};
// Chaining to CDialog's map sends messages not handled here on to the default dialog handling.
const MessageMap HelpDialog::messageMap = MakeMessageMap(&CDialog::messageMap, messageEntries);

// A dialog on that base with commands of its own.
class LoggingDialog : public HelpDialog {
 public:
  using HelpDialog::HelpDialog;
  bool client = true;
  bool engine = false;

 protected:
  const MessageMap* GetMessageMap() const override { return &messageMap; }
  // Copies the fields into the check boxes before calling the base, so the presenter's first
  // snapshot already shows them.
  intptr_t OnInitDialog() override {
    CheckDlgButton(GetSafeHwnd(), kClient, client);
    CheckDlgButton(GetSafeHwnd(), kEngine, engine);
    return HelpDialog::OnInitDialog();
  }
  // The boxes are read back only on OK. Cancel skips this method, so the fields keep their values
  // from before the dialog.
  void OnOK() override {
    client = IsDlgButtonChecked(GetSafeHwnd(), kClient);
    engine = IsDlgButtonChecked(GetSafeHwnd(), kEngine);
    HelpDialog::OnOK();
  }
  void OnSelectAll() { SetAll(true); }
  void OnClearAll() { SetAll(false); }
  void SetAll(bool on) {
    CheckDlgButton(GetSafeHwnd(), kClient, on);
    CheckDlgButton(GetSafeHwnd(), kEngine, on);
  }
  static const MessageEntry messageEntries[];
  static const MessageMap messageMap;
};
const MessageEntry LoggingDialog::messageEntries[] = {
    OnCommand<&LoggingDialog::OnSelectAll>(kSelectAll),
    OnCommand<&LoggingDialog::OnClearAll>(kClearAll),
};
// Chaining to HelpDialog's map keeps its help and context-menu entries in force for this class.
const MessageMap LoggingDialog::messageMap = MakeMessageMap(&HelpDialog::messageMap, messageEntries);

// An id not in the snapshot fails the test instead of passing silently as unchecked.
bool Checked(const DialogSnapshot& shot, int id) {
  for (const ControlState& c : shot.controls) {
    if (c.id == id) return c.checked;
  }
  ADD_FAILURE() << "no control " << id;
  return false;
}

TEST(WindowClasses, DialogRoutesThroughItsMapAndItsBases) {
  ResourceSource resources(&kTable);
  ResourceScope in_force(resources);
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  LoggingDialog dialog(142, nullptr);
  scripted->OnDialog("Logging", [&](DialogDriver& d) {
    // FromHandle maps the driver's window back to this very object, so the window is attached
    // while DoModal runs.
    EXPECT_EQ(CWnd::FromHandle(d.window()), &dialog);
    DialogSnapshot shot = d.Snapshot();
    EXPECT_TRUE(Checked(shot, kClient));
    EXPECT_FALSE(Checked(shot, kEngine));
    // The press reaches OnSelectAll through the map; the next snapshot shows engine checked as a
    // result.
    EXPECT_TRUE(d.Press(kSelectAll));
    EXPECT_TRUE(Checked(d.Snapshot(), kEngine));
    EXPECT_TRUE(d.AskHelp(kEngine));
    EXPECT_TRUE(d.RightClick(kClient));
    EXPECT_TRUE(d.RightClick(-1));
    EXPECT_TRUE(d.Press(IDOK));
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(dialog.engine);
  EXPECT_EQ(dialog.heard, (std::vector<std::string>{"help 1085", "menu 1083", "menu dialog"}));
  // Once DoModal returns, the window is destroyed and detached from the object.
  EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);

  // Cancel leaves what OK would have read.
  LoggingDialog by_name("LOGGING", nullptr);
  scripted->OnDialog("Logging by name", [](DialogDriver& d) {
    EXPECT_TRUE(d.Press(kClearAll));
    EXPECT_TRUE(d.Press(IDCANCEL));
  });
  EXPECT_EQ(by_name.DoModal(), IDCANCEL);
  EXPECT_TRUE(by_name.client);
}

TEST(WindowClasses, DialogWithoutItsTemplateFails) {
  ResourceSource resources(&kTable);
  struct Case {
    const char* what;
    bool scope;
    std::unique_ptr<CDialog> dialog;
  };
  // All three failures end the same way: DoModal returns -1 with ERROR_RESOURCE_NAME_NOT_FOUND,
  // and Create fails.
  Case cases[3] = {{"no resources in force", false, std::make_unique<CDialog>(142, nullptr)},
                   {"no such template", true, std::make_unique<CDialog>(143, nullptr)},
                   {"no template at all", true, std::make_unique<CDialog>()}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the first case has no table in force; template 142 exists in kTable but cannot be found
    // without it.
    std::unique_ptr<ResourceScope> in_force = c.scope ? std::make_unique<ResourceScope>(resources) : nullptr;
    // Clearing the error first shows that DoModal itself set it.
    SetLastError(0);
    EXPECT_EQ(c.dialog->DoModal(), -1);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_FALSE(c.dialog->Create());
  }
}

TEST(WindowClasses, ModelessDialogEndsWithItsObject) {
  ResourceSource resources(&kTable);
  ResourceScope in_force(resources);
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  HWND window;
  {
    LoggingDialog dialog(142, nullptr);
    // Create returns with the window alive and OnInitDialog already run, so client's box is
    // checked at once.
    ASSERT_TRUE(dialog.Create());
    window = dialog.GetSafeHwnd();
    ASSERT_TRUE(IsWindow(window));
    EXPECT_TRUE(IsDlgButtonChecked(window, kClient));
  }
  // Destroying the object destroyed its window and dropped the handle mapping.
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(CWnd::FromHandle(window), nullptr);
}

// A page that validates its field and applies it.
class NamePage : public CPropertyPage {
 public:
  NamePage() : CPropertyPage(200, 300) {}
  std::string applied;
  int applies = 0;

 protected:
  const MessageMap* GetMessageMap() const override { return &messageMap; }
  // EN_CHANGE on the name field marks the page modified, which is what enables Apply.
  void OnNameChange() { SetModified(); }
  // Returning false keeps the page selected, so a page with an empty name cannot be left.
  bool OnKillActive() override { return !GetDlgItemText(GetSafeHwnd(), kName).empty(); }
  bool OnApply() override {
    applied = GetDlgItemText(GetSafeHwnd(), kName);
    ++applies;
    return true;
  }
  static const MessageEntry messageEntries[];
  static const MessageMap messageMap;
};
// This entry matches only the EN_CHANGE notification from kName.
const MessageEntry NamePage::messageEntries[] = {OnCommand<&NamePage::OnNameChange>(kName, EN_CHANGE)};
const MessageMap NamePage::messageMap = MakeMessageMap(&CPropertyPage::messageMap, messageEntries);

// Both pages come from template 200 and share the caption string 300.
TEST(WindowClasses, PropertyPagesInASheet) {
  ResourceSource resources(&kTable);
  ResourceScope in_force(resources);
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  NamePage first, second;
  CPropertySheet sheet("People");
  sheet.AddPage(&first);
  sheet.AddPage(&second);
  scripted->OnDialog("People", [&](DialogDriver& d) {
    EXPECT_EQ(d.Snapshot().pages, (std::vector<std::string>{"Identity", "Identity"}));
    EXPECT_FALSE(d.SelectPage(1));  // the name is empty: the page keeps the sheet
    EXPECT_TRUE(d.Type(kName, "jdoe"));
    EXPECT_TRUE(d.Snapshot().apply_enabled);
    // Leaving is refused while the first page's name is empty. Typing "jdoe" both marks the page
    // modified and makes the switch allowed.
    EXPECT_TRUE(d.SelectPage(1));
    EXPECT_TRUE(d.Type(kName, "root"));
    EXPECT_TRUE(d.Press(IDOK));
  });
  // OK applies each page once, so applies sums to 2, and DoModal returns 1.
  EXPECT_EQ(sheet.DoModal(), 1);
  EXPECT_EQ(first.applied, "jdoe");
  EXPECT_EQ(second.applied, "root");
  EXPECT_EQ(first.applies + second.applies, 2);
  EXPECT_EQ(first.GetSafeHwnd(), nullptr);
}

}  // namespace
