// The desktop presenter driven as a person would: real keys and clicks
// through the X server, the icon read over D-Bus as a panel would.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/dialog.h"
#include "platform/help.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/notify_icon.h"
#include "platform/property_sheet.h"
#include "platform/window.h"
#include "trvtest/sandbox.h"
// Last: it brings GLib, whose TRUE and FALSE are macros.
#include "desktop_session.h"

namespace {

using namespace desktop_session;

// Files the tests write, such as the help file, go under this sandbox's path.
const trvtest::Sandbox kFiles;

// The edit's id, which the procedure reads on OK and the help map pairs with a topic.
constexpr int kNameEdit = 101;
// Positions and sizes are in dialog units; the tests check only the relative layout they produce.
// An ampersand marks a mnemonic and does not show in the read text.
constexpr ControlTemplate kGreetingControls[] = {
    Label("&Name:", 7, 9, 40, 8),
    Edit(kNameEdit, 50, 7, 110, 12),
    CheckBox(102, "&Remember me", 50, 24, 90, 10),
    DefButton(IDOK, "OK", 56, 44, 50, 14),
    Button(IDCANCEL, "Cancel", 110, 44, 50, 14),
};
// The title is what every helper finds the window by.
constexpr DialogTemplate kGreeting = Dialog(0, "Greeting", 168, 66, kGreetingControls);

// The dialog runs on its own thread because DialogBoxIndirectParam returns only after EndDialog;
// the main thread drives the desktop in the meantime.
TEST(DesktopPresenter, DialogShowsTemplateAndTypedTextReachesProcedure) {
  std::string typed;
  std::atomic<intptr_t> result{0};
  std::thread owner([&] {
    // Only button clicks matter here. OK reads the edit first and then ends the dialog, and the
    // clicked id becomes the result of DialogBoxIndirectParam.
    result = DialogBoxIndirectParam(kGreeting, nullptr, [&](HWND dialog, UINT message, WPARAM wparam, LPARAM) {
      if (message == WM_INITDIALOG) return intptr_t(TRUE);
      if (message != WM_COMMAND || HIWORD(wparam) != BN_CLICKED) return intptr_t(FALSE);
      if (LOWORD(wparam) == IDOK) typed = GetDlgItemText(dialog, kNameEdit);
      if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) EndDialog(dialog, LOWORD(wparam));
      return intptr_t(TRUE);
    }, 0);
  });
  ShownWindow shown;
  // Polls for up to 10 s, because the owner thread may not have shown the dialog yet.
  ASSERT_TRUE(WaitForWindow("Greeting", &shown));
  // The template's controls, where it puts them.
  const ShownControl* label = ControlOf(shown, -1, "label");
  const ShownControl* edit = ControlOf(shown, kNameEdit, "edit");
  const ShownControl* check = ControlOf(shown, 102, "check");
  const ShownControl* ok = ControlOf(shown, IDOK, "button");
  const ShownControl* cancel = ControlOf(shown, IDCANCEL, "button");
  ASSERT_TRUE(label && edit && check && ok && cancel);
  // The ampersand markers of the template are gone from the shown text.
  EXPECT_EQ(label->text, "Name:");
  EXPECT_EQ(check->text, "Remember me");
  EXPECT_EQ(ok->text, "OK");
  EXPECT_TRUE(ok->is_default);
  EXPECT_FALSE(cancel->is_default);
  // The label ends before the edit starts (with 2 pixels of slack), both buttons share a row and a
  // width with Cancel to the right of OK, and the buttons sit below the check box.
  EXPECT_LT(label->x + label->cx, edit->x + 2);
  EXPECT_EQ(ok->y, cancel->y);
  EXPECT_EQ(ok->cx, cancel->cx);
  EXPECT_GT(cancel->x, ok->x + ok->cx);
  EXPECT_GT(ok->y, check->y + check->cy);
  // No control may reach past the content size that Describe reports.
  for (const ShownControl& c : shown.controls) {
    EXPECT_LE(c.x + c.cx, shown.width) << c.text;
    EXPECT_LE(c.y + c.cy, shown.height) << c.text;
  }

  // Typed, then Enter: the default button.
  Focus("Greeting");
  // Keys go through the X server as typing would, and GTK handles them later, so the wait below
  // polls until the edit shows the whole text.
  Command({"xdotool", "type", "--delay", "30", "Ann Smith"});
  ASSERT_TRUE(WaitForWindow("Greeting", &shown, [](const ShownWindow& w) {
    const ShownControl* e = ControlOf(w, kNameEdit, "edit");
    return e && e->text == "Ann Smith";
  }));
  // Return activates the default button, which reaches the procedure as BN_CLICKED for IDOK.
  Command({"xdotool", "key", "Return"});
  // The owner thread writes result and typed, so both are checked only after the join.
  owner.join();
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(typed, "Ann Smith");
  // The window is gone by the time DialogBoxIndirectParam has returned.
  EXPECT_FALSE(ReadDesktopWindow("Greeting", &shown)) << "the window goes with the dialog";
}

