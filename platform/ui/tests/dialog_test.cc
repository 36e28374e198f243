/*
 * Tests the dialog layer end to end. Dialogs are built from in-code templates and shown under a
 * presenter that is installed for the test's scope. A ScriptedPresenter acts through DialogDriver
 * as a person would, and the dialog procedure's log of messages is compared with the exact
 * sequence expected. Other tests cover modal and modeless loops, pages as child dialogs, owner
 * disabling, unit-to-pixel mapping, change notices to the presenter, text and number conversion,
 * and window data slots. The presenter is set process-wide with SetPresenter, so each test's
 * PresenterScope clears it to null when the test ends.
 */
#include "platform/dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialog_driver.h"
#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/presenter.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "trvtest/sandbox.h"

namespace {

using namespace platform;

// Constructed at static initialisation, before any test runs, and lives for the whole process.
const trvtest::Sandbox kSandbox;

// Installs a presenter for one test and clears it when the test ends, even when an ASSERT leaves
// the test early.
class PresenterScope {
 public:
  explicit PresenterScope(std::shared_ptr<Presenter> p) { SetPresenter(std::move(p)); }
  ~PresenterScope() { SetPresenter(nullptr); }
};

// A dialog with every kind of control.
constexpr int kName = 101, kCount = 102, kVerbose = 103, kFast = 104, kThorough = 105, kFruit = 106, kAgents = 107,
              kSelectAll = 3, kHidden = 108, kOff = 109, kIconId = 110;
// Template order is tab order, so kName, the first tab stop, takes the focus. kHidden lacks
// WS_VISIBLE and kOff is disabled. The list box sorts, so pear, apple and fig read back as apple,
// fig, pear.
constexpr ControlTemplate kSampleControls[] = {
    Label("Name:", 7, 7, 40, 8),
    Edit(kName, 50, 5, 100, 12),
    Edit(kCount, 50, 20, 40, 12, ES_NUMBER | WS_BORDER | WS_TABSTOP),
    CheckBox(kVerbose, "Verbose", 7, 36, 60, 10),
    GroupBox("Mode", 7, 50, 100, 24),
    RadioButton(kFast, "Fast", 12, 60, 40, 10, WS_VISIBLE | WS_GROUP | WS_TABSTOP),
    RadioButton(kThorough, "Thorough", 55, 60, 50, 10),
    ListBox(kFruit, 7, 80, 80, 40, LBS_NOTIFY | LBS_SORT | WS_BORDER | WS_TABSTOP),
    CheckList(kAgents, 95, 80, 80, 40, LVS_REPORT | LVS_SORTASCENDING | WS_BORDER),
    Icon("102", 160, 5, kIconId),
    Button(kSelectAll, "Select All", 7, 125, 50, 14),
    Button(kHidden, "Hidden", 60, 125, 50, 14, WS_TABSTOP),
    Button(kOff, "Off", 60, 125, 50, 14, WS_TABSTOP | WS_VISIBLE | WS_DISABLED),
    DefButton(IDOK, "OK", 129, 125, 50, 14),
    Button(IDCANCEL, "Cancel", 129, 142, 50, 14),
};
// 142 is the template id that snapshots report and that WaitForDialog and OnDialog can match.
constexpr DialogTemplate kSample = Dialog(142, "Sample", 186, 160, kSampleControls);

// What the sample's procedure heard and read back at OK.
struct Heard {
  std::vector<std::string> log;
  std::string name;
  UINT count = 0;
  bool verbose = false, fast = false;
  // Stays LB_ERR unless the OK branch reads the selection.
  LRESULT fruit = LB_ERR;
  std::vector<bool> agents;
};

// One log line per message of interest, and an empty string for the rest, which are not logged. A
// command reads as id/notification: 768, 256 and 512 are an edit's change, focus gained and focus
// lost. A tick shows as state 4096->8192, and clearing it as 8192->4096.
std::string Describe(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND: return "command " + std::to_string(LOWORD(wparam)) + "/" + std::to_string(HIWORD(wparam));
    case WM_NOTIFY: {
      auto* change = reinterpret_cast<const NMLISTVIEW*>(lparam);
      return "notify " + std::to_string(change->hdr.idFrom) + " line " + std::to_string(change->iItem) + " " +
             std::to_string(change->uOldState) + "->" + std::to_string(change->uNewState);
    }
    case WM_HELP: return "help " + std::to_string(reinterpret_cast<const HELPINFO*>(lparam)->iCtrlId);
    case WM_CONTEXTMENU: return "context menu " + std::to_string(GetDlgCtrlID(reinterpret_cast<HWND>(wparam)));
    default: return {};
  }
}

