// Mail end to end: a Maildir and an mbox registered with "trevalo add
// --mail", indexed by the real indexer, searched through the C family,
// brought up to date, and a hit read back through the mail agent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/process.h"
#include "reply.h"
#include "trvcmn/agent.h"
#include "trvcmn/object.h"
#include "trvjclient/trvjclient.h"
#include "trvtest/sandbox.h"

namespace {

namespace fs = std::filesystem;
using jclient_test::FirstLine;
using jclient_test::Take;
using jclient_test::Values;

// "Nothing found" as the reply states it.
constexpr char kNothingFound[] = "error=-536608232";

std::string Bin() { return std::getenv("TREVALO_TEST_BIN"); }
// Both mailboxes sit in the per-process sandbox, shared by every test in this process.
fs::path Maildir() { return fs::path(trvtest::ProcessSandboxDir()) / "Maildir"; }
fs::path Mbox() { return fs::path(trvtest::ProcessSandboxDir()) / "archive.mbox"; }

// Fixed To and Date lines; the built string is also the byte-for-byte expectation when a hit is
// read back through the mail agent.
std::string Message(const std::string& from, const std::string& subject, const std::string& body) {
  return "From: " + from + "\nTo: Team <team@example.org>\nSubject: " + subject +
         "\nDate: Tue, 3 Mar 2020 10:00:00 +0000\nMIME-Version: 1.0\n"
         "Content-Type: text/plain; charset=utf-8\n\n" + body + "\n";
}
// The mbox separator line before the message and a blank line after it.
std::string MboxEntry(const std::string& message) {
  return "From someone@example.org Tue Mar  3 10:00:00 2020\n" + message + "\n";
}

// Alice and Carol have "budget" in the subject, Bob in the body, which gives the three documents
// for a plain "budget" search.
const std::string kAlice = Message("Alice Smith <alice@example.org>", "Budget 2021", "The quarterly figures.");
const std::string kBob = Message("Bob <bob@example.org>", "Lunch", "Noodles at noon, budget permitting.");
const std::string kCarol = Message("Carol <carol@example.org>", "Budget review", "Late receipts.");
const std::string kDave = Message("Dave <dave@example.org>", "Holidays", "Sea and sun.");
const std::string kErin = Message("Erin <erin@example.org>", "Offsite", "Mountains in May.");
const std::string kFrank = Message("Frank <frank@example.org>", "Parking", "Level three.");

void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Runs a program; its standard output.
std::string Output(const std::vector<std::string>& argv) {
  // Failures are non-fatal expectations; an empty string comes back when the program cannot run,
  // so callers go on.
  platform::Result<platform::RunResult> run = platform::RunProgram(argv);
  EXPECT_TRUE(run.ok()) << run.status().message();
  if (!run.ok()) return "";
  EXPECT_EQ(run->exit_code, 0) << argv[0] << ": " << run->output;
  return run->output;
}

std::string Index() { return Output({Bin() + "/zeruzovoru", "--quiet"}); }

class MailEndToEnd : public testing::Test {
 protected:
  // Two messages and a file that is no mail in a Maildir, two in an mbox.
  static void SetUpTestSuite() {
    // Files must exist before "trevalo add" and the first index run, which then sees five
    // documents: two messages and the PNG bytes in the Maildir, two mbox entries.
    for (const char* folder : {"cur", "new", "tmp"}) fs::create_directories(Maildir() / folder);
    Write(Maildir() / "new" / "1000.alice.host", kAlice);
    Write(Maildir() / "cur" / "1001.bob.host:2,S", kBob);
    // The length is given because the bytes hold nulls, at which the string would otherwise end.
    Write(Maildir() / "cur" / "1002.junk.host:2,", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    Write(Mbox(), MboxEntry(kCarol) + MboxEntry(kDave));
    Output({Bin() + "/trevalo", "add", "--mail", Maildir().string(), Mbox().string()});
    // Kept on the heap for the suite so the first test can check the summary of this run; freed in
    // TearDownTestSuite.
    first_run_ = new std::string(Index());
  }
  static void TearDownTestSuite() { delete first_run_; }

  void SetUp() override { jclientInit(); }
  void TearDown() override { jclientDeInit(); }

  static std::string* first_run_;
};
std::string* MailEndToEnd::first_run_ = nullptr;

struct SearchCase {
  const char* request;
  const char* count_line;
  const char* first_title;  // "" for none
};

// "to:team" matches all four messages, so no title is checked; "what=docs" finds nothing, as only
// mail sources are registered.
const SearchCase kSearches[] = {
    {"pg=q&q=from:alice budget&what=mail", "docs=1 1 1", "Budget 2021"},
    {"pg=q&q=subject:holidays&what=mail", "docs=1 1 1", "Holidays"},
    {"pg=q&q=quarterly&what=mail", "docs=1 1 1", "Budget 2021"},
    {"pg=q&q=to:team&what=mail", "docs=1 4 4", ""},
    {"pg=q&q=budget", "docs=1 3 3", ""},
    {"pg=q&q=from:carol", "docs=1 1 1", "Budget review"},
    {"pg=q&q=budget&what=docs", kNothingFound, ""},
};

// Expects the mailboxes as SetUpTestSuite left them, before UpdatesIncrementallyAndOpensAHit
// changes them.
TEST_F(MailEndToEnd, IndexesAndSearchesMail) {
  // The file that is no mail is skipped, not the run.
  EXPECT_NE(first_run_->find("5 documents: 4 read, 0 unchanged, 0 removed, 1 skipped"), std::string::npos)
      << *first_run_;
  for (const SearchCase& c : kSearches) {
    SCOPED_TRACE(c.request);
    const std::string reply = Take(submitQuery(c.request, 10));
    EXPECT_EQ(FirstLine(reply), c.count_line);
    if (*c.first_title != '\0') {
      const std::vector<std::string> titles = Values(reply, "title");
      ASSERT_FALSE(titles.empty()) << reply;
      EXPECT_EQ(titles.front(), c.first_title);
    }
  }
  // A file that is no mbox is refused.
  const fs::path notes = fs::path(trvtest::ProcessSandboxDir()) / "notes.txt";
  Write(notes, "Subject: not an mbox\n");
  platform::Result<platform::RunResult> refused =
      platform::RunProgram({Bin() + "/trevalo", "add", "--mail", notes.string()});
  ASSERT_TRUE(refused.ok());
  // notes.txt is plain text with a header line but no mbox separator, and must give a nonzero
  // exit.
  EXPECT_NE(refused->exit_code, 0);
  // As a user types it.
  const std::string shown = Output({Bin() + "/trevalo", "search", "--in", "mail", "from:alice", "budget"});
  EXPECT_NE(shown.find("Budget 2021"), std::string::npos) << shown;
}

TEST_F(MailEndToEnd, UpdatesIncrementallyAndOpensAHit) {
  // A new message in each mailbox, one removed, and one read (its flags
  // move it to cur/).
  Write(Maildir() / "new" / "1003.erin.host", kErin);
  fs::remove(Maildir() / "cur" / "1001.bob.host:2,S");
  fs::rename(Maildir() / "new" / "1000.alice.host", Maildir() / "cur" / "1000.alice.host:2,S");
  std::ofstream(Mbox(), std::ios::binary | std::ios::app) << MboxEntry(kFrank);
  const std::string second_run = Index();
  EXPECT_NE(second_run.find("6 documents: 2 read, 3 unchanged, 1 removed, 1 skipped"), std::string::npos)
      << second_run;
  // Bob's message was removed, so its body word "noodles" no longer matches.
  EXPECT_EQ(FirstLine(Take(submitQuery("pg=q&q=noodles&what=mail", 10))), kNothingFound);

  for (const auto& [word, message] : {std::pair{"mountains", &kErin}, {"parking", &kFrank}}) {
    SCOPED_TRACE(word);
    const std::string reply = Take(submitQuery((std::string("pg=q&q=") + word + "&what=mail").c_str(), 10));
    const std::vector<std::string> ids = Values(reply, "objectid");
    ASSERT_EQ(ids.size(), 1u) << reply;
    unsigned long type = 0;
    OBJECT_HANDLE* handle = nullptr;
    // 1 means the object string was parsed; the type then chooses which agent to load.
    ASSERT_EQ(ObjectStringToObject(ids[0].c_str(), &type, &handle), 1);
    EXPECT_EQ(type, 1u);
    CAgent agents;
    ASSERT_EQ(agents.Load(type), 1);
    // Opened through the read vectors of the first agent loaded for that type.
    OBJECT_CONNECTION* c = rIoConnect(handle, &agents.entries[0].vectors->read);
    ASSERT_NE(c, OBJCONN_FAILED);
    const auto connection = reinterpret_cast<uintptr_t>(c);
    std::string bytes;
    unsigned char buffer[4096];
    unsigned long got = 0;
    while (rIoReadObject(connection, buffer, sizeof buffer, &got) == 0) bytes.append(reinterpret_cast<char*>(buffer), got);
    EXPECT_EQ(rIoCloseObject(connection), 0);
    FreeObjectHandle(handle);
    EXPECT_EQ(bytes, *message);
  }
}

}  // namespace
