// The indexer program run as people run it: a first run indexes, a second
// over an unchanged collection reads nothing again, changes are picked up,
// unreadable documents are skipped, --watch follows the folder, stop
// requests end a run cleanly, and a run killed or starved at any point
// leaves an index that checks clean and that the next run completes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/registry.h"
#include "platform/window.h"
#include "trvidx/index_writer.h"
#include "trvidx/trvidx.h"
#include "index_dump.h"
#include "trvtest/sandbox.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

void SetString(platform::HKEY key, const char* name, const std::string& value) {
  ASSERT_EQ(platform::RegSetValue(key, name, platform::REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                                  static_cast<uint32_t>(value.size() + 1)),
            0u);
}

void SetNumber(platform::HKEY key, const char* name, uint32_t value) {
  uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                      static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  ASSERT_EQ(platform::RegSetValue(key, name, platform::REG_DWORD, bytes, 4), 0u);
}

class IndexerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = sandbox_.dir();
    folder_ = root_ + "/docs";
    fs::create_directories(folder_);
    bin_ = std::getenv("TREVALO_TEST_BIN");
    setenv("ZERUZOVORU_TEST_FOLDER", folder_.c_str(), 1);
    setenv("ZERUZOVORU_TEST_READS", (root_ + "/reads").c_str(), 1);
    setenv("ZERUZOVORU_TEST_MARK", (root_ + "/mark").c_str(), 1);
    const std::string config = "SOFTWARE\\Korvane\\Trevalo Search\\Corvisk\\1.0";
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, config, platform::KEY_ALL_ACCESS, &key, nullptr), 0u);
    SetString(key, "IndexDirectory", root_ + "/index");
    SetString(key, "LoggingDirectory", root_);
    platform::RegCloseKey(key);
    ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, config + "\\Agents\\Folder", platform::KEY_ALL_ACCESS,
                                     &key, nullptr),
              0u);
    SetString(key, "DLL", TREVALO_TEST_HELPERS "/zeruzovoru_test_agent.so");
    SetString(key, "Name", "Test folder");
    SetNumber(key, "Type", 0);
    SetNumber(key, "Enable", 1);
    platform::RegCloseKey(key);
    ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, config + "\\Agents\\Folder\\Roots\\0",
                                     platform::KEY_ALL_ACCESS, &key, nullptr),
              0u);
    SetString(key, "Path", folder_);
    platform::RegCloseKey(key);
  }
  void TearDown() override {
    unsetenv("ZERUZOVORU_TEST_PAUSE_AT");
    unsetenv("ZERUZOVORU_TEST_SYNC_PAUSE");
    unsetenv("LD_PRELOAD");
  }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ + "/" + name) << text;
  }

  // Runs the indexer to its end; its summary line.
  std::string Index(int* status = nullptr, const std::string& options = "") {
    std::string command = bin_ + "/zeruzovoru --quiet " + options + " 2>" + root_ + "/stderr";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    int rc = pipe ? pclose(pipe) : -1;
    if (status) *status = rc;
    // Drop the elapsed time, which differs from run to run.
    size_t in = out.rfind(" in ");
    return in == std::string::npos ? out : out.substr(0, in);
  }

  // Starts a program of the build; its output goes to files in root_. With
  // limit, it may write no file beyond that many bytes.
  pid_t Start(std::vector<std::string> args, rlim_t limit = RLIM_INFINITY) {
    fs::remove(root_ + "/mark");
    args[0] = bin_ + "/" + args[0];
    const std::string out = root_ + "/stdout", err = root_ + "/stderr";
    pid_t pid = fork();
    if (pid == 0) {
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      freopen(out.c_str(), "w", stdout);
      freopen(err.c_str(), "w", stderr);
      if (limit != RLIM_INFINITY) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
      }
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  // The process id a paused test agent or commit wrote, once it is there.
  pid_t Paused() {
    for (int i = 0; i < 1200; ++i) {
      std::ifstream in(root_ + "/mark");
      pid_t pid = 0;
      if (in >> pid) return pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
  }

  static int ExitCode(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  std::string Stdout() {
    std::ifstream in(root_ + "/stdout");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // xapian-check's verdict on the index: its output, empty when clean.
  std::string Check() {
    std::string command = "xapian-check " + root_ + "/index 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    return (pipe && pclose(pipe) == 0) ? "" : "xapian-check failed:\n" + out;
  }

  std::string Stderr() {
    std::ifstream err(root_ + "/stderr");
    return std::string((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  }

  int Reads() {
    std::ifstream in(root_ + "/reads");
    int lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
  }

  static unsigned long Hits(const char* query) {
    void* search = nullptr;
    unsigned long total = 0;
    if (IdxStartSearch(&search, query, "", &total) != 0) return 9999;
    if (search) IdxEndSearch(search);
    return total;
  }

  // Short paths: how much of a run Xapian holds back for the commit depends
  // on the documents' path lengths, and a test here needs the commit to be
  // the write that fails.
  trvtest::Sandbox sandbox_{"/tmp"};
  std::string root_, folder_, bin_;
};

TEST_F(IndexerTest, SecondRunOverUnchangedDocumentsReadsNothing) {
  Write("a.txt", "Alpha title\nalpha words");
  Write("b.txt", "Beta title\nbeta words");
  fs::create_directories(folder_ + "/sub");
  Write("sub/c.txt", "Gamma title\ngamma words");
  EXPECT_EQ(Index(), "zeruzovoru: 3 documents: 3 read, 0 unchanged, 0 removed, 0 skipped");
  EXPECT_EQ(Reads(), 3);
  EXPECT_EQ(Hits("words & ptva:xx0"), 3u);

  EXPECT_EQ(Index(), "zeruzovoru: 3 documents: 0 read, 3 unchanged, 0 removed, 0 skipped");
  EXPECT_EQ(Reads(), 3);
}

TEST_F(IndexerTest, ChangedDocumentsAreReadAgainAndRemovedOnesDropped) {
  Write("a.txt", "Alpha\nold");
  Write("b.txt", "Beta\nbeta");
  ASSERT_EQ(Index(), "zeruzovoru: 2 documents: 2 read, 0 unchanged, 0 removed, 0 skipped");
  Write("a.txt", "Alpha\nnew");
  fs::last_write_time(folder_ + "/a.txt", fs::file_time_type::clock::now() + std::chrono::seconds(5));
  fs::remove(folder_ + "/b.txt");
  EXPECT_EQ(Index(), "zeruzovoru: 1 documents: 1 read, 0 unchanged, 1 removed, 0 skipped");
  EXPECT_EQ(Hits("new"), 1u);
  EXPECT_EQ(Hits("old"), 0u);
  EXPECT_EQ(Hits("beta"), 0u);
}

TEST_F(IndexerTest, UnreadableDocumentIsLoggedAndSkipped) {
  Write("a.txt", "Alpha\nalpha");
  Write("broken.bad", "Broken\nbroken");
  int status = -1;
  EXPECT_EQ(Index(&status), "zeruzovoru: 2 documents: 1 read, 0 unchanged, 0 removed, 1 skipped (1 failed)");
  EXPECT_EQ(status, 0);
  std::ifstream err(root_ + "/stderr");
  std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("broken.bad"), std::string::npos) << text;
  EXPECT_EQ(Hits("alpha"), 1u);
  EXPECT_EQ(Hits("broken"), 0u);
}

// A document that failed for a lasting reason is remembered with it: later
// runs neither read nor report it again until it changes, and every summary
// counts it by reason. One that failed for a passing reason is tried again.
TEST_F(IndexerTest, LastingFailuresAreRememberedByReasonUntilTheDocumentChanges) {
  Write("a.txt", "Alpha\nalpha");
  Write("image.bin", "binary");
  Write("huge.big", "huge");
  Write("secret.denied", "secret");
  Write("slow.slow", "slow");
  Write("broken.bad", "Broken\nbroken");
  const std::string summary =
      "zeruzovoru: 6 documents: %s read, %s unchanged, %s removed, 5 skipped (1 no text, 1 too large, "
      "1 timed out, 1 access denied, 1 failed)";
  auto expect = [&](const char* read, const char* unchanged, const char* removed) {
    char text[256];
    std::snprintf(text, sizeof text, summary.c_str(), read, unchanged, removed);
    return std::string(text);
  };
  ASSERT_EQ(Index(), expect("1", "0", "0"));
  EXPECT_EQ(Reads(), 6);
  const std::string first = Stderr();
  for (const char* line : {"huge.big: too large", "secret.denied: access denied", "slow.slow: timed out",
                           "broken.bad: failed"})
    EXPECT_NE(first.find(line), std::string::npos) << line << " in " << first;
  EXPECT_EQ(first.find("image.bin"), std::string::npos) << first;  // no text: no word

  EXPECT_EQ(Index(), expect("0", "1", "0"));
  EXPECT_EQ(Reads(), 7);  // broken.bad only
  EXPECT_EQ(Stderr().find("secret.denied"), std::string::npos);
  EXPECT_EQ(Hits("binary"), 0u);

  fs::last_write_time(folder_ + "/image.bin", fs::file_time_type::clock::now() + std::chrono::seconds(5));
  EXPECT_EQ(Index(), expect("0", "1", "0"));
  EXPECT_EQ(Reads(), 9);
  fs::remove(folder_ + "/image.bin");
  EXPECT_EQ(Index(),
            "zeruzovoru: 5 documents: 0 read, 1 unchanged, 1 removed, 4 skipped (1 too large, 1 timed out, "
            "1 access denied, 1 failed)");
}

// An incremental run drops exactly what is gone, documents and marks alike,
// and keeps what changed between the two: a document that lost its text
// (now a mark) and one that found it again (now a new document).
TEST_F(IndexerTest, IncrementalRunDropsOnlyWhatIsGone) {
  Write("kept.txt", "Kept\nkept");
  Write("gone.txt", "Gone\ngone");
  Write("gone.bin", "binary");
  Write("loses.txt", "Loses\nloses");
  Write("finds.txt", "!notext yet");
  ASSERT_EQ(Index(), "zeruzovoru: 5 documents: 3 read, 0 unchanged, 0 removed, 2 skipped (2 no text)");
  fs::remove(folder_ + "/gone.txt");
  fs::remove(folder_ + "/gone.bin");
  Write("loses.txt", "!notext now");
  Write("finds.txt", "Finds\nfound");
  for (const char* changed : {"/loses.txt", "/finds.txt"})
    fs::last_write_time(folder_ + changed, fs::file_time_type::clock::now() + std::chrono::seconds(5));
  Write("new.txt", "New\nnew");
  EXPECT_EQ(Index(), "zeruzovoru: 4 documents: 2 read, 1 unchanged, 2 removed, 1 skipped (1 no text)");
  for (const char* word : {"kept", "found", "new"}) EXPECT_EQ(Hits(word), 1u) << word;
  for (const char* word : {"gone", "loses"}) EXPECT_EQ(Hits(word), 0u) << word;
  // The new mark stayed: it is not read again.
  const int reads = Reads();
  EXPECT_EQ(Index(), "zeruzovoru: 4 documents: 0 read, 3 unchanged, 0 removed, 1 skipped (1 no text)");
  EXPECT_EQ(Reads(), reads);
}

// A part of the collection that cannot be listed this time (a folder that
// became unreadable, a share not mounted) keeps its documents in the index.
TEST_F(IndexerTest, DocumentsOfAFolderThatCannotBeListedStay) {
  fs::create_directories(folder_ + "/share");
  Write("a.txt", "Alpha\nalpha");
  Write("gone.txt", "Gone\ngone");
  Write("share/b.txt", "Beta\nbeta");
  Write("share/c.txt", "Gamma\ngamma");
  ASSERT_EQ(Index(), "zeruzovoru: 4 documents: 4 read, 0 unchanged, 0 removed, 0 skipped");
  Write("share/.unlistable", "");
  fs::remove(folder_ + "/gone.txt");
  EXPECT_EQ(Index(),
            "zeruzovoru: 1 documents: 0 read, 1 unchanged, 1 removed, 0 skipped, 2 kept (folders that could "
            "not be listed)");
  EXPECT_EQ(Hits("beta"), 1u);
  EXPECT_EQ(Hits("gamma"), 1u);
  EXPECT_EQ(Hits("gone"), 0u);
  fs::remove(folder_ + "/share/.unlistable");
  fs::remove(folder_ + "/share/c.txt");
  EXPECT_EQ(Index(), "zeruzovoru: 2 documents: 0 read, 2 unchanged, 1 removed, 0 skipped");
}

// Documents are read and made into terms on several workers and written in
// listing order: the index is the same whatever their number, and documents
// whose extractor fails or that are too large take their place without
// stopping or reordering the others.
TEST_F(IndexerTest, SameIndexWhateverTheNumberOfWorkers) {
  // The file-system agent, which reads on several threads at once.
  const std::string agent = "SOFTWARE\\Korvane\\Trevalo Search\\Corvisk\\1.0\\Agents\\Folder";
  platform::HKEY key = nullptr;
  ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, agent, platform::KEY_ALL_ACCESS, &key, nullptr), 0u);
  SetString(key, "DLL", bin_ + "/trvfiles.so");
  platform::RegCloseKey(key);
  constexpr int kDocuments = 120;
  for (int i = 0; i < kDocuments; ++i) {
    const std::string n = std::to_string(i);
    std::string words = "caf\xC3\xA9 shared";
    for (int w = 0; w < 200; ++w) words += " w" + std::to_string((i * 31 + w * 7) % 997);
    switch (i % 4) {
      case 0: Write("t" + n + ".txt", "Plain " + n + "\n" + words); break;
      case 1: Write("m" + n + ".md", "# Heading " + n + "\n\n" + words); break;
      case 2: Write("h" + n + ".html", "<title>Page " + n + "</title><p>" + words + "</p>"); break;
      case 3: Write("r" + n + ".rst", "Title " + n + "\n=====\n\n" + words); break;
    }
    if (i % 30 == 7) Write("broken" + n + ".pdf", "not a PDF at all");  // its extractor fails
  }
  Write("broken.docx", "not a zip either");
  Write("huge.txt", "");
  fs::resize_file(folder_ + "/huge.txt", uintmax_t{300} << 20);  // sparse: too large to read
  const std::string summary =
      "zeruzovoru: 126 documents: 120 read, 0 unchanged, 0 removed, 6 skipped (5 no text, 1 too large)";

  std::vector<std::string> one_worker;
  std::string one_worker_errors;
  for (const char* workers : {"1", "2", "4"}) {
    SCOPED_TRACE(std::string(workers) + " workers");
    const std::string index = root_ + "/index" + workers;
    ASSERT_EQ(Index(nullptr, std::string("--workers ") + workers + " --index " + index), summary);
    const std::vector<std::string> dump = trvidx_test::DumpIndex(index);
    if (one_worker.empty()) {
      one_worker = dump;
      one_worker_errors = Stderr();
      EXPECT_NE(one_worker_errors.find("huge.txt: too large"), std::string::npos) << one_worker_errors;
      continue;
    }
    EXPECT_EQ(trvidx_test::FirstDifference(dump, one_worker), "");
    EXPECT_EQ(Stderr(), one_worker_errors);
  }
}

TEST_F(IndexerTest, WatchFollowsTheFolderAndOwnsTheWindowUntilStopped) {
  Write("a.txt", "Alpha\nalpha");
  std::string program = bin_ + "/zeruzovoru";
  char* argv[] = {program.data(), const_cast<char*>("--watch"), const_cast<char*>("--quiet"), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);

  auto wait_for = [](auto condition) {
    for (int i = 0; i < 200 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return condition();
  };
  EXPECT_TRUE(wait_for([] { return platform::FindWindow("Trevalo Search Lindor 97 Indexer") != nullptr; }));
  EXPECT_TRUE(wait_for([] { return Hits("alpha") == 1; }));
  Write("b.txt", "Beta\nlater");
  EXPECT_TRUE(wait_for([] { return Hits("later") == 1; }));
  fs::remove(folder_ + "/a.txt");
  EXPECT_TRUE(wait_for([] { return Hits("alpha") == 0; }));

  kill(pid, SIGTERM);
  int status = -1;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(platform::FindWindow("Trevalo Search Lindor 97 Indexer"), nullptr);
}

}  // namespace

namespace {

// A stop request ends the run at once, while it lists and within the
// document being read: the run commits what it did, removes nothing,
// releases the index, and the next run completes.
TEST_F(IndexerTest, StopRequestEndsTheRunWhileListingOrReading) {
  struct Case {
    int signal;
    const char* stuck;  // what the run is busy with
  };
  const Case kCases[] = {{SIGINT, "reading"}, {SIGTERM, "reading"}, {SIGTERM, "listing"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + " while " + c.stuck);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    Write("a.txt", "Alpha\nalpha");
    Write("b.txt", "Beta\nbeta");
    ASSERT_EQ(Index().substr(0, 25), "zeruzovoru: 2 documents: ");
    fs::remove(folder_ + "/b.txt");
    const bool listing = std::string(c.stuck) == "listing";
    if (listing) {
      for (int i = 0; i < 100; ++i) Write("n" + std::to_string(i) + ".txt", "New\nnew");
      setenv("ZERUZOVORU_TEST_SLOW_LISTING", "1", 1);
    } else {
      Write("stuck.hang", "never read to its end");
    }
    pid_t pid = Start({"zeruzovoru", "--quiet", "--batch", "1"});
    unsetenv("ZERUZOVORU_TEST_SLOW_LISTING");
    ASSERT_EQ(Paused(), pid);
    kill(pid, c.signal);
    EXPECT_EQ(ExitCode(pid), 1);
    EXPECT_NE(Stdout().find("(interrupted)"), std::string::npos) << Stdout();
    EXPECT_EQ(Hits("beta"), 1u);  // a stopped run concludes nothing is gone
    EXPECT_TRUE(trvidx::IndexWriter::Open(root_ + "/index").ok());
    EXPECT_EQ(Check(), "");
    fs::remove(folder_ + "/stuck.hang");
    EXPECT_EQ(Index().substr(0, 25), listing ? "zeruzovoru: 101 documents" : "zeruzovoru: 1 documents: ");
    EXPECT_EQ(Hits("alpha"), 1u);
    EXPECT_EQ(Hits("beta"), 0u);
  }
}

// Ending the front end's index command ends the indexer it started, which
// stops cleanly, rather than leaving it to run on.
TEST_F(IndexerTest, StoppingTheIndexCommandStopsTheIndexer) {
  Write("stuck.hang", "never read to its end");
  pid_t front = Start({"trevalo", "index", "--quiet"});
  const pid_t indexer = Paused();
  ASSERT_NE(indexer, 0);
  ASSERT_NE(indexer, front);
  kill(front, SIGTERM);
  EXPECT_EQ(ExitCode(front), 1);
  // The front end waited for it: it is gone, not merely ending.
  const bool gone = kill(indexer, 0) != 0 && errno == ESRCH;
  EXPECT_TRUE(gone);
  if (!gone) kill(indexer, SIGKILL);
}

// The indexer killed outright at any point of a run, its commits included,
// leaves an index that checks clean at a committed revision, and the next
// run completes it.
TEST_F(IndexerTest, KilledRunLeavesACleanIndexThatTheNextRunCompletes) {
  struct Case {
    const char* moment;
    const char* variable;  // what holds the indexer, and when
    const char* value;
  };
  // A new index syncs once when created, then each commit syncs its four
  // tables and then the new revision's version file.
  const Case kCases[] = {
      {"reading the first document", "ZERUZOVORU_TEST_PAUSE_AT", "1"},
      {"reading after a commit", "ZERUZOVORU_TEST_PAUSE_AT", "3"},
      {"in a commit, tables half written", "ZERUZOVORU_TEST_SYNC_PAUSE", "3"},
      {"in a commit, before its new version is named", "ZERUZOVORU_TEST_SYNC_PAUSE", "6"},
      {"in a later commit", "ZERUZOVORU_TEST_SYNC_PAUSE", "9"},
  };
  constexpr int kDocuments = 6;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.moment);
    fs::remove_all(root_ + "/index");
    for (int i = 0; i < kDocuments; ++i) Write("d" + std::to_string(i) + ".txt", "Doc\ncommon word");
    setenv(c.variable, c.value, 1);
    setenv("LD_PRELOAD", TREVALO_TEST_HELPERS "/zeruzovoru_test_sync_pause.so", 1);
    // A sanitizer build wants its runtime first; the shim only wraps two calls.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = asan ? asan : "";
    setenv("ASAN_OPTIONS", (asan_options + ":verify_asan_link_order=0").c_str(), 1);
    pid_t pid = Start({"zeruzovoru", "--quiet", "--batch", "2"});
    unsetenv(c.variable);
    unsetenv("LD_PRELOAD");
    if (asan) setenv("ASAN_OPTIONS", asan, 1);
    else unsetenv("ASAN_OPTIONS");
    ASSERT_EQ(Paused(), pid);
    kill(pid, SIGKILL);
    EXPECT_EQ(ExitCode(pid), 128 + SIGKILL);

    EXPECT_EQ(Check(), "");
    // Only whole batches of two ever became visible.
    const unsigned long found = Hits("common");
    EXPECT_TRUE(found == 9999 /* no revision yet */ || found % 2 == 0) << found;
    EXPECT_EQ(Index().substr(0, 25), "zeruzovoru: 6 documents: ");
    EXPECT_EQ(Hits("common"), static_cast<unsigned long>(kDocuments));
    EXPECT_EQ(Check(), "");
  }
}

// A write that cannot be done (the file size limit here; a full disk
// alike), whether the engine meets it while adding a document or while
// committing, fails the run with a clear message; the index keeps its last
// revision, and a later run completes.
TEST_F(IndexerTest, CommitThatCannotWriteFailsTheRunAndKeepsTheIndex) {
  Write("a.txt", "Alpha\nalpha");
  ASSERT_EQ(Index(), "zeruzovoru: 1 documents: 1 read, 0 unchanged, 0 removed, 0 skipped");
  uintmax_t largest = 0;
  for (const auto& entry : fs::directory_iterator(root_ + "/index"))
    largest = std::max(largest, entry.file_size());
  for (int i = 0; i < 20; ++i) {
    std::string text = "Bulk\n";
    for (int w = 0; w < 2000; ++w) text += "w" + std::to_string(i) + "x" + std::to_string(w) + " ";
    Write("bulk" + std::to_string(i) + ".txt", text + "bulk");
  }
  pid_t pid = Start({"zeruzovoru", "--quiet"}, largest);
  EXPECT_EQ(ExitCode(pid), 1);
  EXPECT_NE(Stderr().find("zeruzovoru: indexing failed: cannot "), std::string::npos) << Stderr();
  EXPECT_NE(Stderr().find("(File too large)"), std::string::npos) << Stderr();
  EXPECT_EQ(Check(), "");
  EXPECT_EQ(Hits("alpha"), 1u);
  EXPECT_EQ(Hits("bulk"), 0u);

  EXPECT_EQ(Index(), "zeruzovoru: 21 documents: 20 read, 1 unchanged, 0 removed, 0 skipped");
  EXPECT_EQ(Hits("bulk"), 20u);
  EXPECT_EQ(Check(), "");
}

}  // namespace
