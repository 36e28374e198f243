// The dispatcher in a host process of its own (ptvdll_test_host): language
// libraries, and the ways the dispatcher ends or restarts its host. System
// events come through the platform's hook, and once from a stand-in for the
// login manager on a private bus.
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/system_events.h"
#include "trvtest/sandbox.h"

namespace {

using platform::Process;

constexpr char kConfigKey[] = "SOFTWARE\\Korvane\\Trevalo Search\\Corvisk\\1.0";

std::string Helper(const char* name) { return std::string(TREVALO_TEST_HELPERS "/") + name; }

// Reads a pipe line by line. A line that does not come within a minute
// means the program under test hangs: the test fails instead of waiting on.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  std::optional<std::string> Next() {
    for (;;) {
      size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 60000) <= 0) return std::nullopt;
      char chunk[4096];
      ssize_t n = read(fd_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  // Every line up to the end of the pipe or the next "ready" line, which
  // is left out.
  std::vector<std::string> UntilReady() {
    std::vector<std::string> lines;
    while (std::optional<std::string> line = Next()) {
      if (line->starts_with("ready ")) {
        ready_pid_ = std::atoi(line->c_str() + 6);
        break;
      }
      lines.push_back(*line);
    }
    return lines;
  }
  pid_t ready_pid() const { return ready_pid_; }

 private:
  int fd_;
  std::string buffer_;
  pid_t ready_pid_ = 0;
};

std::string ReadAll(int fd) {
  std::string all;
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<size_t>(n));
  return all;
}

std::vector<std::string> Arguments(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\0', start);
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

void SetConfig(const char* name, const std::string& value) {
  platform::HKEY key = nullptr;
  ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, kConfigKey, platform::KEY_ALL_ACCESS, &key, nullptr),
            platform::ERROR_SUCCESS);
  ASSERT_EQ(platform::RegSetValue(key, name, platform::REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                                  static_cast<uint32_t>(value.size() + 1)),
            platform::ERROR_SUCCESS);
  platform::RegCloseKey(key);
}

class DispatcherHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // No system bus unless a test brings its own: the machine's must not
    // reach the host.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + sandbox_.Path("no-bus")).c_str(), 1);
  }

  platform::Child Start(std::vector<std::string> commands) {
    commands.insert(commands.begin(), Helper("ptvdll_test_host"));
    platform::SpawnOptions options;
    options.argv = commands;
    options.out = platform::Stdio::kPipe;
    options.err = platform::Stdio::kPipe;
    platform::Result<platform::Child> child = platform::Spawn(options);
    EXPECT_TRUE(child.ok()) << child.status().message();
    return child.ok() ? std::move(*child) : platform::Child{};
  }

  // Waits for the host to end: its exit code, or -1 when it did not end
  // within a minute (then it is ended).
  static int ExitCode(Process& process) {
    if (!process.Wait(std::chrono::minutes(1)).ok()) {
      (void)process.Terminate();
      return -1;
    }
    return process.exit_code().value_or(-1);
  }

  // The host started anew on resume: a new process with the same
  // arguments; the old one has ended with 0. Ends the new one.
  void ExpectRestarted(platform::Child& host, LineReader& out, const std::vector<std::string>& commands) {
    EXPECT_EQ(ExitCode(host.process), 0);
    out.UntilReady();
    pid_t again = out.ready_pid();
    ASSERT_NE(again, 0) << "no new host";
    EXPECT_NE(again, host.process.pid());
    std::vector<std::string> expected = commands;
    expected.insert(expected.begin(), Helper("ptvdll_test_host"));
    EXPECT_EQ(Arguments(again), expected);
    platform::Result<Process> restarted = Process::Open(again);
    ASSERT_TRUE(restarted.ok());
    EXPECT_TRUE(restarted->Terminate().ok());
  }

  trvtest::Sandbox sandbox_;
};

