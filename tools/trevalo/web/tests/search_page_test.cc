// The search page in headless Chromium, served by trevalo serve over a
// small collection indexed by the real indexer.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devtools_pipe.h"
#include "platform/process.h"
#include "trvtest/sandbox.h"

namespace {

using nlohmann::json;

// The directory holding the built trevalo, trvreg and zeruzovoru programs, taken from the
// environment.
std::string Bin() { return std::getenv("TREVALO_TEST_BIN"); }
std::string Sandbox() { return trvtest::ProcessSandboxDir(); }

// Because ASSERT_* in a void helper returns only from the helper, the calling constructor keeps
// running after a failed step; the failure is still recorded against the test.
void Run(const std::vector<std::string>& argv) {
  platform::Result<platform::RunResult> run = platform::RunProgram(argv);
  ASSERT_TRUE(run.ok()) << run.status().message();
  ASSERT_EQ(run->exit_code, 0) << argv[0] << " " << argv[1];
}

// The titles of the hits trevalo search lists with these arguments.
std::vector<std::string> Titles(std::vector<std::string> arguments) {
  // Prepends the program and "--raw search", so the output is key=value lines. If the program
  // cannot run, the list is empty, which will not equal the page's titles.
  arguments.insert(arguments.begin(), {Bin() + "/trevalo", "--raw", "search"});
  platform::Result<platform::RunResult> run = platform::RunProgram(arguments);
  std::vector<std::string> titles;
  if (!run.ok()) return titles;
  std::istringstream lines(run->output);
  for (std::string line; std::getline(lines, line);) {
    // rfind at position 0 is a starts-with test, and substr(6) drops the "title=" prefix.
    if (line.rfind("title=", 0) == 0) titles.push_back(line.substr(6));
  }
  return titles;
}

std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// Evaluated in the page, this gives the hit titles in display order, which the tests compare with
// Titles().
constexpr char kTitles[] = "[...document.querySelectorAll('#hits .title')].map(e => e.textContent)";
constexpr char kStatus[] = "document.getElementById('status').textContent";

// The collection, the service and the browser, once for the suite.
class World {
 public:
  // idle_tip: the dispatcher's tip without a connection in that language.
  World(const std::string& language, std::string idle_tip) : idle_tip_(std::move(idle_tip)) {
    // Twelve notes all contain "common", so that search finds 12 documents over two pages of 10.
    // The pie, tart and budget files share "apple"/"pear" words for the advanced search.
    const std::string docs = Sandbox() + "/docs";
    std::filesystem::create_directories(docs);
    for (int i = 1; i <= 12; ++i) {
      // The zero pad makes the names note01 to note12.
      std::string name = docs + "/note" + (i < 10 ? "0" : "") + std::to_string(i) + ".txt";
      std::ofstream(name) << "Note " << i << "\n\ncommon words of note alpha" << i << "\n";
    }
    std::ofstream(docs + "/pie.md") << "# Apple pie\n\nA recipe for apple pie with cinnamon.\n";
    std::ofstream(docs + "/tart.html") << "<html><head><title>Pear tart</title></head><body>pear tart</body></html>";
    std::ofstream(docs + "/budget.txt") << "Budget report\n\napples and pears\n";
    // The language is written before the collection is added and before the service starts.
    Run({Bin() + "/trvreg", "set", "HKCU\\SOFTWARE\\Korvane\\Trevalo Search\\Corvisk\\1.0", "Language", "--sz",
         language});
    Run({Bin() + "/trevalo", "add", docs});
    Run({Bin() + "/zeruzovoru", "--quiet"});

    unsetenv("DISPLAY");  // no browser of the desktop's
    unsetenv("WAYLAND_DISPLAY");
    platform::SpawnOptions options;
    options.argv = {Bin() + "/trevalo", "serve"};
    // Standard output carries the page URL; standard error carries the icon messages that Printed
    // watches.
    options.out = platform::Stdio::kPipe;
    options.err = platform::Stdio::kPipe;
    platform::Result<platform::Child> child = platform::Spawn(options);
    EXPECT_TRUE(child.ok()) << child.status().message();
    // On failure url_ stays empty and browser_ null, so ready() is false and every test's SetUp
    // fails.
    if (!child.ok()) return;
    serve_ = std::move(child).value();
    // What the service prints on standard error: the dispatcher's icon.
    printed_reader_ = std::thread([this, fd = serve_.err.get()] {
      char buffer[1024];
      for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        std::lock_guard lock(printed_mu_);
        printed_.append(buffer, static_cast<size_t>(n));
      }
    });
    ReadLine(serve_.out.get());
    std::string line = ReadLine(serve_.out.get());
    const std::string prefix = "search page at ";
    EXPECT_EQ(line.substr(0, prefix.size()), prefix);
    url_ = line.substr(prefix.size());
    // Each language's suite gets its own browser profile directory.
    browser_ = trvtest::Browser::Launch(Sandbox() + "/chromium-" + language);
  }
  ~World() {
    // The browser goes first, then the service gets SIGTERM and is waited for. Only after that is
    // the reader joined, since it stops only once the service's standard error has closed.
    browser_.reset();
    if (serve_.process.valid()) {
      kill(serve_.process.pid(), SIGTERM);
      (void)serve_.process.Wait();
      printed_reader_.join();
    }
  }

