/*
 * Checks menus built from resource templates: the tree LoadMenu makes, what the presenter is shown
 * and which of its answers TrackPopupMenu passes on, check, enable and default states, and what
 * destroyed handles do. Icons loaded from the same kind of resource table are checked too. A
 * template lists items flat with a depth, and an MF_POPUP item holds the deeper items that follow
 * it. Tracking hands the presenter a MenuRequest whose lines flatten the menu, so the tests can
 * compare every item's state as a number.
 */
#include "platform/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/message_queue.h"
#include "platform/presenter.h"
#include "platform/window.h"
#include "trvtest/sandbox.h"

namespace {

using namespace platform;

const trvtest::Sandbox kSandbox;

class PresenterScope {
 public:
  explicit PresenterScope(std::shared_ptr<Presenter> p) { SetPresenter(std::move(p)); }
  ~PresenterScope() { SetPresenter(nullptr); }
};

constexpr uint32_t kExit = 1011, kAbout = 40002, kVerbose = 301, kQuiet = 302, kOld = 303;

// A menu bar with one pop-up holding a nested pop-up, a separator, a
// checked, a grayed and a default item.
constexpr MenuItemTemplate kTrayItems[] = {
    {0, MF_POPUP, 0, "Tray"},
    {1, MF_STRING | MFS_DEFAULT, kAbout, "&About ..."},
    {1, MF_POPUP, 0, "&Logging"},
    {2, MF_CHECKED, kVerbose, "&Verbose"},
    {2, MF_STRING, kQuiet, "&Quiet"},
    {1, MF_SEPARATOR, 0, nullptr},
    {1, MF_GRAYED, kOld, "Old"},
    {1, MF_STRING, kExit, "E&xit"},
};
// Item 1 sits two levels below the item before it.
constexpr MenuItemTemplate kSkippedLevel[] = {{0, MF_POPUP, 0, "Tray"}, {2, MF_STRING, 1, "Lost"}};
constexpr MenuTemplate kMenus[] = {Menu(116, kTrayItems), Menu(117, kSkippedLevel)};
// Only the menu part of the table is filled; LoadMenu finds ids in kMenus through a
// ResourceSource.
const TrevaloResourceTable kTable = MakeResourceTable({}, {}, kMenus);

TEST(Menu, TemplateBuildsTheTree) {
  ResourceSource resources(&kTable);
  HMENU bar = LoadMenu(resources, 116);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(GetMenuItemCount(bar), 1);
  EXPECT_EQ(GetMenuItemID(bar, 0), UINT(-1));  // a pop-up has no command
  HMENU tray = GetSubMenu(bar, 0);
  ASSERT_NE(tray, nullptr);
  // Five, because Verbose and Quiet belong to the Logging pop-up, not to the tray: About, Logging,
  // the separator, Old and Exit.
  EXPECT_EQ(GetMenuItemCount(tray), 5);
  // A pop-up reports -1 like the bar's Tray item, and the separator reports 0; position 5 is past
  // the end and also gives -1.
  const UINT kIds[] = {kAbout, UINT(-1), 0, kOld, kExit};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GetMenuItemID(tray, i), kIds[i]) << i;
  EXPECT_EQ(GetMenuItemID(tray, 5), UINT(-1));
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(tray, 1)), 2);
  EXPECT_EQ(GetSubMenu(tray, 0), nullptr);
  EXPECT_TRUE(DestroyMenu(bar));

  SetLastError(0);
  EXPECT_EQ(LoadMenu(resources, 999), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  // Menu 117 exists, but its depth jumps from 0 to 2, so it fails as bad data rather than as a
  // missing name.
  EXPECT_EQ(LoadMenu(resources, 117), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

// What the presenter was shown, one line per item.
std::vector<std::string> Lines(const MenuRequest& menu) {
  std::vector<std::string> out;
  for (const MenuLine& l : menu.lines) {
    // Each line reads depth, text, command and flags, so a separator's empty text leaves two
    // spaces in a row.
    out.push_back(std::to_string(l.depth) + " " + l.text + " " + std::to_string(l.command) + " " +
                  std::to_string(l.flags));
  }
  return out;
}

TEST(Menu, TrackingReturnsOnlyACommandTheMenuOffers) {
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  HWND owner = CreateWindow("Menu owner", {});
  ASSERT_NE(owner, nullptr);
  ResourceSource resources(&kTable);
  HMENU bar = LoadMenu(resources, 116);
  HMENU tray = GetSubMenu(bar, 0);
  struct Case {
    uint32_t scripted;
    intptr_t returned;
  };
  // A command comes back only if it belongs to an enabled item anywhere in the tracked menu,
  // nested pop-ups included; dismissing, a grayed item or an unknown id all give 0.
  constexpr Case kCases[] = {
      {kAbout, kAbout},   {kExit, kExit},
      {kQuiet, kQuiet},   // from the nested pop-up
      {0, 0},             // dismissed
      {kOld, 0},          // grayed
      {12345, 0},         // not in the menu
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.scripted);
    scripted->QueueMenuChoice(c.scripted);
    EXPECT_EQ(TrackPopupMenu(tray, TPM_RIGHTBUTTON | TPM_RETURNCMD, 40, 50, owner), c.returned);
  }
  ASSERT_EQ(scripted->menus().size(), std::size(kCases));
  const MenuRequest shown = scripted->menus()[0];
  EXPECT_EQ(shown.owner, owner);
  EXPECT_EQ(shown.x, 40);
  EXPECT_EQ(shown.y, 50);
  // The flags follow the template: About's default shows 4096, the Logging pop-up 16, checked
  // Verbose 8, the separator 2048, grayed Old 1, and plain MF_STRING items 0. Depth counts from
  // the tracked tray, not from the bar, so the nested items are at 1.
  const std::vector<std::string> kLines = {
      "0 &About ... 40002 4096", "0 &Logging 0 16", "1 &Verbose 301 8", "1 &Quiet 302 0",
      "0  0 2048",               "0 Old 303 1",     "0 E&xit 1011 0",
  };
  EXPECT_EQ(Lines(shown), kLines);
  // The summary lists item texts without the separator, joined by "|", and ends with the
  // presenter's answer.
  EXPECT_EQ(scripted->seen()[0], "menu: &About ...|&Logging|&Verbose|&Quiet|Old|E&xit -> 40002");
  DestroyMenu(bar);
  DestroyWindow(owner);
}

TEST(Menu, WithoutReturnCommandTheChoiceIsPostedToTheOwner) {
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  HWND owner = CreateWindow("Menu owner", {});
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(menu, MF_STRING, kExit, "Exit"));
  scripted->QueueMenuChoice(kExit);
  // Without TPM_RETURNCMD the call returns 1 instead of the command. The command reaches the
  // owner's queue as WM_COMMAND, with the id in the low word and lParam 0.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RIGHTBUTTON, 0, 0, owner), 1);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, owner, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_COMMAND);
  EXPECT_EQ(msg.wParam, MAKEWPARAM(kExit, 0));
  EXPECT_EQ(msg.lParam, 0);
  // Dismissed: nothing reaches the owner.
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RIGHTBUTTON, 0, 0, owner), 0);
  EXPECT_FALSE(PeekMessage(&msg, owner, PM_REMOVE));
  // No owner: the menu is not shown at all.
  SetLastError(0);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(scripted->menus().size(), 2u);
  DestroyMenu(menu);
  DestroyWindow(owner);
}

