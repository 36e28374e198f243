#include "trvcmn/log.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <ctime>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "platform/error_codes.h"
#include "platform/message_box.h"
#include "platform/presenter.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "trevalo/version.h"
#include "trvtest/sandbox.h"
#include "trvcmn/config.h"
#include "trvcmn/log_stamp.h"

namespace {

namespace fs = std::filesystem;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 3000 && !fs::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fs::exists(path);
}

// One entry of a writer: whole on one line, longer than its format plus 511
// bytes so that it also needs the larger buffer.
std::string EntryText(const std::string& tag, int thread, int i) {
  return tag + " thread " + std::to_string(thread) + " entry " + std::to_string(i) + " " +
         std::string(1500 + i, static_cast<char>('a' + i % 26));
}

constexpr int kThreads = 3;
constexpr int kEntriesPerThread = 40;

// Writes entries from several threads, after the other writers have started
// (so that no start-up deletes the file behind a writer's back).
int WriteEntries() {
  const std::string tag = Env("LOG_TAG");
  std::ofstream(trvtest::ProcessSandboxDir() + "/ready." + tag).put('x');
  if (!WaitForFile(trvtest::ProcessSandboxDir() + "/go")) return 4;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&tag, t] {
      for (int i = 0; i < kEntriesPerThread; ++i) {
        WriteToLog("%s\n", EntryText(tag, t, i).c_str());
      }
    });
  }
  for (std::thread& t : threads) t.join();
  return 0;
}

// Installs a scripted presenter, writes and reports the boxes shown as
// "<count>|<flags>|<text of the first>".
int WriteAndReportBoxes(const std::function<void()>& write) {
  auto presenter = std::make_shared<platform::ScriptedPresenter>();
  platform::SetPresenter(presenter);
  write();
  std::vector<platform::MessageBoxRequest> boxes = presenter->boxes();
  printf("%zu|%u|%s", boxes.size(), boxes.empty() ? 0u : boxes[0].flags,
         boxes.empty() ? "" : boxes[0].text.c_str());
  return 0;
}

int ChildAction(const std::string& action) {
  if (action == "entry") {
    WriteToLog("%s, %s, line %d,\t", "26-Jun-1998 12:46.23", "UNIT", 42);
    WriteToLog("hello %d", 5);
    WriteToLog("\n");
    return 0;
  }
  if (action == "logentry") {
    WriteLogEntry("UNIT", 42, "hello %d", 5);
    return 0;
  }
  if (action == "empty") {
    const char* empty = "";
    WriteToLog(empty, 0);
    return 0;
  }
  if (action == "silent") return 0;
  if (action == "huge") {
    WriteToLog("<%s>", std::string(200000, 'h').c_str());
    return 0;
  }
  if (action == "writers") return WriteEntries();
  if (action == "first") {
    const std::string dir = trvtest::ProcessSandboxDir();
    WriteToLog("first before\n");
    std::ofstream(dir + "/first.wrote").put('x');
    if (!WaitForFile(dir + "/second.wrote")) return 4;
    WriteToLog("first after\n");
    return 0;
  }
  if (action == "second") {
    WriteToLog("second\n");
    std::ofstream(trvtest::ProcessSandboxDir() + "/second.wrote").put('x');
    return 0;
  }
  if (action == "dropped") {
    return WriteAndReportBoxes([] { WriteToLog("lost\n"); });
  }
  if (action == "plant") {
    // Something put at the log's path after start-up (which deleted what
    // was there), as another user could in a shared directory.
    std::string path = Env("LOG_PATH");
    std::string what = Env("PLANT");
    // A write that blocked would otherwise hang the test.
    alarm(60);
    if (what == "fifo" && ::mkfifo(path.c_str(), 0666) != 0) return 5;
    if (what == "link" && ::symlink(Env("LINK_TARGET").c_str(), path.c_str()) != 0) return 5;
    if (what == "foreign") {
      std::ofstream(path) << "not ours\n";
      if (::chown(path.c_str(), 65534, 65534) != 0) return 5;
    }
    return WriteAndReportBoxes([] { WriteToLog("lost\n"); });
  }
  if (action == "full") {
    // The disk fills up in the middle of a text, then has room again.
    WriteToLog("before\n");
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit saved;
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0) return 5;
    struct stat st;
    if (::stat(Env("LOG_PATH").c_str(), &st) != 0) return 5;
    struct rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(st.st_size) + 10;
    if (setrlimit(RLIMIT_FSIZE, &tight) != 0) return 5;
    return WriteAndReportBoxes([&] {
      WriteToLog("%s\n", std::string(1000, 'x').c_str());
      setrlimit(RLIMIT_FSIZE, &saved);
      WriteToLog("after\n");
    });
  }
  if (action == "busy") {
    // The log path made a second name of this running program, which
    // cannot be opened for writing while it runs.
    std::string path = Env("LOG_PATH");
    if (::link(child_process::SelfPath().c_str(), path.c_str()) != 0) return 5;
    return WriteAndReportBoxes([] { WriteToLog("lost\n"); });
  }
  return 2;
}
TRVCMN_CHILD_ACTIONS(ChildAction);

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HKEY root = nullptr;
    ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, trvcmn::kConfigRoot,
                                     platform::KEY_ALL_ACCESS, &root, nullptr), 0u);
    platform::RegDeleteValue(root, "LoggingDirectory");
    platform::RegCloseKey(root);
    std::string self = fs::path(child_process::SelfPath()).filename().string();
    log_path_ = Env("TREVALO_RUNTIME_DIR") + Upper(self.substr(0, self.find('.'))) + ".LOG";
    fs::remove(log_path_);
  }
  using HKEY = platform::HKEY;
  std::string log_path_;  // the log of children of this very program
};