  // How much the service has printed so far.
  size_t Mark() {
    std::lock_guard lock(printed_mu_);
    return printed_.size();
  }
  // Waits until the service has printed text after mark (a minute at most).
  bool Printed(const std::string& text, size_t mark) {
    // 1200 rounds of 50 ms add up to the one-minute limit. Searching from mark ignores anything
    // printed before the caller's Mark().
    for (int i = 0; i < 1200; ++i) {
      {
        std::lock_guard lock(printed_mu_);
        if (printed_.find(text, mark) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // Closes the tabs a test opened; waits until their sessions have ended.
  void CloseTabs() {
    if (tabs_.empty()) return;
    const size_t mark = Mark();
    // Every tab opened since the last call is closed through its own session. The idle tip printed
    // after mark shows that the service has released all their connections, which TearDown relies
    // on before the next test.
    for (const std::string& tab : tabs_) browser_->Send("Page.close", nlohmann::json::object(), tab);
    tabs_.clear();
    EXPECT_TRUE(Printed("icon changed: " + idle_tip_ + "\n", mark));
  }

  bool ready() const { return browser_ != nullptr && !url_.empty(); }
  const std::string& url() const { return url_; }
  int port() const { return std::stoi(url_.substr(url_.find(':', 7) + 1)); }
  // The path after the port: "/<token>/".
  std::string base() const { return url_.substr(url_.find('/', 7)); }
  trvtest::Browser& browser() { return *browser_; }

  // A tab with the page, its session open.
  std::string OpenPage() {
    std::string tab = browser_->OpenTab(url_);
    tabs_.push_back(tab);
    // Waits until the page's script has set a truthy global `session`, so tests never act before
    // the page holds its connection.
    EXPECT_TRUE(browser_->WaitFor(tab, "typeof session !== 'undefined' && session"));
    return tab;
  }

 private:
  platform::Child serve_;
  std::thread printed_reader_;
  std::mutex printed_mu_;
  std::string printed_;
  std::string url_;
  std::unique_ptr<trvtest::Browser> browser_;
  std::vector<std::string> tabs_;
  std::string idle_tip_;
};

class SearchPage : public testing::Test {
 protected:
  // Builds the World once for the whole suite; the English idle tip is what CloseTabs waits for.
  static void SetUpTestSuite() { world_ = std::make_unique<World>("EN", "Trevalo CD-ROM Query Dispatcher"); }
  static void TearDownTestSuite() { world_.reset(); }
  void SetUp() override { ASSERT_TRUE(world_->ready()); }
  // Closes every tab after each test, so each test starts with no connections open.
  void TearDown() override { world_->CloseTabs(); }

  // Types words into the query box and presses Enter; waits for the status.
  void Search(const std::string& tab, const std::string& words) {
    trvtest::Browser& b = world_->browser();
    b.Evaluate(tab, "document.getElementById('q').focus()");
    b.Type(tab, words);
    b.Press(tab, "Enter");
    // Status texts end with '.' only once a search has finished, for example "12 documents,
    // showing 1 to 10." On failure, the current status is printed.
    ASSERT_TRUE(b.WaitFor(tab, std::string(kStatus) + ".endsWith('.')")) << b.Evaluate(tab, kStatus);
  }

  // One pointer is shared by both fixtures; each suite's SetUpTestSuite replaces it, and
  // TearDownTestSuite destroys it.
  static inline std::unique_ptr<World> world_;
};

TEST_F(SearchPage, ShowsTheFirstTitlesAndPagesOn) {
  trvtest::Browser& b = world_->browser();
  std::string tab = world_->OpenPage();
  Search(tab, "common");
  // 12 hits at 10 per page put 10 on the first page; the next page shows 11 to 12 and "Page 2 of
  // 2".
  EXPECT_EQ(b.Evaluate(tab, kStatus), "12 documents, showing 1 to 10.");
  EXPECT_EQ(b.Evaluate(tab, kTitles).get<std::vector<std::string>>(), Titles({"common"}));
  // The hit words are marked in the hits' texts.
  EXPECT_EQ(b.Evaluate(tab, "document.querySelector('#hits .text mark').textContent"), "common");
  b.Evaluate(tab, "document.getElementById('next').click()");
  ASSERT_TRUE(b.WaitFor(tab, std::string(kStatus) + ".includes('11 to 12')"));
  EXPECT_EQ(b.Evaluate(tab, kTitles).get<std::vector<std::string>>(), Titles({"--page", "2", "common"}));
  EXPECT_EQ(b.Evaluate(tab, "document.getElementById('position').textContent"), "Page 2 of 2");
}

TEST_F(SearchPage, AdvancedFormFindsWhatTheCommandFinds) {
  trvtest::Browser& b = world_->browser();
  std::string tab = world_->OpenPage();
  // The rank word is typed into the advanced form before Search types the query. The expected
  // titles come from the command with the same --advanced and --rank options, so the order must
  // match too.
  b.Evaluate(tab, "document.getElementById('advanced').click()");
  b.Evaluate(tab, "document.getElementById('rank').focus()");
  b.Type(tab, "tart");
  Search(tab, "pear | apple");
  std::vector<std::string> expected = Titles({"--advanced", "--rank", "tart", "pear | apple"});
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(b.Evaluate(tab, kTitles).get<std::vector<std::string>>(), expected);
}

TEST_F(SearchPage, ArrowsMoveThroughTheHitsAndEnterOpensOne) {
  trvtest::Browser& b = world_->browser();
  std::string tab = world_->OpenPage();
  Search(tab, "common");
  // findIndex gives -1 while nothing is selected, so the first ArrowDown is expected to select hit
  // 0.
  const std::string selected = "[...document.querySelectorAll('#hits li')].findIndex(e => e.classList.contains('selected'))";
  for (const auto& [key, index] : std::vector<std::pair<std::string, int>>{
           {"ArrowDown", 0}, {"ArrowDown", 1}, {"ArrowDown", 2}, {"ArrowUp", 1}}) {
    b.Press(tab, key);
    EXPECT_EQ(b.Evaluate(tab, selected), index) << key;
  }
  b.Press(tab, "Enter");
  // The page asked the service to open the second hit, and says what came of it.
  ASSERT_TRUE(b.WaitFor(tab, std::string(kStatus) + " !== 'Opening\u2026' && !" + kStatus + ".startsWith('12')"));
  EXPECT_EQ(b.Evaluate(tab, selected), 1);
}

TEST_F(SearchPage, RefusesRequestsWithoutTheTokenOrForAnotherHost) {
  httplib::Client client("127.0.0.1", world_->port());
  // The base path with its token serves the page, along with a Content-Security-Policy header.
  auto page = client.Get(world_->base().c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
  struct Case {
    std::string path;
    httplib::Headers headers;
  };
  const std::string at = ":" + std::to_string(world_->port());
  const Case kRefused[] = {
      {"/", {}},
      {"/api/session", {}},
      {world_->base().substr(0, 20) + "/", {}},  // part of the token
      {world_->base(), {{"Host", "attacker.example" + at}}},
      {world_->base(), {{"Host", "127.0.0.1:1"}}},
      {world_->base(), {{"Origin", "http://attacker.example"}}},
  };
  for (const Case& c : kRefused) {
    SCOPED_TRACE(c.path);
    auto reply = client.Get(c.path.c_str(), c.headers);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 403);
  }
  // Also from the page itself.
  std::string tab = world_->OpenPage();
  // A fetch of '/' from the page itself lacks the token, so it too is refused.
  EXPECT_EQ(world_->browser().Evaluate(tab, "fetch('/').then(r => r.status)"), 403);
}

// The API's open search: its page handed out in parts, then ended.
TEST_F(SearchPage, AStartedSearchGivesItsRecordsInParts) {
  std::string tab = world_->OpenPage();
  // `session` is the page's global, added to every API call. Start reports the total with no hits;
  // the two nexts take 5 and then the remaining 7; after end, next returns none.
  json parts = world_->browser().Evaluate(tab, R"((async () => {
    const get = async (path, method = 'GET') =>
        (await fetch('api/' + path + (path.includes('?') ? '&' : '?') + 'session=' + session, { method })).json();
    const started = await get('start?q=common&size=12');
    const first = await get('next?count=5');
    const rest = await get('next?count=10');
    await get('end', 'POST');
    const after = await get('next?count=10');
    return [started.total, started.hits.length, first.hits.length, rest.hits.length, after.hits.length];
  })())");
  EXPECT_EQ(parts, json::parse("[12, 0, 5, 7, 0]"));
}

// Each tab is one connection of the service, which the dispatcher's icon
// counts; a tab that goes gives its connection back.
TEST_F(SearchPage, EachBrowserSessionIsOneConnection) {
  // Every Printed call searches from the same mark, so the last check needs the 2 → 1 → idle
  // messages to follow one another in that order.
  const size_t mark = world_->Mark();
  world_->OpenPage();
  EXPECT_TRUE(world_->Printed("icon changed: Trevalo Query Dispatcher - 1 Connection\n", mark));
  world_->OpenPage();
  EXPECT_TRUE(world_->Printed("icon changed: Trevalo Query Dispatcher - 2 Connections\n", mark));
  world_->CloseTabs();
  EXPECT_TRUE(world_->Printed("2 Connections\nicon changed: Trevalo Query Dispatcher - 1 Connection\n"
                              "icon changed: Trevalo CD-ROM Query Dispatcher\n", mark));
}

class SearchPageGerman : public SearchPage {
 protected:
  // Replaces the base's SetUpTestSuite with a German world; TearDownTestSuite and CloseTabs are
  // inherited.
  static void SetUpTestSuite() { world_ = std::make_unique<World>("DE", "Trevalo CD-ROM-Abfrageverteiler"); }
};

TEST_F(SearchPageGerman, SpeaksGerman) {
  trvtest::Browser& b = world_->browser();
  std::string tab = world_->OpenPage();
  EXPECT_EQ(b.Evaluate(tab, "document.getElementById('go').textContent"), "Suchen");
  // No document contains "zebra", so the status is the no-documents text.
  Search(tab, "zebra");
  EXPECT_EQ(b.Evaluate(tab, kStatus), "Keine Dokumente gefunden.");
}

}  // namespace