// Escape reaches the procedure as IDCANCEL; it asks in a message box and ends the dialog only on
// Yes.
TEST(DesktopPresenter, EscapeCancelsAndMessageBoxAnswers) {
  std::atomic<int> answer{0};
  std::atomic<intptr_t> result{0};
  std::thread owner([&] {
    result = DialogBoxIndirectParam(kGreeting, nullptr, [&](HWND dialog, UINT message, WPARAM wparam, LPARAM) {
      if (message == WM_INITDIALOG) return intptr_t(TRUE);
      if (message != WM_COMMAND || HIWORD(wparam) != BN_CLICKED) return intptr_t(FALSE);
      if (LOWORD(wparam) == IDCANCEL) {
        // The procedure asks; the dialog waits on its own thread meanwhile.
        answer = MessageBox(dialog, "Discard the name?", "Greeting", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        // On No the procedure returns without ending, so the dialog stays open.
        if (answer == IDYES) EndDialog(dialog, IDCANCEL);
      }
      return intptr_t(TRUE);
    }, 0);
  });
  ShownWindow shown;
  ASSERT_TRUE(WaitForWindow("Greeting", &shown));
  Focus("Greeting");
  Command({"xdotool", "key", "Escape"});
  // Two windows now have the title: the box is the one with Yes and No.
  ShownWindow box;
  // The predicate waits for the window with Yes, so the dialog itself is not mistaken for the box.
  ASSERT_TRUE(WaitForWindow("Greeting", &box, [](const ShownWindow& w) { return ControlOf(w, IDYES) != nullptr; }));
  const ShownControl* yes = ControlOf(box, IDYES, "button");
  const ShownControl* no = ControlOf(box, IDNO, "button");
  ASSERT_TRUE(yes && no);
  EXPECT_TRUE(no->is_default);
  // The question shows as an id-less "text" control.
  EXPECT_NE(ControlOf(box, -1, "text"), nullptr);
  // Yes makes MessageBox return IDYES; the procedure then ends the dialog with IDCANCEL, so that
  // is the result, not IDYES.
  Click("Greeting", *yes);
  owner.join();
  EXPECT_EQ(answer, IDYES);
  EXPECT_EQ(result, IDCANCEL);
}

// Help as the context-help dialogs route it: F1 shows the topic of the
// control with the focus; a right click offers "What's This?" first.
TEST(DesktopPresenter, HelpTopicsAsPopUps) {
  // Static storage, so the procedure can use it without captures.
  static const std::string help_file = kFiles.Path("greeting.hlp");
  // Each ".topic" line opens a topic by number, followed by its text.
  std::ofstream(help_file) << ".topic 1001\nThe name you go by.\n.topic 1002\nKeeps the name for next time.\n";
  // Pairs of control id and topic: the edit maps to 1001, the check box to 1002; a zero pair ends
  // the map.
  static constexpr uint32_t kMap[] = {kNameEdit, 1001, 102, 1002, 0, 0};
  std::thread owner([] {
    DialogBoxIndirectParam(kGreeting, nullptr, [](HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
      // The map's address goes to WinHelp as its data argument.
      auto map = reinterpret_cast<uintptr_t>(kMap);
      switch (message) {
        case WM_INITDIALOG: return intptr_t(TRUE);
        case WM_HELP:
          // HELP_WM_HELP shows the topic of the control named in HELPINFO; F1 below comes with the
          // focus in the edit, so topic 1001 shows.
          WinHelp(reinterpret_cast<HELPINFO*>(lparam)->hItemHandle, help_file.c_str(), HELP_WM_HELP, map);
          return intptr_t(TRUE);
        case WM_CONTEXTMENU:
          // wparam is the window that was right-clicked; HELP_CONTEXTMENU first offers "What's
          // This?" for it.
          WinHelp(reinterpret_cast<HWND>(wparam), help_file.c_str(), HELP_CONTEXTMENU, map);
          return intptr_t(TRUE);
        case WM_COMMAND:
          if (LOWORD(wparam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
          return intptr_t(TRUE);
        default: return intptr_t(FALSE);
      }
    }, 0);
  });
  // Builds a WaitForWindow predicate: true when the newest window titled Greeting holds a "text"
  // control with exactly that text.
  auto shows = [](const std::string& text) {
    return [text](const ShownWindow& w) {
      for (const ShownControl& c : w.controls) {
        if (c.kind == "text" && c.text == text) return true;
      }
      return false;
    };
  };
  ShownWindow shown;
  ASSERT_TRUE(WaitForWindow("Greeting", &shown));
  Focus("Greeting");
  Command({"xdotool", "key", "F1"});
  EXPECT_TRUE(WaitForWindow("Greeting", &shown, shows("The name you go by.")));
  Command({"xdotool", "key", "Escape"});  // the pop-up goes
  // The pop-up has gone once no id-less text control is left.
  ASSERT_TRUE(WaitForWindow("Greeting", &shown, [](const ShownWindow& w) { return ControlOf(w, -1, "text") == nullptr; }));

  // Focus returns the X window id, which the mouse position below is relative to.
  std::string window = Focus("Greeting");
  const ShownControl* check = ControlOf(shown, 102, "check");
  ASSERT_NE(check, nullptr);
  // Moves 4 pixels in from the check box's corner, and button 3 makes it a right click.
  Command({"xdotool", "mousemove", "--window", window, std::to_string(check->x + 4), std::to_string(check->y + 4),
           "click", "3"});
  ShownWindow menu;
  // The context menu is read as a window titled "Menu" holding only its item.
  ASSERT_TRUE(WaitForWindow("Menu", &menu));
  ASSERT_EQ(menu.controls.size(), 1u);
  EXPECT_EQ(menu.controls[0].text, "What's This?");
  Click("Menu", menu.controls[0]);
  // Choosing it shows the check box's topic, 1002.
  EXPECT_TRUE(WaitForWindow("Greeting", &shown, shows("Keeps the name for next time.")));
  // The first Escape closes the pop-up; the dialog is focused again so that the second Escape
  // cancels it.
  Command({"xdotool", "key", "Escape"});
  Focus("Greeting");
  Command({"xdotool", "key", "Escape"});
  owner.join();
}

constexpr int kShellEdit = 201;
constexpr ControlTemplate kPageControls[] = {
    Label("Login &shell:", 7, 10, 50, 8),
    Edit(kShellEdit, 60, 8, 110, 12),
};
// Its title becomes the sheet's tab text, which is checked below.
constexpr DialogTemplate kPage = Dialog(0, "Unix", 180, 60, kPageControls, kPageStyle);

TEST(DesktopPresenter, SheetApplyIsEnabledByAChange) {
  // Static, so the captureless page procedure can write it.
  static std::string applied;
  applied.clear();
  PROPSHEETPAGE record;
  record.dwFlags = PSP_DLGINDIRECT;
  record.pszTemplate = reinterpret_cast<const char*>(&kPage);
  // Each edit change sends PSM_CHANGED to the sheet, which enables Apply; on PSN_APPLY the
  // procedure keeps the edit's text and reports PSNRET_NOERROR through DWLP_MSGRESULT.
  record.pfnDlgProc = [](HWND page, UINT message, WPARAM wparam, LPARAM lparam) -> intptr_t {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && HIWORD(wparam) == EN_CHANGE) {
      SendMessage(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      return TRUE;
    }
    if (message == WM_NOTIFY && reinterpret_cast<const PSHNOTIFY*>(lparam)->hdr.code == PSN_APPLY) {
      applied = GetDlgItemText(page, kShellEdit);
      SetWindowLongPtr(page, DWLP_MSGRESULT, PSNRET_NOERROR);
      return TRUE;
    }
    return FALSE;
  };
  HPROPSHEETPAGE page = CreatePropertySheetPage(&record);
  ASSERT_NE(page, nullptr);
  std::atomic<intptr_t> result{-2};
  std::thread owner([&] {
    PROPSHEETHEADER header;
    header.pszCaption = "Account";
    header.nPages = 1;
    header.phpage = &page;
    result = PropertySheet(&header);
  });
  ShownWindow shown;
  ASSERT_TRUE(WaitForWindow("Account", &shown));
  const ShownControl* apply = ControlOf(shown, ID_APPLY_NOW, "button");
  ASSERT_NE(apply, nullptr);
  // Apply stays disabled until a page reports a change.
  EXPECT_FALSE(apply->enabled);
  ASSERT_NE(ControlOf(shown, -1, "tab"), nullptr);
  EXPECT_EQ(ControlOf(shown, -1, "tab")->text, "Unix");
  const ShownControl* edit = ControlOf(shown, kShellEdit, "edit");
  ASSERT_NE(edit, nullptr);
  // The click gives the edit the focus the typing needs.
  Click("Account", *edit);
  Command({"xdotool", "type", "--delay", "30", "/bin/zsh"});
  ASSERT_TRUE(WaitForWindow("Account", &shown, [](const ShownWindow& w) {
    const ShownControl* a = ControlOf(w, ID_APPLY_NOW, "button");
    return a && a->enabled;
  }));
  // Apply is looked up again in the latest read, not in the first one.
  Click("Account", *ControlOf(shown, ID_APPLY_NOW, "button"));
  // The procedure writes applied on the owner thread, so the test polls it.
  EXPECT_TRUE(WaitFor([] { return applied == "/bin/zsh"; }));
  Click("Account", *ControlOf(shown, IDCANCEL, "button"));
  owner.join();
  // After an Apply, Cancel still ends PropertySheet with 1.
  EXPECT_EQ(result, 1);
}

// A 16 by 16 image, which the IconPixmap check below expects back as 16 by 16 pixels.
constexpr char kIconSvg[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="#c00"/></svg>)";
// The length leaves out the string's terminating zero.
const IconResource kIcon = {104, nullptr, "image/svg+xml", reinterpret_cast<const unsigned char*>(kIconSvg),
                            sizeof kIconSvg - 1};
// The first field is the depth: the pop-up at 0 and its items at 1; MFS_DEFAULT makes About the
// default item.
constexpr MenuItemTemplate kIconMenuItems[] = {
    {0, MF_POPUP, 0, "Dispatcher"},
    {1, MF_STRING | MFS_DEFAULT, 40002, "&About ..."},
    {1, MF_SEPARATOR, 0, nullptr},
    {1, MF_STRING, 40001, "E&xit"},
};
// The message the icon sends to its owner window, with the mouse message in lparam.
constexpr UINT kCallback = 1124;

// The panel's watcher exists before the icon is added, so the item finds it and registers.
TEST(DesktopPresenter, IconOnTheBusAndItsMenu) {
  Watcher panel;
  std::atomic<HWND> owner{nullptr};
  std::thread thread([&] {
    HMENU menu = LoadMenuIndirect(Menu(0, kIconMenuItems));
    HWND window = CreateWindow("Dispatcher", [&](HWND w, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
      // A right click on the icon comes in as WM_RBUTTONUP; the owner shows the pop-up's first
      // submenu.
      if (message == kCallback && lparam == WM_RBUTTONUP) {
        TrackPopupMenu(GetSubMenu(menu, 0), TPM_RIGHTBUTTON, 0, 0, w);
      } else if (message == WM_COMMAND && LOWORD(wparam) == 40002) {
        MessageBox(w, "Trevalo Query Dispatcher", "About Dispatcher", MB_OK | MB_ICONINFORMATION);
        // After the box is closed, the quit message ends the thread's loop, which removes the
        // icon.
        PostQuitMessage(0);
      }
      return DefWindowProc(w, message, wparam, lparam);
    });
    NOTIFYICONDATA data;
    data.hWnd = window;
    data.uID = 104;
    // The flags tell Shell_NotifyIcon which fields to read: the callback message, the icon and the
    // tip.
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kCallback;
    data.hIcon = LoadIconIndirect(kIcon);
    std::strcpy(data.szTip, "Trevalo Query Dispatcher - 0 Connections");
    Shell_NotifyIcon(NIM_ADD, &data);
    std::strcpy(data.szTip, "Trevalo Query Dispatcher - 1 Connection");
    data.uFlags = NIF_TIP;
    // Only the tip changes; the panel must see this second text, so the change has to reach the
    // bus.
    Shell_NotifyIcon(NIM_MODIFY, &data);
    owner = window;
    MSG msg;
    while (GetMessage(&msg, nullptr) > 0) DispatchMessage(&msg);
    Shell_NotifyIcon(NIM_DELETE, &data);
    DestroyWindow(window);
    DestroyMenu(menu);
  });
  // Waits up to 10 s for an item to register with the watcher.
  std::string item = panel.Item();
  ASSERT_FALSE(item.empty()) << "no item registered with the watcher";
  // The tip, as a panel reads it.
  std::string tip;
  // Polls, since the modification may reach the bus after the registration.
  EXPECT_TRUE(WaitFor([&] { return (tip = ToolTip(panel, item)) == "Trevalo Query Dispatcher - 1 Connection"; }))
      << tip;
  GVariant* pixmap = panel.Ask(item, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.kde.StatusNotifierItem", "IconPixmap"));
  ASSERT_NE(pixmap, nullptr);
  GVariant* icons = nullptr;
  // Get answers with a variant holding an array of width, height and pixel bytes.
  g_variant_get(pixmap, "(v)", &icons);
  ASSERT_EQ(g_variant_n_children(icons), 1u);
  int width = 0, height = 0;
  g_variant_get_child(icons, 0, "(ii@ay)", &width, &height, nullptr);
  EXPECT_EQ(width, 16);
  EXPECT_EQ(height, 16);
  g_variant_unref(icons);
  g_variant_unref(pixmap);

  // A right click on the icon: the owner's menu; its "About ..." opens the About box.
  ChooseAbout(panel, item);
  ShownWindow box;
  ASSERT_TRUE(WaitForWindow("About Dispatcher", &box));
  // OK closes the box; the procedure then posts quit, and the join waits for the clean-up.
  Click("About Dispatcher", *ControlOf(box, IDOK, "button"));
  thread.join();
}

}  // namespace