TEST_F(DispatcherHostTest, ConfirmedExitEndsTheHost) {
  platform::Child host = Start({"exit-yes"});
  LineReader out(host.out.get());
  const std::vector<std::string> kExpected = {
      "icon added 104: Trevalo CD-ROM Query Dispatcher",
      "dialog 103",
      "icon deleted 104: Trevalo CD-ROM Query Dispatcher",
  };
  EXPECT_EQ(out.UntilReady(), kExpected);
  EXPECT_EQ(out.ready_pid(), 0);
  EXPECT_EQ(ExitCode(host.process), 0);
}

// A host may end while the dispatcher thread is still showing and closing
// windows: the end must not pull the desktop from under it. The fault shows
// only when the two meet, so several hosts end that way.
TEST_F(DispatcherHostTest, HostEndsCleanlyWhileTheDispatcherIsBusy) {
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    platform::Child host = Start({"exit-busy"});
    EXPECT_EQ(ExitCode(host.process), 0);
  }
}

TEST_F(DispatcherHostTest, RemoveIconMessageTakesTheIconAway) {
  platform::Child host = Start({"remove-icon", "open"});
  LineReader out(host.out.get());
  const std::vector<std::string> kExpected = {
      "icon added 104: Trevalo CD-ROM Query Dispatcher",
      "icon deleted 104: Trevalo CD-ROM Query Dispatcher",
  };
  EXPECT_EQ(out.UntilReady(), kExpected);
  EXPECT_NE(out.ready_pid(), 0);
  EXPECT_TRUE(host.process.Terminate().ok());
}

TEST_F(DispatcherHostTest, ShutdownTakesTheIconAwayAndLeavesTheHost) {
  platform::Child host = Start({});
  LineReader out(host.out.get());
  const bool icon_shown = !out.UntilReady().empty();
  ASSERT_NE(out.ready_pid(), 0);
  ASSERT_TRUE(platform::SendSystemEvent(out.ready_pid(), platform::SystemEvent::kShuttingDown));
  // The icon's line may come after "ready": its thread is not the one that says ready.
  if (!icon_shown) EXPECT_EQ(out.Next(), "icon added 104: Trevalo CD-ROM Query Dispatcher");
  EXPECT_EQ(out.Next(), "icon deleted 104: Trevalo CD-ROM Query Dispatcher");
  EXPECT_TRUE(host.process.Running());
  EXPECT_TRUE(host.process.Terminate().ok());
}

TEST_F(DispatcherHostTest, LanguageLibraryGivesTheTexts) {
  const std::string bin = std::getenv("TREVALO_TEST_BIN");
  struct Case {
    const char* language;  // null: no "Language" value
    std::string app_path;  // empty: no "AppPath" value
    std::vector<std::string> tips;
  };
  const std::vector<std::string> kEnglish = {"Trevalo CD-ROM Query Dispatcher",
                                             "Trevalo Query Dispatcher - 1 Connection",
                                             "Trevalo Query Dispatcher - 2 Connections"};
  const std::vector<std::string> kGerman = {"Trevalo CD-ROM-Abfrageverteiler",
                                            "Trevalo-Abfrageverteiler - 1 Verbindung",
                                            "Trevalo-Abfrageverteiler - 2 Verbindungen"};
  const Case kCases[] = {
      {nullptr, "", kEnglish},
      {"DE", bin, kGerman},
      // Found by name beside the deliverables.
      {"DE", "", kGerman},
      // English in any case: ptvdllen in the test folder is never loaded.
      {"en", TREVALO_TEST_HELPERS, kEnglish},
      // No such library: the built-in texts, and nobody is told.
      {"XX", TREVALO_TEST_HELPERS, kEnglish},
      // A count's text of 80 characters: its first 63 in the tip.
      {"XL", TREVALO_TEST_HELPERS,
       {"Test language loaded", "Trevalo Query Dispatcher - 1 Connection",
        "2 connections: 012345678901234567890123456789012345678901234567"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.language ? c.language : "(none)") + " in " + c.app_path);
    platform::RegDeleteTree(HKEY_CURRENT_USER, kConfigKey);
    if (c.language) SetConfig("Language", c.language);
    if (!c.app_path.empty()) SetConfig("AppPath", c.app_path);
    platform::Child host = Start({"open", "open"});
    LineReader out(host.out.get());
    std::vector<std::string> tips;
    for (const std::string& line : out.UntilReady()) tips.push_back(line.substr(line.find(": ") + 2));
    EXPECT_EQ(tips, c.tips);
    EXPECT_TRUE(host.process.Terminate().ok());
  }
}

