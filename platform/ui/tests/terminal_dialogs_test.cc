// The terminal presenter's dialogs, sheets, menus, help and icons, on a
// pseudo-terminal and without one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fake_dialog.h"
#include "platform/presenter.h"

namespace {

using namespace platform;
using namespace platform::testing;

// Flushes first so that buffered presenter output reaches the file. It then rewinds and reads from
// the start, so every call returns everything written so far, not only what is new.
std::string Contents(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

// A presenter on a pseudo-terminal, with what it prints kept in a file.
class Terminal {
 public:
  // The presenter reads from the slave end as its terminal, and Type writes into the master, so
  // the bytes arrive as typed input. Output goes to a temporary file, so printed() holds only what
  // the presenter wrote.
  Terminal() {
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    out_ = std::tmpfile();
    presenter_ = std::make_unique<TerminalPresenter>(slave_, out_);
  }
  // The presenter goes first so that its form threads are joined before the file and descriptors
  // they use are closed.
  ~Terminal() {
    presenter_.reset();
    std::fclose(out_);
    close(master_);
    close(slave_);
  }
  TerminalPresenter& presenter() { return *presenter_; }
  // An ASSERT inside a void member returns from Type only; the test carries on after the failure
  // is recorded.
  void Type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
  std::string printed() { return Contents(out_); }
  // Joins the forms still asking.
  void Stop() { presenter_.reset(); }

 private:
  // These stay -1 until openpty fills them in.
  int master_ = -1, slave_ = -1;
  std::FILE* out_ = nullptr;
  std::unique_ptr<TerminalPresenter> presenter_;
};

// Typed keys and what reached the dialog. DialogShown returns before
// anything is typed: the dialog's own thread never waits for the person.
TEST(TerminalDialogs, FormActsAsTyped) {
  // log lists the actions FakeDialog recorded, in order. shows is a piece of text that must appear
  // somewhere in the printed output; it is left empty when a case checks no text.
  struct Case {
    const char* keys;
    std::vector<std::string> log;
    intptr_t result;
    const char* shows = "";  // drawn at some point
  };
  const Case kCases[] = {
      {"2\n\n", {"check 102 1", "press 1"}, IDOK, "  2) [x] Verbose"},
      {"1\nBob\n\n", {"type 101 Bob", "press 1"}, IDOK},
      // Typed UTF-8 reaches the dialog in its code page; what it lacks as '?'.
      {"1\nGr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80\n\n", {"type 101 Gr\xFC\xDF \x80 ?", "press 1"}, IDOK},
      {"1\n\n1\n \n\x1b\n", {"type 101 ", "close"}, IDCANCEL},  // Enter keeps the text, a blank empties it
      {"3\n\n", {"check 103 1", "press 1"}, IDOK},
      {"5\n2 3\n\n", {"tick 105 1 1", "tick 105 2 0", "press 1"}, IDOK},
      {"5\n2 9\n\n", {"press 1"}, IDOK},  // a line that is not there: nothing ticked
      {"6\n2\n8\n", {"select 106 1", "press 2"}, IDCANCEL, "|  >German"},
      {"9\n\x04", {"press 3", "close"}, IDCANCEL, "|[x] Mail"},  // Select All, then end of input: Esc
      {"?1\n!2\n1\nesc\n", {"help 101", "right-click 102", "help 102", "close"}, IDCANCEL,
       "Help (topic 1102):\nTopic of control 102\n"},
      {"\x04", {"close"}, IDCANCEL},  // end of input at once
      {"x\n99\n\n", {"press 1"}, IDOK, "(not possible now)"},
  };
  // Every case gets a fresh terminal and dialog, so keys typed ahead and output never carry over
  // between cases.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.keys);
    Terminal term;
    FakeDialog dialog(SampleDialog(), &term.presenter());
    // The no-op deleter lets the presenter share a stack object without deleting it.
    auto driver = std::shared_ptr<DialogDriver>(&dialog, [](DialogDriver*) {});
    term.presenter().DialogShown(driver);
    // Typing only after DialogShown returns still works, because the pseudo-terminal buffers the
    // bytes until the form reads them.
    term.Type(c.keys);
    // A false result means the form never ended the dialog. The printed output shows where it
    // stopped.
    ASSERT_TRUE(dialog.WaitEnded()) << term.printed();
    // Stopping joins the form thread before the output is read. It also happens before dialog,
    // which was declared after term and so is destroyed first, goes away.
    term.Stop();
    std::string printed = term.printed();
    EXPECT_EQ(dialog.log(), c.log) << printed;
    EXPECT_EQ(dialog.result(), c.result);
    EXPECT_NE(printed.find(c.shows), std::string::npos) << printed;
  }
}

// "?1" asks for help on field 1, so the help text follows the field list; Esc then closes the
// dialog.
TEST(TerminalDialogs, FormListsFieldsInTabOrder) {
  Terminal term;
  FakeDialog dialog(SampleDialog(), &term.presenter());
  term.presenter().DialogShown(std::shared_ptr<DialogDriver>(&dialog, [](DialogDriver*) {}));
  term.Type("?1\n\x1b\n");
  ASSERT_TRUE(dialog.WaitEnded());
  term.Stop();
  std::string printed = term.printed();
  const char* kFields[] = {
      "  1) Name: \"Ann\"\n",         "  2) [ ] Verbose\n",
      "  3) ( ) Daily\n",             "  4) (*) Weekly\n",
      "  5) Agents: 2 of 3 ticked\n", "  6) Language: \"English\", 2 lines\n",
      "  7) OK (Enter)\n",            "  8) Cancel\n",
      "  9) Select All\n",            "Help (topic 1101):\nTopic of control 101\n",
  };
  // Each search starts at the previous match, so the lines must appear in this order. A missing
  // line leaves at unchanged, so the lines after it are still checked.
  size_t at = 0;
  for (const char* field : kFields) {
    size_t found = printed.find(field, at);
    EXPECT_NE(found, std::string::npos) << field << "\n" << printed;
    if (found != std::string::npos) at = found;
  }
  EXPECT_NE(printed.find("+- Sample ---"), std::string::npos);
}

// A button whose handler shows a second modal dialog: the second is asked
// while the first waits, then the first again.
TEST(TerminalDialogs, NestedDialogIsAskedInTurn) {
  // Field 9 presses Select All on outer, and its handler blocks until inner ends. "2\n\n"
  // therefore goes to inner, which ticks Verbose and then presses OK. "\x1b\n" then closes outer,
  // whose log shows only its own press and close.
  Terminal term;
  FakeDialog outer(SampleDialog(), &term.presenter());
  DialogSnapshot inner_shot = SampleDialog();
  inner_shot.caption = "Inner";
  FakeDialog inner(inner_shot, &term.presenter());
  outer.OnPress(kSelectAll, [&] {
    term.presenter().DialogShown(std::shared_ptr<DialogDriver>(&inner, [](DialogDriver*) {}));
    inner.WaitEnded();  // as a modal loop inside the handler would
  });
  term.presenter().DialogShown(std::shared_ptr<DialogDriver>(&outer, [](DialogDriver*) {}));
  term.Type("9\n2\n\n\x1b\n");
  ASSERT_TRUE(outer.WaitEnded()) << term.printed();
  term.Stop();
  EXPECT_EQ(inner.log(), (std::vector<std::string>{"check 102 1", "press 1"}));
  EXPECT_EQ(outer.log(), (std::vector<std::string>{"press 3", "close"}));
}

// "p2" selects the second page, logged zero-based as "page 1". A result of 1 follows OK, and
// "1\nnew\n\n" shows that an OK after a change also logs "apply". Picking field 3 presses button
// 2, which ends the sheet with 0 and nothing applied.
TEST(TerminalDialogs, SheetPagesApplyOkCancel) {
  struct Case {
    const char* keys;
    std::vector<std::string> log;
    intptr_t result;
  };
  const Case kCases[] = {
      {"4\n\x1b\n", {"close"}, 0},  // Apply is disabled before a change: refused
      {"p2\n2\n5\n\n", {"page 1", "check 302 1", "press 12321", "apply", "press 1"}, 1},
      {"1\nnew\n\n", {"type 201 new", "press 1", "apply"}, 1},
      {"1\nnew\n3\n", {"type 201 new", "press 2"}, 0},
      {"p3\n\x1b\n", {"close"}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.keys);
    Terminal term;
    FakeDialog sheet(SampleSheet(), &term.presenter(), SampleSheetPages());
    // The no-op deleter again keeps the presenter from deleting the stack object sheet.
    term.presenter().DialogShown(std::shared_ptr<DialogDriver>(&sheet, [](DialogDriver*) {}));
    term.Type(c.keys);
    ASSERT_TRUE(sheet.WaitEnded()) << term.printed();
    term.Stop();
    EXPECT_EQ(sheet.log(), c.log) << term.printed();
    EXPECT_EQ(sheet.result(), c.result);
  }
}

// Without a terminal nothing waits and nothing is changed.
TEST(TerminalDialogs, WithoutTerminalNothingIsChanged) {
  // A pipe is not a terminal. The presenter closes each dialog at once and prints why, and the
  // bytes written here stay unread.
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  (void)!write(in[1], "1\nx\n\n", 5);  // not a terminal: never read
  std::FILE* out = std::tmpfile();
  {
    TerminalPresenter terminal(in[0], out);
    FakeDialog dialog(SampleDialog(), &terminal);
    terminal.DialogShown(std::shared_ptr<DialogDriver>(&dialog, [](DialogDriver*) {}));
    // The dialog has already ended when DialogShown returns, so nothing waited for input.
    EXPECT_TRUE(dialog.ended());
    EXPECT_EQ(dialog.log(), std::vector<std::string>{"close"});
    FakeDialog sheet(SampleSheet(), &terminal, SampleSheetPages());
    terminal.DialogShown(std::shared_ptr<DialogDriver>(&sheet, [](DialogDriver*) {}));
    EXPECT_EQ(sheet.log(), std::vector<std::string>{"close"});
    EXPECT_EQ(sheet.result(), 0);
    // The menu is still printed as numbered choices, but with no terminal TrackMenu returns 0,
    // meaning no command.
    EXPECT_EQ(terminal.TrackMenu({nullptr, 0, 0, {{0, "E&xit", 1011, 0}}}), 0u);
  }
  std::string printed = Contents(out);
  EXPECT_NE(printed.find("+- Sample ---"), std::string::npos) << printed;
  EXPECT_NE(printed.find("(no terminal to ask: Cancel)"), std::string::npos) << printed;
  EXPECT_NE(printed.find("  1) Exit\n(no terminal to ask: no command)\n"), std::string::npos) << printed;
  std::fclose(out);
  close(in[0]);
  close(in[1]);
}

TEST(TerminalDialogs, MenuAsNumberedChoices) {
  // The first member of each item is its depth, so About is inside More. Separators, grayed items
  // and popups get no number. Choices are numbered 1 to 4 in order, which makes About 3 and Exit
  // 4.
  const MenuRequest kMenu{nullptr, 0, 0,
                          {{0, "&Open", 40001, MFS_DEFAULT},
                           {0, "", 0, MF_SEPARATOR},
                           {0, "&Log", 40003, MF_CHECKED},
                           {0, "Print", 40004, MF_GRAYED},
                           {0, "More", 0, MF_POPUP},
                           {1, "&About ...", 40002, 0},
                           {0, "E&xit", 1011, 0}}};
  struct Case {
    const char* keys;
    uint32_t command;
  };
  // "9" and "Print" are not choices, so the menu asks again until "4" picks Exit. An empty line,
  // Esc and end of input all return 0.
  const Case kCases[] = {
      {"3\n", 40002}, {"1\n", 40001}, {"\n", 0}, {"\x1b\n", 0}, {"9\nPrint\n4\n", 1011}, {"\x04", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.keys);
    Terminal term;
    // The keys are typed before TrackMenu is called. The call reads them from the
    // pseudo-terminal's buffer and returns the chosen command.
    term.Type(c.keys);
    EXPECT_EQ(term.presenter().TrackMenu(kMenu), c.command);
    std::string printed = term.printed();
    EXPECT_NE(printed.find("  1) Open (default)\n     ----\n  2) [x] Log\n     Print (not available)\n"
                           "  More >\n    3) About ...\n  4) Exit\n"),
              std::string::npos)
        << printed;
  }
}

TEST(TerminalDialogs, HelpAndIconsPrintAsLines) {
  std::FILE* out = std::tmpfile();
  {
    // Input -1 is enough here because help and icons only print and never ask.
    TerminalPresenter terminal(-1, out);
    terminal.ShowHelp({nullptr, "zeruzovoruDE.hlp", 1001, "Schaltet die Protokollierung f\xFCr alle ein."});
    terminal.NotifyIconChanged({NotifyIconEvent::Action::kAdded, nullptr, 104, "Trevalo CD-ROM Query Dispatcher"});
    terminal.NotifyIconChanged(
        {NotifyIconEvent::Action::kModified, nullptr, 104, "Trevalo Query Dispatcher - 1 Connection"});
    terminal.NotifyIconChanged({NotifyIconEvent::Action::kDeleted, nullptr, 104, ""});
  }
  // The help text's byte \xFC is printed as the UTF-8 bytes \xC3\xBC. A removed icon prints no
  // text after its label.
  EXPECT_EQ(Contents(out),
            "Help (topic 1001):\nSchaltet die Protokollierung f\xC3\xBCr alle ein.\n"
            "icon added: Trevalo CD-ROM Query Dispatcher\n"
            "icon changed: Trevalo Query Dispatcher - 1 Connection\n"
            "icon removed\n");
  std::fclose(out);
}

}  // namespace