// Header, one entry by the three-call convention, footer.
TEST_F(LogFileTest, HeaderEntryAndFooter) {
  platform::RunResult r = child_process::Run("entry");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string log = ReadFile(log_path_);
  const std::regex expected(
      "\\*{21}\r\n\r\n"
      "Trevalo Search Corvisk\r\n"
      "\\(Build ID " + std::to_string(TREVALO_BUILD_NUMBER) +
      " built on \\w{3} \\w{3} \\d\\d \\d\\d:\\d\\d:\\d\\d \\d{4} \\)\r\n"
      "\r\nLog file generated on ([^\r\n]+) at ([^\r\n]+)\\.\r\n\r\n"
      "26-Jun-1998 12:46\\.23, UNIT, line 42,\thello 5\n"
      "\r\nLogfile completed on ([^\r\n]+) at ([^\r\n]+)\r\n"
      "-{21}\r\n");
  EXPECT_TRUE(std::regex_match(log, expected)) << log;
  EXPECT_EQ(fs::status(log_path_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// The helper writes the same entry as the three calls, stamped now.
TEST_F(LogFileTest, WriteLogEntryWritesPrefixMessageAndLineEnd) {
  platform::RunResult r = child_process::Run("logentry");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string log = ReadFile(log_path_);
  const std::regex entry(
      "\r\n\\d\\d-[A-Z][a-z]{2}-\\d{4} \\d\\d:\\d\\d\\.\\d\\d, UNIT, line 42,\thello 5\n\r\n");
  EXPECT_TRUE(std::regex_search(log, entry)) << log;
}

TEST_F(LogFileTest, EmptyFormatStillWritesTheHeader) {
  platform::RunResult r = child_process::Run("empty");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::string log = ReadFile(log_path_);
  EXPECT_TRUE(log.starts_with("*********************\r\n\r\nTrevalo Search Corvisk\r\n")) << log;
  EXPECT_NE(log.find("Logfile completed on"), std::string::npos);
}

TEST_F(LogFileTest, TextLongerThanTheBufferIsWrittenWhole) {
  platform::RunResult r = child_process::Run("huge");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(ReadFile(log_path_).find("<" + std::string(200000, 'h') + ">"), std::string::npos);
}

TEST_F(LogFileTest, ProcessThatNeverWritesLeavesNoFile) {
  std::ofstream(log_path_) << "left by an earlier process\n";
  platform::RunResult r = child_process::Run("silent");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_FALSE(fs::exists(log_path_));
}

// Two processes of one program, three threads each, append to one file:
// every entry arrives whole and once, each process writes one header and
// one footer.
TEST_F(LogFileTest, TwoProcessesAppendToOneLog) {
  const std::string dir = trvtest::ProcessSandboxDir();
  fs::remove(dir + "/go");
  std::vector<platform::Process> writers;
  for (const char* tag : {"A", "B"}) {
    platform::Result<platform::Child> child = child_process::Start("writers", {{"LOG_TAG", tag}});
    ASSERT_TRUE(child.ok()) << child.status().message();
    writers.push_back(std::move(child->process));
  }
  ASSERT_TRUE(WaitForFile(dir + "/ready.A"));
  ASSERT_TRUE(WaitForFile(dir + "/ready.B"));
  std::ofstream(dir + "/go").put('x');
  for (platform::Process& p : writers) {
    ASSERT_TRUE(p.Wait().ok());
    EXPECT_EQ(p.exit_code(), 0);
  }

  std::map<std::string, int> seen;
  int headers = 0, footers = 0;
  std::istringstream log(ReadFile(log_path_));
  for (std::string line; std::getline(log, line);) {
    if (line == "Trevalo Search Corvisk\r") ++headers;
    if (line.starts_with("Logfile completed on")) ++footers;
    if (line.starts_with("A thread") || line.starts_with("B thread")) ++seen[line];
  }
  EXPECT_EQ(headers, 2);
  EXPECT_EQ(footers, 2);
  for (const char* tag : {"A", "B"}) {
    for (int t = 0; t < kThreads; ++t) {
      for (int i = 0; i < kEntriesPerThread; ++i) {
        std::string entry = EntryText(tag, t, i);
        ASSERT_EQ(seen[entry], 1) << entry.substr(0, 40);
        seen.erase(entry);
      }
    }
  }
  EXPECT_TRUE(seen.empty()) << "torn or foreign lines: " << seen.size();
}

// A second process of the program discards the first one's log; both go on
// in the new file, where only the second writes a header.
TEST_F(LogFileTest, SecondProcessStartsAFreshLog) {
  const std::string dir = trvtest::ProcessSandboxDir();
  platform::Result<platform::Child> child = child_process::Start("first");
  ASSERT_TRUE(child.ok()) << child.status().message();
  platform::Process first = std::move(child->process);
  ASSERT_TRUE(WaitForFile(dir + "/first.wrote"));
  platform::RunResult second = child_process::Run("second");
  EXPECT_EQ(second.exit_code, 0) << second.output;
  ASSERT_TRUE(first.Wait().ok());
  EXPECT_EQ(first.exit_code(), 0);

  std::string log = ReadFile(log_path_);
  EXPECT_EQ(log.find("first before"), std::string::npos) << log;
  size_t header = log.find("Trevalo Search Corvisk");
  size_t second_text = log.find("second\n");
  size_t first_after = log.find("first after\n");
  ASSERT_NE(header, std::string::npos) << log;
  EXPECT_EQ(log.find("Trevalo Search Corvisk", header + 1), std::string::npos) << log;
  ASSERT_NE(second_text, std::string::npos) << log;
  ASSERT_NE(first_after, std::string::npos) << log;
  EXPECT_LT(header, second_text);
  EXPECT_LT(second_text, first_after);
  // Both processes end their part with a footer.
  size_t footer = log.find("Logfile completed on");
  ASSERT_NE(footer, std::string::npos);
  EXPECT_NE(log.find("Logfile completed on", footer + 1), std::string::npos) << log;
}

// The path and lock name of a program, from its file name and the
// configured directory.
TEST_F(LogFileTest, PathAndLockNaming) {
  const std::string dir = trvtest::ProcessSandboxDir();
  struct Case {
    const char* program;
    const char* logging_directory;  // below the sandbox; null: not set
    const char* log;                // below the sandbox
    const char* lock;               // in the runtime directory
  };
  constexpr Case kCases[] = {
      // Not configured: the user's private runtime folder.
      {"front.exe", nullptr, "/run/FRONT.LOG", "FRONT TRVCMN CD-ROM LogFile mutex"},
      {"Front", nullptr, "/run/FRONT.LOG", "FRONT TRVCMN CD-ROM LogFile mutex"},
      {"front.tar.gz", nullptr, "/run/FRONT.LOG", "FRONT TRVCMN CD-ROM LogFile mutex"},
      // The configured directory is a prefix used as it stands.
      {"front.exe", "/logs", "/logsFRONT.LOG", "FRONT TRVCMN CD-ROM LogFile mutex"},
      {"front.exe", "/my.dir/", "/my.dir/FRONT.LOG", "FRONT TRVCMN CD-ROM LogFile mutex"},
      {"back.bin", "/my.dir/", "/my.dir/BACK.LOG", "BACK TRVCMN CD-ROM LogFile mutex"},
  };
  fs::create_directories(dir + "/my.dir");
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.program) + " " + (c.logging_directory ? c.logging_directory : "-"));
    std::string program = child_process::CopySelf(dir + "/app", c.program);
    std::string configured = c.logging_directory ? dir + c.logging_directory : "";
    if (c.logging_directory != nullptr) {
      ASSERT_EQ(SetRegValue(trvcmn::kConfigRoot, "LoggingDirectory", configured), 1);
    } else {
      SetUp();
    }
    fs::remove(dir + c.log);
    fs::remove(dir + "/run/" + c.lock);
    platform::RunResult r = child_process::Run("entry", {child_process::LibraryPathEnv()}, program);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(ReadFile(dir + c.log).find("hello 5"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir + "/run/" + c.lock));
    std::string recorded;
    ASSERT_EQ(GetRegValue(trvcmn::kConfigRoot, "Temp Directory", recorded), 1);
    EXPECT_EQ(recorded, c.logging_directory ? configured : Env("TREVALO_RUNTIME_DIR"));
    fs::remove(program);
  }
}

