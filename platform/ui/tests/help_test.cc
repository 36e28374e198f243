/*
 * Drives the help engine behind WinHelp through a scripted presenter that records help pop-ups,
 * menus and message boxes instead of showing them, and checks those records after each call. Two
 * help files are written into the sandbox while globals are initialised. In them ".topic N" opens
 * a topic, "#" lines are skipped, and ".whatsthis" gives the word on the context menu. The dialog
 * template and the zero-ended help map tie control ids to topics, so each request can be traced
 * from the call to what the presenter saw.
 */
#include "platform/help.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/message_box.h"
#include "platform/presenter.h"
#include "platform/window.h"
#include "trvtest/sandbox.h"

namespace {

using namespace platform;

// Defined before the help files below, so within this translation unit it is constructed first and
// WriteFile can already use it.
const trvtest::Sandbox kSandbox;

// Restores the default presenter on scope exit, so a test that stops at a failed ASSERT does not
// leave its scripted presenter behind for the next test.
class PresenterScope {
 public:
  explicit PresenterScope(std::shared_ptr<Presenter> p) { SetPresenter(std::move(p)); }
  ~PresenterScope() { SetPresenter(nullptr); }
};

// Binary mode keeps the German file's CRLF line ends byte for byte. The temporary stream is
// flushed and closed at the end of its statement, so the file is complete before the path is
// returned.
std::string WriteFile(const std::string& name, const std::string& text) {
  std::string path = kSandbox.Path(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The expected results show how topic text is cut. Topic 1002 here comes out as "Closes the
// dialog.\nNothing changes.", with its blank lines and its "#" line dropped. The line before the
// first topic belongs to no topic.
const std::string kEnglish = WriteFile("zeruzovoru.hlp",
                                       "Help for the indexer's dialogs.\n"
                                       ".topic 1001\n"
                                       "Ticks the agents whose debug output goes to the log.\n"
                                       ".topic 1002\n"
                                       "\n"
                                       "Closes the dialog.\n"
                                       "# written by hand\n"
                                       "Nothing changes.\n"
                                       "\n");
// CP1252, CRLF line ends, the menu's word in German.
const std::string kGerman = WriteFile("zeruzovoruDE.hlp",
                                      "# Hilfe\r\n"
                                      ".whatsthis Direkthilfe\r\n"
                                      ".topic 1001\r\n"
                                      "W\xE4hlt die Agenten, deren Meldungen ins Protokoll gehen.\r\n"
                                      ".topic 1002\r\n"
                                      "Schlie\xDFt den Dialog.\r\n");

constexpr int kAgents = 1083, kClose = 1, kUnmapped = 1090;
// Pairs of control id and topic, read up to the 0, 0 pair; kUnmapped has no pair, so it gets
// neither help nor a menu.
constexpr uint32_t kHelpMap[] = {kAgents, 1001, kClose, 1002, 0, 0};

constexpr ControlTemplate kControls[] = {
    CheckList(kAgents, 7, 7, 100, 60),
    Button(kUnmapped, "Refresh", 7, 70, 50, 14),
    DefButton(kClose, "Close", 129, 7, 50, 14),
};
constexpr DialogTemplate kDialog = Dialog(142, "Debug Logging", 186, 95, kControls, kDialogStyle | DS_CONTEXTHELP);

intptr_t NothingHandled(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A modeless dialog of the test's thread, for its controls.
class DialogScope {
 public:
  DialogScope() : dialog_(CreateDialogIndirectParam(kDialog, nullptr, NothingHandled, 0)) {}
  ~DialogScope() { DestroyWindow(dialog_); }
  HWND get() const { return dialog_; }
  HWND item(int id) const { return GetDlgItem(dialog_, id); }

 private:
  HWND dialog_;
};

// The help commands carry either a topic number or this map's address in the same data argument,
// so the pointer travels as an integer.
uintptr_t Map() { return reinterpret_cast<uintptr_t>(kHelpMap); }

// What the person saw of menus and help, in order.
std::vector<std::string> MenusAndHelp(const ScriptedPresenter& p) {
  std::vector<std::string> out;
  for (const std::string& line : p.seen()) {
    if (line.starts_with("menu") || line.starts_with("help")) out.push_back(line);
  }
  return out;
}

// Routes help requests as the context-help dialogs do, to the German file.
intptr_t RoutesHelp(HWND dialog, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_HELP:
      // For WM_HELP the lParam points at a HELPINFO whose hItemHandle is the control asked about,
      // and HELP_WM_HELP shows its topic without a menu.
      WinHelp(reinterpret_cast<HELPINFO*>(l)->hItemHandle, kGerman.c_str(), HELP_WM_HELP, Map());
      return TRUE;
    case WM_CONTEXTMENU:
      // For WM_CONTEXTMENU the wParam is the window clicked; for the background that is the dialog
      // itself, which matches nothing in the map.
      WinHelp(reinterpret_cast<HWND>(w), kGerman.c_str(), HELP_CONTEXTMENU, Map());
      return TRUE;
    case WM_COMMAND:
      // EndDialog runs only for Close, and its kClose becomes DialogBoxIndirectParam's result;
      // every other command returns FALSE.
      return LOWORD(w) == kClose && EndDialog(dialog, kClose);
    default:
      return FALSE;
  }
}

// F1 and right clicks as a person gives them.
TEST(WinHelp, F1AndRightClickInADialog) {
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  // Only one choice is queued, because only the right click on Close opens a menu; the German file
  // names that menu's item.
  scripted->QueueMenuChoice(1);
  scripted->OnDialog("Debug Logging", [](DialogDriver& d) {
    d.AskHelp(kAgents);
    d.RightClick(kClose);
    d.RightClick(-1);  // the background: the dialog itself, not in the map
    d.Press(kClose);
  });
  // Blocks while the scripted steps run. F1 on the agents list gives topic 1001, the right click
  // on Close gives the menu and then topic 1002, and pressing Close ends the dialog.
  intptr_t result = DialogBoxIndirectParam(kDialog, nullptr, RoutesHelp, 0);
  EXPECT_EQ(result, kClose);
  const std::vector<std::string> kSeen = {
      "help 1001: W\xE4hlt die Agenten, deren Meldungen ins Protokoll gehen.",
      "menu: Direkthilfe -> 1",
      "help 1002: Schlie\xDFt den Dialog.",
  };
  EXPECT_EQ(MenusAndHelp(*scripted), kSeen);
}

TEST(WinHelp, ControlHelpFromTheFileOfTheLanguage) {
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  DialogScope dialog;
  ASSERT_NE(dialog.get(), nullptr);
  EXPECT_TRUE(WinHelp(dialog.item(kAgents), kEnglish.c_str(), HELP_WM_HELP, Map()));
  EXPECT_TRUE(WinHelp(dialog.item(kClose), kGerman.c_str(), HELP_WM_HELP, Map()));
  // Not in the map, and the dialog's own background: nothing at all.
  EXPECT_TRUE(WinHelp(dialog.item(kUnmapped), kEnglish.c_str(), HELP_WM_HELP, Map()));
  // Returns TRUE although nothing is shown; the empty menus() below confirms no menu opened for
  // the background.
  EXPECT_TRUE(WinHelp(dialog.get(), kEnglish.c_str(), HELP_CONTEXTMENU, Map()));

  std::vector<HelpPopup> shown = scripted->help();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].window, dialog.item(kAgents));
  EXPECT_EQ(shown[0].file, kEnglish);
  EXPECT_EQ(shown[0].topic, 1001u);
  EXPECT_EQ(shown[0].text, "Ticks the agents whose debug output goes to the log.");
  EXPECT_EQ(shown[1].topic, 1002u);
  EXPECT_EQ(shown[1].text, "Schlie\xDFt den Dialog.");
  EXPECT_TRUE(scripted->menus().empty());
  EXPECT_TRUE(scripted->boxes().empty());
}

TEST(WinHelp, ContextMenuLeadsToTheTopic) {
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  DialogScope dialog;
  // Once the queue is empty the presenter answers 0, which dismisses the third menu below and
  // shows no topic after it.
  scripted->QueueMenuChoice(1);  // the menu's one item
  EXPECT_TRUE(WinHelp(dialog.item(kClose), kEnglish.c_str(), HELP_CONTEXTMENU, Map()));
  scripted->QueueMenuChoice(1);
  EXPECT_TRUE(WinHelp(dialog.item(kAgents), kGerman.c_str(), HELP_CONTEXTMENU, Map()));
  EXPECT_TRUE(WinHelp(dialog.item(kAgents), kEnglish.c_str(), HELP_CONTEXTMENU, Map()));  // dismissed
  EXPECT_TRUE(WinHelp(dialog.item(kUnmapped), kEnglish.c_str(), HELP_CONTEXTMENU, Map()));  // no menu

  const std::vector<std::string> kSeen = {
      "menu: &What's This? -> 1",
      "help 1002: Closes the dialog.\nNothing changes.",
      "menu: Direkthilfe -> 1",
      "help 1001: W\xE4hlt die Agenten, deren Meldungen ins Protokoll gehen.",
      "menu: &What's This? -> 0",
  };
  EXPECT_EQ(MenusAndHelp(*scripted), kSeen);
  ASSERT_EQ(scripted->menus().size(), 3u);
  EXPECT_EQ(scripted->menus()[0].owner, dialog.item(kClose));
}

TEST(WinHelp, TheEngineReportsWhatItCannotShow) {
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  const std::string missing = kSandbox.Path("nothing.hlp");
  struct Case {
    std::string path;
    uint32_t topic;
    std::string box;  // what the person reads
  };
  const Case kCases[] = {
      {missing, 1001, "Cannot read the help file " + missing + ": No such file or directory."},
      {kEnglish, 4711, "The help file " + kEnglish + " has no topic 4711."},
      {kSandbox.dir(), 1001, "Cannot read the help file " + kSandbox.dir() + ": not a help file."},
      {WriteFile("number.hlp", ".topic 1001\nok\n.topic 10x2\n"), 1001,
       "Cannot read the help file " + kSandbox.Path("number.hlp") + ": line 3: \"10x2\" is not a topic number."},
      {WriteFile("twice.hlp", ".topic 7\na\n.topic 7\nb\n"), 7,
       "Cannot read the help file " + kSandbox.Path("twice.hlp") + ": line 3: topic 7 comes twice."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_TRUE(WinHelp(nullptr, c.path.c_str(), HELP_CONTEXTPOPUP, c.topic));
    ASSERT_FALSE(scripted->boxes().empty());
    EXPECT_EQ(scripted->boxes().back().text, c.box);
    EXPECT_EQ(scripted->boxes().back().caption, "Help");
  }
  EXPECT_EQ(scripted->boxes().size(), std::size(kCases));
  EXPECT_TRUE(scripted->help().empty());

  // The same file serves once it is whole.
  EXPECT_TRUE(WinHelp(nullptr, kEnglish.c_str(), HELP_CONTEXT, 1002));
  // HELP_CONTENTS with data 0 shows the file's first topic, here 1001.
  EXPECT_TRUE(WinHelp(nullptr, kGerman.c_str(), HELP_CONTENTS, 0));
  ASSERT_EQ(scripted->help().size(), 2u);
  EXPECT_EQ(scripted->help()[1].topic, 1001u);  // the file's first
}

TEST(WinHelp, BadCallsShowNothing) {
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  struct Case {
    const char* what;
    const char* file;
    UINT command;
    uintptr_t data;
  };
  const Case kCases[] = {
      {"no file", nullptr, HELP_CONTEXT, 1001},
      {"unknown command", kEnglish.c_str(), 0x77, 1001},
      {"control help without a map", kEnglish.c_str(), HELP_WM_HELP, 0},
      {"context menu without a map", kEnglish.c_str(), HELP_CONTEXTMENU, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Cleared before each call, so the check below proves that this call set the error.
    SetLastError(0);
    EXPECT_FALSE(WinHelp(nullptr, c.file, c.command, c.data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_TRUE(WinHelp(nullptr, kEnglish.c_str(), HELP_QUIT, 0));
  EXPECT_TRUE(scripted->seen().empty());
}

}  // namespace
