// The exports end to end: a small collection indexed by the real indexer
// and engine, searched through the C family.
#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "reply.h"
#include "trvjclient/trvjclient.h"
#include "trvtest/sandbox.h"

namespace {

using jclient_test::FirstLine;
using jclient_test::Take;
using jclient_test::Values;

// Lives in the per-process sandbox, so every location the tests expect is Docs() followed by the
// file's name.
std::string Docs() { return trvtest::ProcessSandboxDir() + "/docs"; }

// Noon UTC of a day.
time_t Day(int year, int month, int day) {
  // timegm reads the fields as UTC. Noon keeps the same calendar day under most time zone offsets.
  // For example, Day(2020, 1, 5) is 12:00 UTC on 5 January 2020.
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  return timegm(&t);
}

void WriteFile(const std::string& name, const std::string& text, time_t when) {
  std::string path = Docs() + "/" + name;
  // The temporary stream flushes and closes at the end of this statement. utime then stamps the
  // finished file, whereas a later write would move its modification time again.
  std::ofstream(path) << text;
  // Sets the access and modification times to the same value. The date ranges in kSearches filter
  // on these times.
  utimbuf times{when, when};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

void RunProgram(const std::vector<std::string>& argv) {
  platform::Result<platform::RunResult> run = platform::RunProgram(argv);
  ASSERT_TRUE(run.ok()) << run.status().message();
  // Reads argv[1], so each call passes at least a program and one argument. A failure to start and
  // a non-zero exit are reported separately.
  ASSERT_EQ(run->exit_code, 0) << argv[0] << " " << argv[1];
}

class EndToEnd : public testing::Test {
 protected:
  // Twelve notes dated 1 to 12 January 2020 that all hold "common", and
  // three documents of other kinds; registered and indexed as a user would.
  static void SetUpTestSuite() {
    // TREVALO_TEST_BIN must name the directory holding the built programs.
    std::string bin = std::getenv("TREVALO_TEST_BIN");
    std::filesystem::create_directories(Docs());
    for (int i = 1; i <= 12; ++i) {
      // Zero padding: i = 3 gives "note03.txt" holding "alpha03", and 12 gives "note12.txt".
      std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      WriteFile("note" + n + ".txt", "common words of note alpha" + n + "\n", Day(2020, 1, i));
    }
    WriteFile("pie.md", "# Apple pie\n\nA recipe for apple pie with cinnamon.\n", Day(1998, 2, 1));
    WriteFile("tart.html",
              "<html><head><title>Pear tart</title></head><body>pear tart, almonds</body></html>",
              Day(1998, 3, 1));
    WriteFile("budget.txt", "Budget report: apples and pears.\n", Day(1999, 6, 30));
    // The literal is split after "\x9F" so that the "e" that follows is not read as a further hex
    // digit of that escape.
    WriteFile("strasse.md", "# Die Stra\xC3\x9F" "e von Herrn M\xC3\xBCller\n\n\xC3\x84pfel.\n",
              Day(1999, 7, 1));
    // The folder is added first and the second program runs after it. Both must exit 0 before any
    // test runs.
    RunProgram({bin + "/trevalo", "add", Docs()});
    RunProgram({bin + "/zeruzovoru", "--quiet"});
  }

  void SetUp() override { jclientInit(); }
  void TearDown() override { jclientDeInit(); }
};

struct SearchCase {
  // Sent to submitQuery with a page size of 10.
  const char* request;
  // Read as "docs=first last total"; a failed search gives its error line instead.
  const char* count_line;
  const char* first_location;  // below the collection's folder; "" for none
};

// Worked counts: all twelve notes hold "common", so the first page is "docs=1 10 12" and stq=10
// gives "docs=11 12 12". "-common" leaves the four other documents. The 5 to 8 January range keeps
// four notes, and d1 of 2 January keeps notes 01 and 02. "what=mail" gets the same reply as a word
// the index lacks.
const SearchCase kSearches[] = {
    {"pg=q&q=common", "docs=1 10 12", ""},
    {"pg=q&q=+common alpha03", "docs=1 10 12", "/note03.txt"},
    {"pg=q&q=apple pie&what=docs", "docs=1 2 2", "/pie.md"},
    // A word finds its other forms too, its own form first.
    {"pg=q&q=apples", "docs=1 2 2", "/budget.txt"},
    {"pg=q&q=apple", "docs=1 2 2", "/pie.md"},
    {"pg=q&q=-common&what=docs", "docs=1 4 4", ""},
    {"pg=q&q=title:tart", "docs=1 1 1", "/tart.html"},
    {"pg=x&q=pear | apple&r=tart", "docs=1 3 3", "/tart.html"},
    {"pg=q&q=common&d0=1/5/2020&d1=1/8/2020", "docs=1 4 4", ""},
    {"pg=q&q=+common&d1=1/2/2020&what=docs", "docs=1 2 2", ""},
    {"pg=q&q=common&what=mail", "error=-536608232", ""},
    {"pg=q&q=+zebra", "error=-536608232", ""},
    {"pg=q&q=common&stq=10", "docs=11 12 12", ""},
};

TEST_F(EndToEnd, Searches) {
  for (const SearchCase& c : kSearches) {
    SCOPED_TRACE(c.request);
    std::string reply = Take(submitQuery(c.request, 10));
    EXPECT_EQ(FirstLine(reply), c.count_line);
    // An empty location checks only the count line.
    if (*c.first_location != '\0') {
      std::vector<std::string> locations = Values(reply, "location");
      ASSERT_FALSE(locations.empty()) << reply;
      EXPECT_EQ(locations.front(), Docs() + c.first_location);
    }
  }
}

TEST_F(EndToEnd, RecordOfADocument) {
  std::string reply = Take(submitQuery("pg=q&q=cinnamon", 10));
  EXPECT_EQ(Values(reply, "title"), std::vector<std::string>{"Apple pie"});
  EXPECT_EQ(Values(reply, "location"), std::vector<std::string>{Docs() + "/pie.md"});
  EXPECT_EQ(Values(reply, "date"), std::vector<std::string>{"2/1/98, 12:00:00 PM"});
  std::vector<std::string> ids = Values(reply, "objectid");
  ASSERT_EQ(ids.size(), 1u);
  // objectidlen is the length of the objectid text, so the two fields must agree.
  EXPECT_EQ(Values(reply, "objectidlen"), std::vector<std::string>{std::to_string(ids[0].size())});
  // Type 0, then the handle: the document's path.
  EXPECT_EQ(ids[0].substr(0, 8), "00000000");
  EXPECT_NE(reply.find("term=y 1 cinnamon\n\n"), std::string::npos) << reply;
}

TEST_F(EndToEnd, HitWords) {
  std::string reply = Take(submitQuery("pg=q&q=common zebra", 10));
  // Compares everything up to the first blank line. A word found nowhere still gets a line:
  // "term=n 0 zebra".
  EXPECT_EQ(reply.substr(0, reply.find("\n\n") + 1),
            "docs=1 10 12\nterm=y 12 common\nterm=n 0 zebra\n");
}

TEST_F(EndToEnd, PagesThroughAnOpenSearch) {
  // startSearch answers only the count and term lines. The records come through getNextResult.
  EXPECT_EQ(Take(startSearch("pg=q&q=common", 10)), "docs=1 10 12\nterm=y 12 common\n");
  std::vector<std::string> seen;
  // The open search covers the ten hits of its page, not all twelve matches: 3 + 3 + 3 + 1, and
  // then an empty page.
  for (size_t expected : {3u, 3u, 3u, 1u, 0u}) {
    std::vector<std::string> page = Values(Take(getNextResult(3)), "location");
    EXPECT_EQ(page.size(), expected);
    seen.insert(seen.end(), page.begin(), page.end());
  }
  endSearch();
  // The page's ten hits, each once.
  std::sort(seen.begin(), seen.end());
  // After sorting, unique returns end only when no location occurred twice.
  EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(seen.size(), 10u);
}

// Words typed in a UTF-8 terminal reach the index in its code page, and
// the hits come back in the terminal's encoding.
TEST_F(EndToEnd, TypedWordsSearchInTheToolkitsCodePage) {
  std::string trevalo = std::string(std::getenv("TREVALO_TEST_BIN")) + "/trevalo";
  auto search = [&](const std::string& words, int* exit_code) {
    platform::Result<platform::RunResult> run = platform::RunProgram(
        {"/bin/sh", "-c", "LC_ALL=C.UTF-8 exec \"$0\" search $1 2>&1", trevalo, words});
    EXPECT_TRUE(run.ok());
    *exit_code = run.ok() ? run->exit_code : -1;
    return run.ok() ? run->output : std::string();
  };
  for (const char* words : {"Stra\xC3\x9F" "e", "M\xC3\xBCller", "\xC3\x84pfel",
                            "title:M\xC3\xBCller --from 6/30/1999"}) {
    SCOPED_TRACE(words);
    int exit_code = 0;
    std::string shown = search(words, &exit_code);
    EXPECT_EQ(exit_code, 0);
    EXPECT_NE(shown.find("1 document,"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Die Stra\xC3\x9F" "e von Herrn M\xC3\xBCller"), std::string::npos) << shown;
    EXPECT_NE(shown.find(Docs() + "/strasse.md"), std::string::npos) << shown;
  }
  int exit_code = 0;
  // A character the index cannot represent makes the search exit 1, with a message naming the
  // character.
  EXPECT_EQ(search("\xD0\xB6", &exit_code),
            "trevalo: search: the character '\xD0\xB6' (U+0436) cannot be searched\n");
  EXPECT_EQ(exit_code, 1);
}

// Each hit shows the text around the words found; on a colour terminal (or
// when asked) the words are highlighted in every form the search matched.
TEST_F(EndToEnd, HitTextsHighlightTheWordsFound) {
  std::string trevalo = std::string(std::getenv("TREVALO_TEST_BIN")) + "/trevalo";
  auto search = [&](const std::string& options) {
    platform::Result<platform::RunResult> run = platform::RunProgram(
        {"/bin/sh", "-c", "TERM=xterm exec \"$0\" search $1 --in docs apples 2>&1", trevalo, options});
    EXPECT_TRUE(run.ok());
    EXPECT_EQ(run.ok() ? run->exit_code : -1, 0);
    return run.ok() ? run->output : std::string();
  };
  // ANSI bold red and reset: every form of the word matched ("apples", "Apple", "apple") is
  // wrapped in this pair.
  const std::string on = "\x1b[1;31m", off = "\x1b[m";
  std::string shown = search("--color=always");
  EXPECT_NE(shown.find("Budget report: " + on + "apples" + off + " and pears."), std::string::npos) << shown;
  EXPECT_NE(shown.find("# " + on + "Apple" + off + " pie A recipe for " + on + "apple" + off + " pie"),
            std::string::npos)
      << shown;
  // auto: the output is a pipe here.
  for (const char* plain : {"--color=never", "--color=auto"}) {
    SCOPED_TRACE(plain);
    shown = search(plain);
    EXPECT_NE(shown.find("Budget report: apples and pears."), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
  }
}

// A file agent's object string for a path: type 0, then the path's bytes.
std::string FileObjectString(const std::string& path) {
  auto hex = [](unsigned char b) {
    const char* digits = "0123456789ABCDEF";
    return std::string{digits[b >> 4], digits[b & 15]};
  };
  std::string text = "00000000";
  // The path's length goes in as four bytes, low byte first. For "/etc/passwd" (11 bytes) that is
  // "0B000000".
  for (int i = 0; i < 4; ++i) text += hex(static_cast<unsigned char>(path.size() >> (8 * i)));
  // Then each byte of the path, as two upper-case hex digits.
  for (unsigned char c : path) text += hex(c);
  return text;
}

// As a new user would: search, then open a hit by its number. Without a
// desktop it shows in the pager; a document outside the roots never opens.
TEST_F(EndToEnd, OpenShowsAHitOfTheLastSearchInThePager) {
  std::string trevalo = std::string(std::getenv("TREVALO_TEST_BIN")) + "/trevalo";
  auto run = [&](const std::string& command, const std::string& argument, int* exit_code) {
    // With DISPLAY and WAYLAND_DISPLAY removed there is no desktop, and PAGER=cat prints the
    // document to the captured output.
    platform::Result<platform::RunResult> done = platform::RunProgram(
        {"/bin/sh", "-c", "exec env -u DISPLAY -u WAYLAND_DISPLAY PAGER=cat \"$0\" \"$1\" \"$2\" 2>&1",
         trevalo, command, argument});
    EXPECT_TRUE(done.ok());
    *exit_code = done.ok() ? done->exit_code : -1;
    return done.ok() ? done->output : std::string();
  };
  int exit_code = -1;
  // open takes hit numbers from the last search's page. Searching "cinnamon" gives one hit, so 1
  // opens and 2 is refused.
  run("search", "cinnamon", &exit_code);
  ASSERT_EQ(exit_code, 0);
  EXPECT_EQ(run("open", "1", &exit_code), "# Apple pie\n\nA recipe for apple pie with cinnamon.\n");
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(run("open", "2", &exit_code),
            "trevalo: open: hit 2 is not on the last search's page: it showed hits 1 to 1\n");
  EXPECT_EQ(exit_code, 1);
  // The path lies outside the indexed folder. Opening it must fail with exit 1, and none of the
  // file's text may appear.
  std::string shown = run("open", FileObjectString("/etc/passwd"), &exit_code);
  EXPECT_NE(shown.find("Cannot open file"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("root:"), std::string::npos) << shown;
  EXPECT_EQ(exit_code, 1);
}

TEST_F(EndToEnd, AgentNames) {
  // Only the file agent is registered in this sandbox, with id 0.
  EXPECT_EQ(Take(getAgentNames()), "name=Documents\nid=0\n");
}

}  // namespace