// Filling the controls at WM_INITDIALOG makes change notices of its own, which is why they come
// before "init" in the log.
DialogProc SampleProc(Heard* heard) {
  return [heard](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) -> intptr_t {
    std::string line = Describe(message, wparam, lparam);
    if (!line.empty()) heard->log.push_back(line);
    if (message == WM_INITDIALOG) {
      SetDlgItemText(dialog, kName, "alpha");
      SetDlgItemInt(dialog, kCount, 42, false);
      CheckDlgButton(dialog, kVerbose, BST_CHECKED);
      CheckRadioButton(dialog, kFast, kThorough, kThorough);
      for (const char* fruit : {"pear", "apple", "fig"}) {
        SendDlgItemMessage(dialog, kFruit, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(fruit));
      }
      HWND agents = GetDlgItem(dialog, kAgents);
      ListInsertLine(agents, "Mail", 3);
      ListInsertLine(agents, "Files", 0);
      ListSetLineChecked(agents, 0, true);
      heard->log.push_back("init");
      return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wparam) == kSelectAll) {
      HWND agents = GetDlgItem(dialog, kAgents);
      for (int i = 0; i < ListLineCount(agents); ++i) ListSetLineChecked(agents, i, true);
      return TRUE;
    }
    // Every control is read before EndDialog, while the controls still exist.
    if (message == WM_COMMAND && LOWORD(wparam) == IDOK) {
      heard->name = GetDlgItemText(dialog, kName);
      bool ok = false;
      heard->count = GetDlgItemInt(dialog, kCount, &ok, false);
      heard->verbose = IsDlgButtonChecked(dialog, kVerbose) == BST_CHECKED;
      heard->fast = IsDlgButtonChecked(dialog, kFast) == BST_CHECKED;
      heard->fruit = SendDlgItemMessage(dialog, kFruit, LB_GETCURSEL, 0, 0);
      HWND agents = GetDlgItem(dialog, kAgents);
      for (int i = 0; i < ListLineCount(agents); ++i) heard->agents.push_back(ListLineChecked(agents, i));
      EndDialog(dialog, IDOK);
      return TRUE;
    }
    return FALSE;
  };
}

