/*
 * Covers message boxes from flag word to answer. Helpers turn the flags into a button list and a
 * default button. The scripted presenter answers from a queue and records every box. The terminal
 * presenter prints the box and reads a choice on a terminal; with no terminal, it takes the answer
 * that changes nothing. Tests either install a presenter with PresenterScope or build a
 * TerminalPresenter directly on an input descriptor and an output file.
 */
#include "platform/message_box.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/presenter.h"

namespace {

using namespace platform;

// Installs a presenter for one test and puts the terminal one back after.
class PresenterScope {
 public:
  explicit PresenterScope(std::shared_ptr<Presenter> p) { SetPresenter(std::move(p)); }
  ~PresenterScope() { SetPresenter(nullptr); }
};

// Everything a presenter printed, from a temporary file.
std::string Contents(std::FILE* f) {
  // The presenter's writes leave the position at the end, so reading must start over from the
  // beginning.
  std::rewind(f);
  std::string text;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  return text;
}

TEST(MessageBox, ButtonsAndDefaults) {
  struct Case {
    uint32_t flags;
    std::vector<int> buttons;
    int default_id;
  };
  const Case kCases[] = {
      {MB_OK, {IDOK}, IDOK},
      {MB_OKCANCEL | MB_ICONERROR, {IDOK, IDCANCEL}, IDOK},
      {MB_OKCANCEL | MB_DEFBUTTON2, {IDOK, IDCANCEL}, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, {IDYES, IDNO}, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO},
      {MB_YESNO | MB_DEFBUTTON3, {IDYES, IDNO}, IDYES},  // past the last button: the first
      {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL},
      {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, IDABORT},
      {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY},
      {0x0000000E, {IDOK}, IDOK},  // a button set we do not know
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.flags);
    std::vector<int> ids;
    for (const MessageBoxButton& b : MessageBoxButtons(c.flags)) ids.push_back(b.id);
    EXPECT_EQ(ids, c.buttons);
    EXPECT_EQ(MessageBoxDefault(c.flags), c.default_id);
  }
}

TEST(MessageBox, ScriptedPresenterRecordsAndAnswers) {
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  scripted->QueueAnswer(IDNO);
  // Answers are used in order, one per box. IDYES is not a button of the OK box, so that box gets
  // its default IDOK. Once the queue is empty the default is used too, so the Retry box answers
  // IDCANCEL through MB_DEFBUTTON2.
  scripted->QueueAnswer(IDYES);  // not a button of an OK box: the box's default
  int not_a_window = 0;
  // The scripted presenter records the owner as given, so any pointer serves as one here.
  HWND owner = reinterpret_cast<HWND>(&not_a_window);
  EXPECT_EQ(MessageBox(owner, "Exit now?", "Dispatcher", MB_YESNO | MB_ICONQUESTION), IDNO);
  EXPECT_EQ(MessageBox(nullptr, "Saved.", "Note", MB_OK), IDOK);
  EXPECT_EQ(MessageBox(nullptr, "Retry?", "Disk", MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);  // queue empty
  auto boxes = scripted->boxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].owner, owner);
  EXPECT_EQ(boxes[0].text, "Exit now?");
  EXPECT_EQ(boxes[0].caption, "Dispatcher");
  EXPECT_EQ(boxes[0].flags, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(boxes[2].text, "Retry?");
}

TEST(MessageBox, ScriptedPresenterFromManyThreads) {
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Every box text is a distinct number t*100+i, at most 349, so the 400 slots below show
    // whether any box was lost between threads.
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) MessageBox(nullptr, std::to_string(t * 100 + i), "load", MB_OK);
    });
  }
  for (auto& t : threads) t.join();
  std::vector<bool> seen(400);
  for (const MessageBoxRequest& b : scripted->boxes()) seen[std::stoi(b.text)] = true;
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(seen[t * 100 + i]) << t * 100 + i;
  }
}