TEST_F(DispatcherHostTest, MediaRemovalEndsTheHost) {
  platform::Child host = Start({});
  LineReader out(host.out.get());
  // The icon's line may come before or after "ready": its thread is not the
  // one that says ready.
  std::vector<std::string> lines = out.UntilReady();
  ASSERT_NE(out.ready_pid(), 0);
  ASSERT_TRUE(platform::SendSystemEvent(out.ready_pid(), platform::SystemEvent::kMediaRemoved));
  EXPECT_EQ(ExitCode(host.process), 0);
  std::vector<std::string> rest = out.UntilReady();
  lines.insert(lines.end(), rest.begin(), rest.end());
  const std::vector<std::string> kExpected = {"icon added 104: Trevalo CD-ROM Query Dispatcher",
                                              "icon deleted 104: Trevalo CD-ROM Query Dispatcher"};
  EXPECT_EQ(lines, kExpected);
  // The missing bus was said once, and nothing else.
  std::string err = ReadAll(host.err.get());
  EXPECT_EQ(err.find("no system bus"), err.rfind("no system bus")) << err;
  EXPECT_NE(err.find("ptvdll_test_host: no system bus"), std::string::npos) << err;
}

TEST_F(DispatcherHostTest, ResumeStartsTheHostAgain) {
  const std::vector<std::string> commands = {"open"};
  platform::Child host = Start(commands);
  LineReader out(host.out.get());
  out.UntilReady();
  ASSERT_NE(out.ready_pid(), 0);
  ASSERT_TRUE(platform::SendSystemEvent(out.ready_pid(), platform::SystemEvent::kResumed));
  ExpectRestarted(host, out, commands);
}

// The real path: the login manager's signal on a system bus (a private
// one, its address given as any bus client takes it).
TEST_F(DispatcherHostTest, SleepSignalOnTheSystemBusRestartsTheHost) {
  std::ofstream(sandbox_.Path("bus.conf"))
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <listen>unix:path=" << sandbox_.Path("bus") << "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow user=\"*\"/>\n"
         "    <allow own=\"*\"/>\n"
         "    <allow send_destination=\"*\"/>\n"
         "    <allow receive_sender=\"*\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
  platform::SpawnOptions bus_options;
  bus_options.argv = {"dbus-daemon", "--config-file=" + sandbox_.Path("bus.conf"), "--nofork", "--print-address"};
  bus_options.out = platform::Stdio::kPipe;
  platform::Result<platform::Child> bus = platform::Spawn(bus_options);
  ASSERT_TRUE(bus.ok()) << bus.status().message();
  LineReader bus_out(bus->out.get());
  std::optional<std::string> address = bus_out.Next();
  ASSERT_TRUE(address.has_value());
  setenv("DBUS_SYSTEM_BUS_ADDRESS", address->c_str(), 1);

  const std::vector<std::string> commands = {"open"};
  platform::Child host = Start(commands);
  LineReader out(host.out.get());
  out.UntilReady();
  ASSERT_NE(out.ready_pid(), 0);
  platform::Result<platform::RunResult> signal = platform::RunProgram({Helper("ptvdll_sleep_signal"), *address});
  ASSERT_TRUE(signal.ok());
  EXPECT_EQ(signal->exit_code, 0);
  ExpectRestarted(host, out, commands);
  EXPECT_TRUE(bus->process.Terminate().ok());
}

}  // namespace