TEST(Menu, CheckEnableAndDefault) {
  ResourceSource resources(&kTable);
  HMENU bar = LoadMenu(resources, 116);
  HMENU tray = GetSubMenu(bar, 0);
  // By command, found inside the nested pop-up; the previous state comes back.
  EXPECT_EQ(CheckMenuItem(bar, kVerbose, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(tray, kVerbose, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(CheckMenuItem(tray, 4, MF_BYPOSITION | MF_CHECKED), MF_UNCHECKED);  // Exit
  EXPECT_EQ(CheckMenuItem(tray, 9, MF_BYPOSITION | MF_CHECKED), UINT(-1));
  EXPECT_EQ(CheckMenuItem(tray, 12345, MF_CHECKED), UINT(-1));
  EXPECT_EQ(EnableMenuItem(tray, kOld, MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(tray, kExit, MF_GRAYED), MF_ENABLED);
  // One default per menu: setting one clears the other; -1 clears all.
  EXPECT_TRUE(SetMenuDefaultItem(tray, kExit, false));
  EXPECT_TRUE(SetMenuDefaultItem(tray, 3, true));  // Old
  SetLastError(0);
  // Unlike CheckMenuItem, this search stays among the tray's own items, so the nested Verbose is
  // not found.
  EXPECT_FALSE(SetMenuDefaultItem(tray, kVerbose, false));  // not the tray's own item
  EXPECT_EQ(GetLastError(), ERROR_MENU_ITEM_NOT_FOUND);

  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  HWND owner = CreateWindow("Menu owner", {});
  scripted->QueueMenuChoice(kOld);  // enabled again: now a choice
  EXPECT_EQ(TrackPopupMenu(tray, TPM_RETURNCMD, 0, 0, owner), intptr_t(kOld));
  scripted->QueueMenuChoice(kExit);  // grayed now
  EXPECT_EQ(TrackPopupMenu(tray, TPM_RETURNCMD, 0, 0, owner), 0);
  // After the calls above, About has lost its default and shows 0, Old is enabled and the default
  // and shows 4096, and Exit shows 9, checked 8 plus grayed 1.
  const std::vector<std::string> kLines = {
      "0 &About ... 40002 0", "0 &Logging 0 16", "1 &Verbose 301 8", "1 &Quiet 302 0",
      "0  0 2048",            "0 Old 303 4096",  "0 E&xit 1011 9",
  };
  EXPECT_EQ(Lines(scripted->menus()[0]), kLines);
  // Passing -1 clears every default; Exit is still grayed from before, as the returned MF_GRAYED
  // shows.
  EXPECT_TRUE(SetMenuDefaultItem(tray, UINT(-1), false));
  EXPECT_EQ(EnableMenuItem(tray, kExit, MF_ENABLED), MF_GRAYED);
  DestroyMenu(bar);
  DestroyWindow(owner);
}

TEST(Menu, HandlesThatAreGoneFailCleanly) {
  // Destroying a menu takes its pop-ups with it.
  HMENU outer = CreatePopupMenu();
  HMENU inner = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(outer, MF_POPUP, reinterpret_cast<uintptr_t>(inner), "Inner"));
  ASSERT_TRUE(AppendMenu(inner, MF_STRING, 7, "Seven"));
  EXPECT_EQ(GetSubMenu(outer, 0), inner);
  EXPECT_TRUE(DestroyMenu(outer));
  SetLastError(0);
  // The inner pop-up went with outer, so its handle fails every call from here on.
  EXPECT_FALSE(DestroyMenu(inner));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
  EXPECT_EQ(GetMenuItemCount(inner), -1);
  EXPECT_EQ(CheckMenuItem(inner, 7, MF_CHECKED), UINT(-1));
  EXPECT_FALSE(AppendMenu(inner, MF_STRING, 8, "Eight"));
  // The menu handle is checked before the missing owner, so the error below names the menu.
  EXPECT_EQ(TrackPopupMenu(inner, TPM_RETURNCMD, 0, 0, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);

  // A pop-up destroyed on its own first, then its holder (the order a
  // program may well use).
  outer = CreatePopupMenu();
  inner = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(outer, MF_POPUP, reinterpret_cast<uintptr_t>(inner), "Inner"));
  EXPECT_TRUE(DestroyMenu(inner));
  // The item stays in outer but its pop-up is gone, so GetSubMenu gives nullptr while the count is
  // still 1.
  EXPECT_EQ(GetSubMenu(outer, 0), nullptr);
  EXPECT_EQ(GetMenuItemCount(outer), 1);

  // A pop-up has one holder and no menu holds itself.
  HMENU other = CreatePopupMenu();
  HMENU loose = CreatePopupMenu();
  ASSERT_TRUE(AppendMenu(outer, MF_POPUP, reinterpret_cast<uintptr_t>(loose), "Loose"));
  // loose already belongs to outer. Of the next two calls, the first would make loose hold its own
  // holder and the second would make other hold itself.
  EXPECT_FALSE(AppendMenu(other, MF_POPUP, reinterpret_cast<uintptr_t>(loose), "Twice"));
  EXPECT_FALSE(AppendMenu(loose, MF_POPUP, reinterpret_cast<uintptr_t>(outer), "Cycle"));
  EXPECT_FALSE(AppendMenu(other, MF_POPUP, reinterpret_cast<uintptr_t>(other), "Self"));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(DestroyMenu(outer));
  EXPECT_TRUE(DestroyMenu(other));
}

// A 1x1 PNG and a small SVG of our own.
constexpr unsigned char kPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4,
    0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x50, 0x48, 0x38, 0xF0,
    0x1F, 0x00, 0x04, 0x24, 0x02, 0x40, 0xEA, 0xA7, 0x61, 0xC6, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45,
    0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,
};
constexpr char kSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><circle cx="8" cy="8" r="6"/></svg>)";
// Sizes leave out the SVG literal's closing NUL. Entry 118 carries SVG bytes under a PNG type, so
// LoadIcon checks contents against the type. Entry 119's type is one it does not draw.
const IconResource kIcons[] = {
    {102, nullptr, "image/png", kPng, sizeof kPng},
    {104, nullptr, "image/svg+xml", reinterpret_cast<const unsigned char*>(kSvg), sizeof kSvg - 1},
    {118, nullptr, "image/png", reinterpret_cast<const unsigned char*>(kSvg), sizeof kSvg - 1},  // not a PNG
    {119, nullptr, "image/gif", kPng, sizeof kPng},  // a type we do not draw
};

TEST(Icon, LoadedOncePerImage) {
  const TrevaloResourceTable table = MakeResourceTable({}, {}, {}, kIcons);
  ResourceSource resources(&table);
  HICON png = LoadIcon(resources, 102);
  HICON svg = LoadIcon(resources, 104);
  ASSERT_NE(png, nullptr);
  ASSERT_NE(svg, nullptr);
  EXPECT_NE(png, svg);
  EXPECT_EQ(LoadIcon(resources, 102), png);
  EXPECT_EQ(IconImage(png)->id, 102u);
  // The image refers to the resource's own bytes, not a copy.
  EXPECT_EQ(IconImage(png)->data, kPng);
  EXPECT_EQ(std::string(IconImage(svg)->media_type), "image/svg+xml");

  struct Bad {
    uint32_t id;
    uint32_t error;
  };
  constexpr Bad kBad[] = {{118, ERROR_INVALID_DATA}, {119, ERROR_INVALID_DATA}, {200, ERROR_RESOURCE_NAME_NOT_FOUND}};
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.id);
    SetLastError(0);
    EXPECT_EQ(LoadIcon(resources, b.id), nullptr);
    EXPECT_EQ(GetLastError(), b.error);
  }
  EXPECT_EQ(IconImage(reinterpret_cast<HICON>(&table)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ICON_HANDLE);
}

}  // namespace