// Without a runtime folder of the user's own there is no log: never one in
// the shared temporary folder.
TEST_F(LogFileTest, NoPrivateFolderNoLog) {
  const std::string dir = trvtest::ProcessSandboxDir();
  const std::string open_to_all = dir + "/open";
  fs::create_directories(open_to_all);
  fs::permissions(open_to_all, fs::perms::all);
  std::string program = child_process::CopySelf(dir + "/app", "front.exe");
  platform::RunResult r = child_process::Run(
      "dropped", {child_process::LibraryPathEnv(), {"TREVALO_RUNTIME_DIR", open_to_all}}, program);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output, "0|0|");
  EXPECT_TRUE(fs::is_empty(open_to_all));
  EXPECT_FALSE(fs::exists(Env("TMPDIR") + "FRONT.LOG"));
  std::string recorded = "unchanged";
  ASSERT_EQ(GetRegValue(trvcmn::kConfigRoot, "Temp Directory", recorded), 1);
  EXPECT_EQ(recorded, "");
  fs::remove(program);
}

// What another user could put at the log's path in a shared directory is
// neither written through nor waited on: the texts are dropped as for a
// directory where no log can be made, and the thing stays as it was.
TEST_F(LogFileTest, ForeignThingsAtThePathAreRefused) {
  const std::string dir = trvtest::ProcessSandboxDir() + "/shared/";
  fs::create_directories(dir);
  ASSERT_EQ(SetRegValue(trvcmn::kConfigRoot, "LoggingDirectory", dir), 1);
  const std::string program = child_process::CopySelf(dir + "app", "front.exe");
  const std::string path = dir + "FRONT.LOG";
  const std::string target = trvtest::ProcessSandboxDir() + "/elsewhere.txt";
  for (const char* what : {"fifo", "link", "foreign"}) {
    SCOPED_TRACE(what);
    if (std::string(what) == "foreign" && geteuid() != 0) {
      std::cout << "[  NOTE    ] a file of another user needs root to set up; not tried\n";
      continue;
    }
    fs::remove(path);
    std::ofstream(target) << "keep\n";
    platform::RunResult r = child_process::Run(
        "plant",
        {child_process::LibraryPathEnv(), {"LOG_PATH", path}, {"PLANT", what},
         {"LINK_TARGET", target}},
        program);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output, "0|0|");
    EXPECT_EQ(ReadFile(target), "keep\n");
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    if (std::string(what) == "fifo") {
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
    } else if (std::string(what) == "link") {
      EXPECT_TRUE(S_ISLNK(st.st_mode));
    } else {
      EXPECT_EQ(st.st_uid, 65534u);
      EXPECT_EQ(ReadFile(path), "not ours\n");
    }
  }
  fs::remove(path);
  fs::remove(program);
}

