// zeruzovoru: the indexer. Indexes the roots of every enabled agent into
// the index, incrementally; with --watch keeps the index current until
// stopped. While it runs it owns the window the search client looks for.
#include <getopt.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "indexer.h"
#include "log_entry.h"
#include "platform/error_codes.h"
#include "platform/message_queue.h"
#include "platform/ui_types.h"
#include "platform/window.h"
#include "trvcmn/agent.h"
#include "trvcmn/config.h"
#include "trvcmn/log.h"
#include "trvidx/index_writer.h"
#include "root_locations.h"
#include "trevalo/version.h"
#include "watch_loop.h"
#include "watcher.h"

namespace {

constexpr char kProgram[] = "zeruzovoru";
// The caption the search client finds the indexer by.
constexpr char kCaption[] = "Trevalo Search Lindor 97 Indexer";
// The configuration's number of reading workers (REG_DWORD; absent or 0:
// one per core).
constexpr char kWorkersValue[] = "IndexWorkers";
// Beyond this, more workers only cost memory and fight over the disk.
constexpr unsigned kMaxWorkers = 64;

std::atomic<bool> g_stop{false};

void OnSignal(int) { g_stop.store(true); }

void Usage(std::FILE* out) {
  std::fputs(
      "Usage: zeruzovoru [options]\n"
      "Indexes the documents of every enabled agent. Unchanged documents are\n"
      "skipped, changed ones read again, removed ones dropped.\n"
      "\n"
      "  -w, --watch        after indexing, keep the index current as files change,\n"
      "                     until interrupted (SIGINT, SIGTERM)\n"
      "  -i, --index DIR    the index directory (default: the configured one)\n"
      "  -q, --quiet        no progress bar\n"
      "  -b, --batch N      commit after every N documents written (default 500),\n"
      "                     or sooner after 1.5 MB of their text\n"
      "  -j, --workers N    read documents on N threads (default: the configured\n"
      "                     IndexWorkers, else one per core; at most 64)\n"
      "  -h, --help         show this text\n"
      "  -V, --version      show the version\n",
      out);
}

// The window lives on a thread of its own, so that other processes' requests
// (restore, bring to front) are answered while the indexing runs.
class IndexerWindow {
 public:
  IndexerWindow() {
    thread_ = std::thread([this] { Run(); });
    while (!ready_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~IndexerWindow() {
    quit_.store(true);
    thread_.join();
  }
  IndexerWindow(const IndexerWindow&) = delete;
  IndexerWindow& operator=(const IndexerWindow&) = delete;

 private:
  void Run() {
    platform::EnsureMessageQueue();
    platform::HWND window = platform::CreateWindow(
        kCaption, [](platform::HWND w, platform::UINT m, platform::WPARAM wp, platform::LPARAM lp) {
          // Closing the window asks the indexer to stop.
          if (m == platform::WM_CLOSE) {
            g_stop.store(true);
            return platform::LRESULT{0};
          }
          return platform::DefWindowProc(w, m, wp, lp);
        });
    if (window == nullptr) std::fprintf(stderr, "%s: cannot create the indexer window\n", kProgram);
    ready_.store(true);
    // Polled rather than woken by a posted quit, so that ending never
    // depends on a message reaching this thread.
    platform::MSG msg;
    while (!quit_.load()) {
      while (platform::PeekMessage(&msg, nullptr, platform::PM_REMOVE)) platform::DispatchMessage(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (window != nullptr) platform::DestroyWindow(window);
  }

  std::thread thread_;
  std::atomic<bool> quit_{false};
  std::atomic<bool> ready_{false};
};

class Progress {
 public:
  explicit Progress(bool shown) : shown_(shown), start_(Clock::now()) {}

  void Update(uint64_t done, uint64_t total) {
    if (!shown_) return;
    auto now = Clock::now();
    if (done != total && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    constexpr int kWidth = 30;
    int filled = total == 0 ? kWidth : static_cast<int>(kWidth * done / total);
    std::fprintf(stderr, "\r[%s%s] %llu/%llu %.1f docs/s ", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '-').c_str(), static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(total), done / Elapsed());
    if (done == total) std::fputc('\n', stderr);
  }
  double Elapsed() const {
    return std::max(1e-3, std::chrono::duration<double>(Clock::now() - start_).count());
  }

 private:
  using Clock = std::chrono::steady_clock;
  bool shown_;
  Clock::time_point start_;
  Clock::time_point last_{};
};

void LogFailure(const std::string& location, uint32_t code) {
  // A document without text (binary data) is skipped without a word.
  if (code == platform::ERROR_BAD_FORMAT) return;
  const std::string_view reason =
      zeruzovoru::kSkipReasonNames[static_cast<size_t>(zeruzovoru::SkipReasonOf(code))];
  std::fprintf(stderr, "%s: cannot read %s: %.*s (error %u)\n", kProgram, location.c_str(),
               static_cast<int>(reason.size()), reason.data(), code);
  zeruzovoru::LogEntry(__LINE__, "cannot read " + location + ": error " + std::to_string(code));
}

// "3 documents: 1 read, 0 unchanged, 0 removed, 2 skipped (1 no text, 1 failed)"
std::string Summary(const zeruzovoru::RunStats& s) {
  auto number = [](uint64_t n) { return std::to_string(n); };
  std::string text = number(s.listed) + " documents: " + number(s.read) + " read, " + number(s.unchanged) +
                     " unchanged, " + number(s.removed) + " removed, " + number(s.Skipped()) + " skipped";
  std::string reasons;
  for (size_t i = 0; i < s.skipped.size(); ++i) {
    if (s.skipped[i] == 0) continue;
    reasons += (reasons.empty() ? "" : ", ") + number(s.skipped[i]) + " " +
               std::string(zeruzovoru::kSkipReasonNames[i]);
  }
  if (!reasons.empty()) text += " (" + reasons + ")";
  if (s.kept != 0) text += ", " + number(s.kept) + " kept (folders that could not be listed)";
  return text;
}

// What a run is told besides the agents and the index.
struct Settings {
  bool quiet = false;
  uint64_t batch = zeruzovoru::RunOptions().batch;
  unsigned workers = 0;  // 0: as configured
};

// The configured number of workers, else the cores this process may run on.
unsigned ConfiguredWorkers() {
  uint32_t configured = 0;
  if (GetRegValue(trvcmn::kConfigRoot, kWorkersValue, &configured) && configured != 0)
    return std::min<uint32_t>(configured, kMaxWorkers);
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) return std::min<unsigned>(CPU_COUNT(&cpus), kMaxWorkers);
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxWorkers);
}

// A whole number in [1, max] for option name, or 0 after saying what is wrong.
uint64_t PositiveNumber(const char* name, const char* text, uint64_t max) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long n = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || n == 0 || n > max || text[0] == '-') {
    const std::string range = max == UINT64_MAX ? "above 0" : "from 1 to " + std::to_string(max);
    std::fprintf(stderr, "%s: --%s wants a number %s, not \"%s\"\n", kProgram, name, range.c_str(), text);
    return 0;
  }
  return n;
}

// One run into the index in directory index, which writer has open.
bool RunOnce(CAgent& agents, const std::string& index, trvidx::IndexWriter& writer, const Settings& settings) {
  Progress progress(!settings.quiet && isatty(STDERR_FILENO));
  zeruzovoru::RunOptions options;
  options.batch = settings.batch;
  options.listing_directory = index;
  options.workers = settings.workers != 0 ? settings.workers : ConfiguredWorkers();
  options.stop = &g_stop;
  options.progress = [&](uint64_t done, uint64_t total) { progress.Update(done, total); };
  options.failure = LogFailure;
  if (writer.Rebuilding()) {
    const std::string why =
        "the index was made with other word settings (stemming, accents): every document is read again";
    std::fprintf(stderr, "%s: %s\n", kProgram, why.c_str());
    zeruzovoru::LogEntry(__LINE__, why);
  }
  auto stats = zeruzovoru::IndexAgents(agents, writer, options);
  if (!stats.ok()) {
    std::fprintf(stderr, "%s: indexing failed: %s\n", kProgram, stats.status().message().c_str());
    return false;
  }
  const zeruzovoru::RunStats& s = stats.value();
  std::printf("%s: %s in %.1f s%s\n", kProgram, Summary(s).c_str(), progress.Elapsed(),
              s.interrupted ? " (interrupted)" : "");
  std::fflush(stdout);
  return true;
}

void ReportWatch(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  zeruzovoru::LogEntry(__LINE__, message);
}

// Runs until a signal or the window asks to stop; 0 then. The index is open
// only while a run writes, so that another writer may have it in between; a
// run that cannot open or write it is tried again later.
int Watch(const std::string& index, Settings settings) {
  CAgent agents;
  agents.Load();
  zeruzovoru::Watcher watcher(ReportWatch);
  // Our own writes are no change of the user's, even below a root.
  watcher.Exclude(index);
  if (std::string log = LogFilePath(); !log.empty()) watcher.Exclude(log);

  zeruzovoru::WatchHooks hooks;
  hooks.roots = [&agents] { return zeruzovoru::RootLocations(agents); };
  hooks.run = [&] {
    auto writer = trvidx::IndexWriter::Open(index);
    if (!writer.ok()) {
      std::fprintf(stderr, "%s: %s\n", kProgram, writer.status().message().c_str());
      return false;
    }
    if (!RunOnce(agents, index, writer.value(), settings)) return false;
    settings.quiet = true;  // the progress bar is for the first full run only
    return true;
  };
  hooks.report = ReportWatch;
  zeruzovoru::WatchLoop(watcher, zeruzovoru::WatchTiming{}, hooks, g_stop);
  return 0;
}

int Main(int argc, char** argv) {
  static const option kOptions[] = {
      {"watch", no_argument, nullptr, 'w'},   {"index", required_argument, nullptr, 'i'},
      {"quiet", no_argument, nullptr, 'q'},   {"batch", required_argument, nullptr, 'b'},
      {"workers", required_argument, nullptr, 'j'}, {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'}, {nullptr, 0, nullptr, 0},
  };
  bool watch = false;
  Settings settings;
  std::string index;
  for (int c; (c = getopt_long(argc, argv, "wi:qb:j:hV", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 'w': watch = true; break;
      case 'i': index = optarg; break;
      case 'q': settings.quiet = true; break;
      case 'b':
        if ((settings.batch = PositiveNumber("batch", optarg, UINT64_MAX)) == 0) return 2;
        break;
      case 'j':
        if ((settings.workers = static_cast<unsigned>(PositiveNumber("workers", optarg, kMaxWorkers))) == 0)
          return 2;
        break;
      case 'h': Usage(stdout); return 0;
      case 'V': PrintVersion(kProgram); return 0;
      default: Usage(stderr); return 2;
    }
  }
  if (optind != argc) {
    Usage(stderr);
    return 2;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  IndexerWindow window;
  if (index.empty()) index = trvidx::IndexDirectory();
  if (watch) return Watch(index, settings);
  auto writer = trvidx::IndexWriter::Open(index);
  if (!writer.ok()) {
    std::fprintf(stderr, "%s: %s\n", kProgram, writer.status().message().c_str());
    return 1;
  }
  CAgent agents;
  agents.Load();
  if (!RunOnce(agents, index, writer.value(), settings)) return 1;
  return g_stop.load() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) try {
  return Main(argc, argv);
} catch (const std::exception& e) {
  std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
  return 1;
}