const ControlState* Find(const DialogSnapshot& shot, int id) {
  for (const ControlState& c : shot.controls) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// "+" marks a checked line and "*" a selected one, as in "Files+".
std::vector<std::string> Texts(const std::vector<ListLine>& lines) {
  std::vector<std::string> out;
  for (const ListLine& l : lines) out.push_back(l.text + (l.checked ? "+" : "") + (l.selected ? "*" : ""));
  return out;
}

TEST(Dialog, SampleEndToEndThroughTheScript) {
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  DialogSnapshot at_start;
  // Runs when the dialog captioned Sample is shown. Each action goes through the dialog as its own
  // messages, which kLog spells out.
  scripted->OnDialog("Sample", [&](DialogDriver& d) {
    at_start = d.Snapshot();
    EXPECT_TRUE(d.Type(kName, "beta"));
    EXPECT_TRUE(d.Type(kCount, "7"));
    EXPECT_TRUE(d.SetChecked(kVerbose, false));
    EXPECT_TRUE(d.SetChecked(kFast, true));
    EXPECT_TRUE(d.SelectLine(kFruit, 1));
    EXPECT_TRUE(d.CheckLine(kAgents, 0, false));
    EXPECT_TRUE(d.AskHelp(kName));
    EXPECT_TRUE(d.RightClick(-1));
    EXPECT_TRUE(d.Press(kSelectAll));
    EXPECT_TRUE(d.Press(IDOK));
  });
  Heard heard;
  // Returns the value the procedure passed to EndDialog.
  EXPECT_EQ(DialogBoxIndirectParam(kSample, nullptr, SampleProc(&heard), 0), IDOK);

  // Initialisation filled every control.
  EXPECT_EQ(at_start.caption, "Sample");
  EXPECT_EQ(at_start.template_id, 142u);
  EXPECT_EQ(at_start.controls.size(), std::size(kSampleControls));
  EXPECT_EQ(Find(at_start, kName)->text, "alpha");
  EXPECT_TRUE(Find(at_start, kName)->focused);  // the first tab stop
  EXPECT_EQ(Find(at_start, kCount)->text, "42");
  EXPECT_TRUE(Find(at_start, kVerbose)->checked);
  EXPECT_TRUE(Find(at_start, kThorough)->checked);
  EXPECT_FALSE(Find(at_start, kFast)->checked);
  // The sorted order, not the order the lines were added in.
  EXPECT_EQ(Texts(Find(at_start, kFruit)->lines), (std::vector<std::string>{"apple", "fig", "pear"}));
  EXPECT_EQ(Texts(Find(at_start, kAgents)->lines), (std::vector<std::string>{"Files+", "Mail"}));
  EXPECT_EQ(Find(at_start, kIconId)->kind, ControlKind::kIcon);
  EXPECT_EQ(Find(at_start, kIconId)->text, "102");
  EXPECT_FALSE(Find(at_start, kHidden)->visible);
  EXPECT_FALSE(Find(at_start, kOff)->enabled);

  // Edits and ticks arrived as the messages a person's actions make.
  const std::vector<std::string> kLog = {
      "command 101/768",  // the program's own text in a one-line edit is a change too
      "command 102/768",
      "notify 107 line 0 4096->8192",
      "init",
      "command 101/256",  // the first tab stop takes the focus
      "command 101/768",  // typed
      "command 101/512",  // the focus moves on
      "command 102/256",
      "command 102/768",
      "command 102/512",
      "command 103/0",    // a click clears Verbose
      "command 104/0",    // Fast
      "command 106/1",    // a fruit chosen
      "notify 107 line 0 8192->4096",
      "command 101/256",  // F1 on the name
      "help 101",
      "context menu 0",   // the dialog's own background
      "command 101/512",
      "command 3/0",
      "notify 107 line 0 4096->8192",
      "notify 107 line 1 4096->8192",
      "command 1/0",
  };
  // Type arrives as focus gained, changed and focus lost. SetChecked arrives as a click ("/0").
  // SelectLine arrives as a selection change (106/1). AskHelp focuses the field before WM_HELP.
  EXPECT_EQ(heard.log, kLog);
  EXPECT_EQ(heard.name, "beta");
  EXPECT_EQ(heard.count, 7u);
  EXPECT_FALSE(heard.verbose);
  EXPECT_TRUE(heard.fast);
  EXPECT_EQ(heard.fruit, 1);
  EXPECT_EQ(heard.agents, (std::vector<bool>{true, true}));

  // "dialog ended: 1" carries the IDOK result.
  const std::vector<std::string> kSeen = {"dialog: Sample", "dialog ended: 1"};
  EXPECT_EQ(scripted->seen(), kSeen);
  ASSERT_EQ(scripted->ended_dialogs().size(), 1u);
  EXPECT_FALSE(IsWindow(scripted->ended_dialogs()[0].first));
}

// The dialog runs modal on its own thread while this thread drives it. Each refused action returns
// false and sends nothing to the dialog. Close acts as the close box and ends the dialog with
// IDCANCEL. After that the driver refuses every action and its snapshot is empty.
TEST(Dialog, DrivenFromAnotherThreadRefusesWhatAPersonCannotDo) {
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  Heard heard;
  intptr_t result = 0;
  std::thread owner([&] { result = DialogBoxIndirectParam(kSample, nullptr, SampleProc(&heard), 0); });
  std::shared_ptr<DialogDriver> d = scripted->WaitForDialog(142);  // by its template
  ASSERT_NE(d, nullptr);
  size_t heard_before = heard.log.size();
  struct Case {
    const char* what;
    std::function<bool(DialogDriver&)> act;
  };
  const Case kRefused[] = {
      {"typing into a check box", [](DialogDriver& d) { return d.Type(kVerbose, "x"); }},
      {"letters in a number field", [](DialogDriver& d) { return d.Type(kCount, "1x"); }},
      {"a hidden button", [](DialogDriver& d) { return d.Press(kHidden); }},
      {"a disabled button", [](DialogDriver& d) { return d.Press(kOff); }},
      {"no such control", [](DialogDriver& d) { return d.Press(999); }},
      {"a line past the end", [](DialogDriver& d) { return d.SelectLine(kFruit, 3); }},
      {"clearing a radio button", [](DialogDriver& d) { return d.SetChecked(kThorough, false); }},
      {"ticking a list box line", [](DialogDriver& d) { return d.CheckLine(kFruit, 0, true); }},
      {"a page of a dialog", [](DialogDriver& d) { return d.SelectPage(0); }},
  };
  for (const Case& c : kRefused) EXPECT_FALSE(c.act(*d)) << c.what;
  EXPECT_EQ(heard.log.size(), heard_before);  // nothing reached the dialog

  EXPECT_TRUE(d->Close());
  owner.join();
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(heard.log.back(), "command 2/0");  // the close box is Cancel
  EXPECT_TRUE(d->ended());
  EXPECT_FALSE(d->Press(IDOK));
  EXPECT_EQ(d->Snapshot().controls.size(), 0u);
}

TEST(Dialog, MissingTemplate) {
  // The table holds only template 142, so both id 143 and the name "nope" fail. SetLastError(0)
  // first ensures the error comes from these calls.
  constexpr TrevaloResourceTable kTable = MakeResourceTable({}, std::span<const DialogTemplate>(&kSample, 1));
  ResourceSource source(&kTable);
  SetLastError(0);
  EXPECT_EQ(DialogBoxParam(source, 143, nullptr, {}, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(CreateDialogParam(source, "nope", nullptr, {}, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

// A page: a child dialog inside another window, as a property sheet holds it.
constexpr ControlTemplate kPageControls[] = {
    Edit(201, 5, 5, 80, 12),
    CheckBox(202, "Shared", 5, 20, 60, 10),
};
// kPageStyle makes the page a child of its frame, so the presenter never hears of it as a dialog.
constexpr DialogTemplate kPage = Dialog(106, "Page", 100, 50, kPageControls, kPageStyle | WS_VISIBLE);
constexpr ControlTemplate kFrameControls[] = {DefButton(IDOK, "OK", 5, 100, 50, 14)};
constexpr DialogTemplate kFrame = Dialog(0, "Frame", 200, 120, kFrameControls, kDialogStyle | WS_VISIBLE);

TEST(Dialog, PageInsideAFrame) {
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  std::vector<std::string> frame_heard, page_heard;
  // Builds a procedure that logs into the given vector and returns FALSE for everything, leaving
  // each message to the default handling.
  auto logger = [](std::vector<std::string>* to) {
    return [to](HWND, UINT message, WPARAM wparam, LPARAM lparam) -> intptr_t {
      if (message == WM_INITDIALOG) to->push_back("init " + std::to_string(lparam));
      if (message == WM_DESTROY) to->push_back("destroy");
      std::string line = Describe(message, wparam, lparam);
      if (!line.empty()) to->push_back(line);
      return FALSE;
    };
  };
  HWND frame = CreateDialogIndirectParam(kFrame, nullptr, logger(&frame_heard), 0);
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(scripted->seen(), std::vector<std::string>{"dialog: Frame"});
  DialogProc page_proc = [&](HWND page, UINT message, WPARAM wparam, LPARAM lparam) -> intptr_t {
    // The procedure returns TRUE, but SendMessage returns 5, the value set in DWLP_MSGRESULT.
    if (message == WM_NOTIFY) {
      // A page answers through its result slot.
      SetWindowLongPtr(page, DWLP_MSGRESULT, 5);
      return TRUE;
    }
    return logger(&page_heard)(page, message, wparam, lparam);
  };
  HWND page = CreateDialogIndirectParam(kPage, frame, page_proc, 77);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(GetParent(page), frame);
  EXPECT_EQ(GetParent(GetDlgItem(page, 201)), page);
  EXPECT_EQ(FindWindow("Page"), nullptr);  // only top-level windows are found
  EXPECT_EQ(scripted->seen(), std::vector<std::string>{"dialog: Frame"});

  NMHDR header{frame, 0, static_cast<UINT>(-200)};
  EXPECT_EQ(SendMessage(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header)), 5);
  // Help on a page's control the page leaves alone goes up to the frame.
  HWND edit = GetDlgItem(page, 201);
  HELPINFO info;
  info.iCtrlId = 201;
  info.hItemHandle = edit;
  // The page's procedure logs the help message and returns FALSE, so it goes up to the frame,
  // which logs "help 201" too.
  SendMessage(edit, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(frame_heard, (std::vector<std::string>{"init 0", "help 201"}));
  EXPECT_TRUE(SetDlgItemText(page, 201, "x"));
  EXPECT_EQ(GetDlgItemText(page, 201), "x");

  // Destroying the frame destroys the page as well. The page's log then holds the change from
  // SetDlgItemText and its "destroy".
  EXPECT_TRUE(DestroyWindow(frame));
  EXPECT_FALSE(IsWindow(page));
  const std::vector<std::string> kPageHeard = {"init 77", "help 201", "command 201/768", "destroy"};
  EXPECT_EQ(page_heard, kPageHeard);
  EXPECT_EQ(scripted->seen(), (std::vector<std::string>{"dialog: Frame", "dialog ended: 0"}));
}

// Takes the thread's waiting messages through the dialog, as a program's loop does.
void Pump(HWND dialog) {
  MSG msg;
  // IsDialogMessage goes first so that keys such as Escape and Enter act on the dialog. Only
  // messages it declines are dispatched.
  while (PeekMessage(&msg, nullptr, PM_REMOVE)) {
    if (!IsDialogMessage(dialog, &msg)) DispatchMessage(&msg);
  }
}

TEST(Dialog, ModelessServedByTheThreadsLoop) {
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  Heard heard;
  HWND dialog = CreateDialogIndirectParam(kSample, nullptr, SampleProc(&heard), 0);
  ASSERT_NE(dialog, nullptr);
  // The template has no WS_VISIBLE, so the presenter is told only when ShowWindow shows the
  // dialog. Each show and each hide appears in kSeen.
  EXPECT_TRUE(scripted->seen().empty());  // no WS_VISIBLE: nobody sees it yet
  ShowWindow(dialog, SW_SHOW);
  // Escape is Cancel, which only hides a modeless dialog.
  PostMessage(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
  Pump(dialog);
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_FALSE(IsWindowVisible(dialog));
  ShowWindow(dialog, SW_SHOW);
  // Enter presses the default button.
  PostMessage(GetDlgItem(dialog, kName), WM_KEYDOWN, VK_RETURN, 0);
  Pump(dialog);
  EXPECT_EQ(heard.log.back(), "command 1/0");
  EXPECT_FALSE(IsWindowVisible(dialog));

  MSG other{nullptr, WM_USER, 0, 0};
  EXPECT_FALSE(IsDialogMessage(dialog, &other));
  EXPECT_TRUE(DestroyWindow(dialog));
  const std::vector<std::string> kSeen = {"dialog: Sample", "window: Sample: hidden", "dialog: Sample",
                                          "window: Sample: hidden", "dialog ended: 1"};
  EXPECT_EQ(scripted->seen(), kSeen);
}

TEST(Dialog, ModalDisablesItsOwnerAndIsItsLastPopup) {
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  HWND owner = CreateWindow("Owner", {});
  ASSERT_NE(owner, nullptr);
  // While the modal loop runs, its owner is disabled and the dialog is the owner's last active
  // popup. Both are undone when it returns.
  scripted->OnDialog(142, [&](DialogDriver& d) {
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_EQ(GetParent(d.window()), owner);
    EXPECT_EQ(GetLastActivePopup(owner), d.window());
    d.Press(IDOK);
  });
  EXPECT_EQ(DialogBoxIndirectParam(kSample, owner, {}, 0), IDOK);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(GetLastActivePopup(owner), owner);

  // A dialog that ends while it starts is never shown.
  auto at_once = [](HWND dialog, UINT message, WPARAM, LPARAM) -> intptr_t {
    if (message == WM_INITDIALOG) EndDialog(dialog, 2);
    return FALSE;
  };
  // seen still holds only the first dialog's two lines, which shows this dialog was never shown.
  EXPECT_EQ(DialogBoxIndirectParam(kSample, owner, at_once, 0), 2);
  EXPECT_EQ(scripted->seen(), (std::vector<std::string>{"dialog: Sample", "dialog ended: 1"}));

  // A quit message ends a modal loop and is left for the outer one.
  PostQuitMessage(3);
  // The loop returns IDCANCEL, and WM_QUIT with its code 3 stays queued for the caller.
  EXPECT_EQ(DialogBoxIndirectParam(kSample, owner, {}, 0), IDCANCEL);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_TRUE(DestroyWindow(owner));
}

TEST(Dialog, PlacesInPixels) {
  HWND dialog = CreateDialogIndirectParam(kSample, nullptr, {}, 0);
  ASSERT_NE(dialog, nullptr);
  // 4×8 dialog units map to 6×13 pixels, so x pixels = units × 6 / 4 and y pixels = units × 13 /
  // 8.
  RECT units{0, 0, 4, 8};
  ASSERT_TRUE(MapDialogRect(dialog, &units));
  EXPECT_EQ(units.right, 6);  // MS Sans Serif 8: 6 × 13
  EXPECT_EQ(units.bottom, 13);
  ASSERT_TRUE(MoveWindow(dialog, 10, 20, 300, 200, true));
  RECT rect;
  ASSERT_TRUE(GetWindowRect(dialog, &rect));
  // The window and client rectangles have the same size, so the dialog has no frame.
  EXPECT_EQ(std::vector<int>({rect.left, rect.top, rect.right, rect.bottom}), std::vector<int>({10, 20, 310, 220}));
  ASSERT_TRUE(GetClientRect(dialog, &rect));
  EXPECT_EQ(std::vector<int>({rect.left, rect.top, rect.right, rect.bottom}), std::vector<int>({0, 0, 300, 200}));
  // A control sits where its template puts it inside the dialog: (50, 5) units.
  ASSERT_TRUE(GetWindowRect(GetDlgItem(dialog, kName), &rect));
  // kName sits at 50 × 6 / 4 = 75 pixels right of the dialog's left edge. Its top is at 5 × 13 / 8
  // = 8.125 pixels, cut to 8.
  EXPECT_EQ(rect.left, 10 + 75);
  EXPECT_EQ(rect.top, 20 + 8);
  HWND plain = CreateWindow("Plain", {});
  EXPECT_FALSE(MapDialogRect(plain, &units));  // not a dialog: no dialog font
  EXPECT_TRUE(DestroyWindow(plain));

  ASSERT_TRUE(SetCursorPos(640, 480));
  POINT cursor;
  ASSERT_TRUE(GetCursorPos(&cursor));
  EXPECT_EQ(cursor.x, 640);
  EXPECT_EQ(cursor.y, 480);
  EXPECT_TRUE(DestroyWindow(dialog));
}

// Hears which controls the program changed while the dialog shows.
class ChangeListener final : public Presenter {
 public:
  int ShowMessageBox(const MessageBoxRequest&) override { return IDOK; }
  void WindowChanged(const WindowEvent&) override {}
  void DialogShown(std::shared_ptr<DialogDriver>) override {}
  void DialogChanged(DialogDriver& dialog, int control_id) override {
    EXPECT_FALSE(dialog.ended());
    changed.push_back(control_id);
  }
  std::vector<int> changed;
};

TEST(Dialog, ProgramChangesReachThePresenterWhileItShows) {
  auto listener = std::make_shared<ChangeListener>();
  PresenterScope scope(listener);
  HWND dialog = CreateDialogIndirectParam(kSample, nullptr, {}, 0);
  ASSERT_NE(dialog, nullptr);
  // The dialog is not shown yet, so no notice is expected. Setting Verbose to the same state a
  // second time adds no notice either, so every id in the expected list appears once.
  SetDlgItemText(dialog, kName, "unseen");  // not showing yet
  ShowWindow(dialog, SW_SHOW);
  SetDlgItemText(dialog, kName, "x");
  CheckDlgButton(dialog, kVerbose, BST_CHECKED);
  CheckDlgButton(dialog, kVerbose, BST_CHECKED);  // no change
  EnableWindow(GetDlgItem(dialog, kOff), true);
  ShowWindow(GetDlgItem(dialog, kHidden), SW_SHOW);
  ListInsertLine(GetDlgItem(dialog, kAgents), "News", 5);
  SendDlgItemMessage(dialog, kFruit, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("kiwi"));
  SetWindowText(dialog, "Renamed");
  EXPECT_EQ(listener->changed, (std::vector<int>{kName, kVerbose, kOff, kHidden, kAgents, kFruit, -1}));
  EXPECT_TRUE(DestroyWindow(dialog));
}

TEST(Dialog, TextAndNumbers) {
  HWND dialog = CreateDialogIndirectParam(kSample, nullptr, {}, 0);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(SetDlgItemText(dialog, kName, "abcdef"));
  struct Cut {
    int size;
    UINT copied;
    const char* text;
  };
  // A buffer of size n takes at most n - 1 characters plus the terminator, and the call returns
  // the count copied. With size 6 it holds "abcde" and returns 5. With size 1 it holds "" and
  // returns 0.
  for (const Cut& c : {Cut{10, 6, "abcdef"}, Cut{7, 6, "abcdef"}, Cut{6, 5, "abcde"}, Cut{1, 0, ""}}) {
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(GetDlgItemText(dialog, kName, buffer, c.size), c.copied);
    EXPECT_STREQ(buffer, c.text);
  }
  char untouched = 'x';
  // A zero size leaves the buffer untouched.
  EXPECT_EQ(GetDlgItemText(dialog, kName, &untouched, 0), 0u);
  EXPECT_EQ(untouched, 'x');
  char buffer[8] = "old";
  EXPECT_EQ(GetDlgItemText(dialog, 999, buffer, sizeof buffer), 0u);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(GetLastError(), ERROR_CONTROL_ID_NOT_FOUND);
  EXPECT_FALSE(SetDlgItemText(dialog, 999, "x"));

  struct Number {
    const char* text;
    bool is_signed;
    bool translated;
    UINT value;
  };
  // Spaces around the number are allowed. Without the signed flag "-5" fails. Unsigned values
  // reach 4294967295, and signed ones run from -2147483648 to 2147483647. Any failure returns 0.
  const Number kNumbers[] = {
      {"42", false, true, 42},           {"  42  ", false, true, 42},
      {"-5", true, true, UINT(-5)},      {"-5", false, false, 0},
      {"12x", false, false, 0},          {"", false, false, 0},
      {"-", true, false, 0},             {"4294967295", false, true, 4294967295u},
      {"4294967296", false, false, 0},   {"2147483647", true, true, 2147483647u},
      {"2147483648", true, false, 0},    {"-2147483648", true, true, 0x80000000u},
      {"99999999999999999999", false, false, 0},
  };
  for (const Number& n : kNumbers) {
    SCOPED_TRACE(n.text);
    SetDlgItemText(dialog, kName, n.text);
    // Starts each case opposite to its expected flag, so a match proves the call wrote it.
    bool translated = !n.translated;
    EXPECT_EQ(GetDlgItemInt(dialog, kName, &translated, n.is_signed), n.value);
    EXPECT_EQ(translated, n.translated);
  }
  SetDlgItemInt(dialog, kName, UINT(-17), true);
  EXPECT_EQ(GetDlgItemText(dialog, kName), "-17");
  // Unsigned, the same bits print as 2^32 - 17 = 4294967279.
  SetDlgItemInt(dialog, kName, UINT(-17), false);
  EXPECT_EQ(GetDlgItemText(dialog, kName), "4294967279");
  EXPECT_TRUE(DestroyWindow(dialog));
}

TEST(Dialog, DataSlots) {
  HWND plain = CreateWindow("Slots", {});
  HWND dialog = CreateDialogIndirectParam(kSample, nullptr, {}, 0);
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(dialog, nullptr);
  struct Case {
    HWND window;
    int index;
    bool works;
  };
  // GWLP_USERDATA works on any window. DWLP_USER and DWLP_MSGRESULT work only on dialogs, and
  // index 99 works nowhere.
  const Case kCases[] = {
      {plain, GWLP_USERDATA, true},   {dialog, GWLP_USERDATA, true}, {dialog, DWLP_USER, true},
      {dialog, DWLP_MSGRESULT, true}, {plain, DWLP_USER, false},     {plain, DWLP_MSGRESULT, false},
      {dialog, 99, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.index);
    SetLastError(0);
    // The first set returns the old value, 0. The second returns 1234 when the slot exists and 0
    // otherwise. SetLastError(0) beforehand shows that success leaves the error at 0.
    EXPECT_EQ(SetWindowLongPtr(c.window, c.index, 1234), 0);
    EXPECT_EQ(SetWindowLongPtr(c.window, c.index, 99), c.works ? 1234 : 0);
    EXPECT_EQ(GetWindowLongPtr(c.window, c.index), c.works ? 99 : 0);
    EXPECT_EQ(GetLastError(), c.works ? 0u : ERROR_INVALID_INDEX);
  }
  EXPECT_EQ(GetWindowLongPtr(GetDlgItem(dialog, kName), GWLP_ID), kName);
  EXPECT_TRUE(DestroyWindow(dialog));
  EXPECT_TRUE(DestroyWindow(plain));
  // Once the window is destroyed, its slot reads 0 and the error names the handle.
  EXPECT_EQ(GetWindowLongPtr(plain, GWLP_USERDATA), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

}  // namespace