// A disk that fills up in the middle of an append: the failure is shown,
// the cut text is taken back, and a later append goes through.
TEST_F(LogFileTest, DiskFullDuringAnAppend) {
  const std::string dir = trvtest::ProcessSandboxDir() + "/full/";
  fs::create_directories(dir);
  ASSERT_EQ(SetRegValue(trvcmn::kConfigRoot, "LoggingDirectory", dir), 1);
  const std::string program = child_process::CopySelf(dir + "app", "front.exe");
  platform::RunResult r = child_process::Run(
      "full", {child_process::LibraryPathEnv(), {"LOG_PATH", dir + "FRONT.LOG"}}, program);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output, "1|0|Error writting to " + dir + "FRONT.LOG.\nThe disk is full.");
  const std::string log = ReadFile(dir + "FRONT.LOG");
  EXPECT_NE(log.find("before\nafter\n"), std::string::npos) << log;
  EXPECT_EQ(log.find('x'), std::string::npos) << log;
  fs::remove(program);
}

// A log entry's time stamp has the English month names even when the host
// program has switched to a locale of its own.
TEST(LogTimeStamp, EnglishMonthsWhateverTheLocale) {
  // A German locale of our own, never the machine's files.
  const std::string locales = trvtest::ProcessSandboxDir() + "/locales";
  fs::create_directories(locales);
  platform::Result<std::string> localedef = platform::FindProgram("localedef");
  if (!localedef.ok()) GTEST_SKIP() << "localedef (package locales) is not installed";
  platform::Result<platform::RunResult> made = platform::RunProgram(
      {*localedef, "-i", "de_DE", "-f", "UTF-8", locales + "/de_DE.UTF-8"});
  ASSERT_TRUE(made.ok()) << made.status().message();
  setenv("LOCPATH", locales.c_str(), 1);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    unsetenv("LOCPATH");
    GTEST_SKIP() << "no de_DE.UTF-8 locale could be made in " << locales;
  }
  std::tm march{};
  march.tm_mon = 2;
  char german[16];
  std::strftime(german, sizeof german, "%b", &march);
  EXPECT_STRNE(german, "Mar") << "the German locale is not in force";

  constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (int month = 0; month < 12; ++month) {
    std::tm t{};
    t.tm_mday = 6;
    t.tm_mon = month;
    t.tm_year = 98;
    t.tm_hour = 9;
    t.tm_min = 46;
    t.tm_sec = 3;
    EXPECT_EQ(trvcmn::LogTimeStamp(t), std::string("06-") + kMonths[month] + "-1998 09:46.03");
  }
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
}

