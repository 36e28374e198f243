// The terminal presenter used as a person uses it: a program showing a
// dialog (from its template, with its procedure) or a sheet in a tmux
// pane, keys sent to it, the pane read back.
#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string Run(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// A tmux server of the test's own (its socket in a temporary folder)
// running the form helper in one pane.
class Pane {
 public:
  explicit Pane(const std::string& what) {
    char dir[] = "/tmp/ui_tmux_XXXXXX";
    dir_ = mkdtemp(dir) ? dir : "";
    socket_ = dir_ + "/tmux.sock";
    result_ = dir_ + "/result";
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string bin(self, n > 0 ? size_t(n) : 0);
    bin = bin.substr(0, bin.rfind('/') + 1) + "ui_form_helper";
    Tmux("-f /dev/null new-session -d -x 120 -y 60 " + Quoted(bin + " " + what + " " + result_ + "; sleep 30"));
  }
  ~Pane() {
    Tmux("kill-server");
    std::remove(result_.c_str());
    std::remove(socket_.c_str());
    rmdir(dir_.c_str());
  }
  std::string Tmux(const std::string& args) { return Run("tmux -S " + Quoted(socket_) + " " + args + " 2>&1"); }
  // Keys as tmux names them ("Enter", "Escape") or literal text.
  void Keys(const std::string& keys) { Tmux("send-keys " + keys); }
  std::string Screen() { return Tmux("capture-pane -p -J -S -"); }
  // Waits until the pane shows text; false when it never does (a guard
  // against hanging, not a measure of speed).
  bool Shows(const std::string& text) {
    for (int i = 0; i < 300; ++i) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // What reached the dialog, once the helper has written it.
  std::string Result() {
    for (int i = 0; i < 300; ++i) {
      std::ifstream in(result_);
      std::stringstream text;
      text << in.rdbuf();
      if (!text.str().empty() && text.str().back() == '\n') return text.str();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "";
  }

 private:
  std::string dir_, socket_, result_;
};

bool HaveTmux() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

TEST(TerminalTmux, DialogFilledInAndConfirmed) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
  Pane pane("dialog");
  ASSERT_TRUE(pane.Shows("Choose 1-9")) << pane.Screen();
  EXPECT_TRUE(pane.Shows("|  {102}  Name:   [Ann_____________] [[   OK    ]] |")) << pane.Screen();
  pane.Keys("2 Enter");
  ASSERT_TRUE(pane.Shows("2) [x] Verbose")) << pane.Screen();
  pane.Keys("1 Enter");
  ASSERT_TRUE(pane.Shows("Enter keeps it")) << pane.Screen();
  pane.Keys("Bob Enter");
  ASSERT_TRUE(pane.Shows("1) Name: \"Bob\"")) << pane.Screen();
  pane.Keys("5 Enter");
  ASSERT_TRUE(pane.Shows("Lines to tick or clear")) << pane.Screen();
  pane.Keys("'1 2' Enter");
  ASSERT_TRUE(pane.Shows("|[ ] Files")) << pane.Screen();
  pane.Keys("Enter");
  EXPECT_EQ(pane.Result(), "name Bob\nverbose 1\nweekly 1\nagents 011\nlanguage 0\nresult 1\n") << pane.Screen();
}

TEST(TerminalTmux, SheetChangedAppliedThenCancelled) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/install-deps.sh installs it)";
  Pane pane("sheet");
  ASSERT_TRUE(pane.Shows("pN: page N)")) << pane.Screen();
  EXPECT_TRUE(pane.Shows("4) Apply (disabled)")) << pane.Screen();
  pane.Keys("p2 Enter");
  ASSERT_TRUE(pane.Shows("|   General  [Unix]")) << pane.Screen();
  pane.Keys("2 Enter");
  ASSERT_TRUE(pane.Shows("[   Apply   ]")) << pane.Screen();
  pane.Keys("5 Enter");
  ASSERT_TRUE(pane.Shows("(   Apply   )")) << pane.Screen();
  pane.Keys("Escape Enter");
  // Apply reached both pages (the first was shown, so it was made); the
  // sheet then ended with Cancel, after something had been applied.
  EXPECT_EQ(pane.Result(), "apply general: comment \napply unix: shell /bin/sh, locked 1\nresult 1\n")
      << pane.Screen();
}

}  // namespace