// With nobody to ask, the answer changes nothing, whatever the default
// button; only TREVALO_ASSUME_YES=1 agrees, and only to a Yes or an OK.
TEST(MessageBox, TerminalWithoutTtyTakesTheSafeAnswer) {
  struct Case {
    uint32_t flags;
    const char* assume_yes;  // null: not set
    int answer;
    const char* printed;
  };
  // Traced from the cases: the header joins the caption, an icon label and the text. Cancel is
  // taken where there is one, otherwise No, and Abort for the abort set. The variable counts only
  // as "1", and then only a Yes or OK button is taken; the Retry box still answers Cancel and its
  // note offers no hint. An OK-only box prints just the header.
  constexpr Case kCases[] = {
      {MB_YESNO | MB_ICONQUESTION, nullptr, IDNO,
       "Trevalo [Question]: Error writing.\n(no terminal to ask: No; TREVALO_ASSUME_YES=1 would answer Yes)\n"},
      {MB_YESNO | MB_ICONQUESTION, "1", IDYES,
       "Trevalo [Question]: Error writing.\n(no terminal to ask: Yes, as TREVALO_ASSUME_YES=1 says)\n"},
      {MB_YESNO, "yes", IDNO, "Trevalo: Error writing.\n(no terminal to ask: No; TREVALO_ASSUME_YES=1 would answer Yes)\n"},
      {MB_OKCANCEL | MB_ICONERROR, nullptr, IDCANCEL,
       "Trevalo [Error]: Error writing.\n(no terminal to ask: Cancel; TREVALO_ASSUME_YES=1 would answer OK)\n"},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, "1", IDYES,
       "Trevalo: Error writing.\n(no terminal to ask: Yes, as TREVALO_ASSUME_YES=1 says)\n"},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, nullptr, IDCANCEL,
       "Trevalo: Error writing.\n(no terminal to ask: Cancel; TREVALO_ASSUME_YES=1 would answer Yes)\n"},
      {MB_RETRYCANCEL, "1", IDCANCEL, "Trevalo: Error writing.\n(no terminal to ask: Cancel)\n"},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, "1", IDABORT, "Trevalo: Error writing.\n(no terminal to ask: Abort)\n"},
      {MB_OK, nullptr, IDOK, "Trevalo: Error writing.\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.printed);
    if (c.assume_yes != nullptr) {
      setenv("TREVALO_ASSUME_YES", c.assume_yes, 1);
    } else {
      unsetenv("TREVALO_ASSUME_YES");
    }
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    (void)!write(in[1], "1\n", 2);  // not a terminal: never read
    std::FILE* out = std::tmpfile();
    TerminalPresenter terminal(in[0], out);
    EXPECT_EQ(terminal.ShowMessageBox({nullptr, "Error writing.", "Trevalo", c.flags}), c.answer);
    EXPECT_EQ(Contents(out), c.printed);
    std::fclose(out);
    close(in[0]);
    close(in[1]);
  }
  // Unset so that later tests start without the variable.
  unsetenv("TREVALO_ASSUME_YES");
}

TEST(MessageBox, TerminalAsksOnATty) {
  struct Case {
    const char* typed;
    uint32_t flags;
    int answer;
  };
  constexpr Case kCases[] = {
      {"2\n", MB_YESNO, IDNO},
      {"yes\n", MB_YESNO | MB_DEFBUTTON2, IDYES},
      {"\n", MB_YESNO | MB_DEFBUTTON2, IDNO},          // Enter: the default
      {"maybe\n3\ncancel\n", MB_OKCANCEL, IDCANCEL},  // asked again until it fits
      {"\x04", MB_YESNO, IDNO},  // end of input (^D): no answer, so the one that changes nothing
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    int master, slave;
    // The typed text goes into the master side and the presenter reads it from the slave, which is
    // a terminal, so it asks.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    (void)!write(master, c.typed, std::string(c.typed).size());
    std::FILE* out = std::tmpfile();
    TerminalPresenter terminal(slave, out);
    EXPECT_EQ(terminal.ShowMessageBox({nullptr, "Continue?", "Setup", c.flags}), c.answer);
    // The prompt numbers the buttons from 1, which is how "2" chose No in the first case.
    EXPECT_NE(Contents(out).find("1) "), std::string::npos);
    std::fclose(out);
    close(master);
    close(slave);
  }
}

TEST(MessageBox, TerminalIsTheDefaultPresenter) {
  SetPresenter(std::make_shared<ScriptedPresenter>());
  SetPresenter(nullptr);
  // SetPresenter(nullptr) puts the terminal presenter back rather than leaving the slot empty.
  EXPECT_NE(dynamic_cast<TerminalPresenter*>(GetPresenter().get()), nullptr);
}

}  // namespace