// A directory where the file cannot be created: every text is dropped
// without a message.
TEST_F(LogFileTest, UncreatableFileDropsTextsSilently) {
  std::string absent = trvtest::ProcessSandboxDir() + "/absent/";
  ASSERT_EQ(SetRegValue(trvcmn::kConfigRoot, "LoggingDirectory", absent), 1);
  platform::RunResult r = child_process::Run("dropped");
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output, "0|0|");
  EXPECT_FALSE(fs::exists(absent));
}

// A file that exists but cannot be written: each failing append shows the
// write failure message with the cause, and the program goes on.
TEST_F(LogFileTest, FailingAppendShowsTheCause) {
  std::string dir = trvtest::ProcessSandboxDir() + "/busy/";
  fs::create_directories(dir);
  ASSERT_EQ(SetRegValue(trvcmn::kConfigRoot, "LoggingDirectory", dir), 1);
  std::string program = child_process::CopySelf(dir + "app", "busy.exe");
  platform::RunResult r = child_process::Run(
      "busy", {child_process::LibraryPathEnv(), {"LOG_PATH", dir + "BUSY.LOG"}}, program);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  // Four header lines and the text, each tried and reported.
  EXPECT_EQ(r.output, "5|0|Error writting to " + dir +
                          "BUSY.LOG.\nSHARE.EXE was not loaded, or a shared region was locked.");
}

}  // namespace
