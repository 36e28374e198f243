// The mail agent loaded as the agent table loads it, over a Maildir and an
// mbox in a temporary folder registered as its root.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "agent_testing.h"
#include "platform/error_codes.h"
#include "trvcmn/agent.h"

namespace {

namespace fs = std::filesystem;
using agent_testing::Bytes;
using agent_testing::HandleOf;

std::string Message(const std::string& from, const std::string& subject, const std::string& body) {
  return "From: " + from + "\nTo: team@example.org\nSubject: " + subject +
         "\nDate: Mon, 2 Mar 2020 12:00:00 +0000\n\n" + body + "\n";
}

class MailAgentTest : public agent_testing::AgentTest {
 protected:
  void SetUp() override {
    mail_ = fs::path(sandbox_.dir()) / "mail";
    for (const char* folder : {"Inbox/cur", "Inbox/new", "Inbox/tmp", "Inbox/.Lists/cur",
                               "Inbox/.Lists/new", "Inbox/.notes"})
      fs::create_directories(mail_ / folder);
    Start("trvmail.so", "Mail", 1, mail_, "Mail");
  }

  struct Listed {
    std::string handle;
    int64_t modified;
    std::string location;
  };
  std::vector<Listed> List() {
    std::vector<Listed> out;
    AGENT_COOKIE e = 0;
    EXPECT_EQ(v_->EnumBegin(root_key_.c_str(), &e), 0);
    AGENT_DOC_ENTRY entry{};
    int rc;
    while ((rc = v_->EnumNext(e, &entry)) == 0)
      out.push_back({Bytes(entry.handle), entry.modified, entry.location});
    EXPECT_EQ(rc, 259);
    EXPECT_EQ(v_->EnumEnd(e), 0);
    return out;
  }
  // The document's subject and from field, or the agent's code.
  int Document(const std::string& handle, std::map<std::string, std::string>* fields) {
    OBJECT_HANDLE* h = HandleOf(handle);
    AGENT_DOCUMENT* doc = nullptr;
    const int rc = v_->GetDocument(h, &doc);
    FreeObjectHandle(h);
    if (rc != 0) return rc;
    (*fields)["title"] = doc->title;
    (*fields)["author"] = doc->author;
    (*fields)["text"] = std::string(doc->text, doc->textLength);
    (*fields)["date"] = std::to_string(doc->date);
    for (size_t i = 0; i < doc->fieldCount; ++i) (*fields)[doc->fields[2 * i]] = doc->fields[2 * i + 1];
    v_->FreeDocument(doc);
    return 0;
  }
  std::string ReadBack(const std::string& handle) {
    OBJECT_HANDLE* h = HandleOf(handle);
    OBJECT_CONNECTION* c = rIoConnect(h, &v_->read);
    std::string out;
    if (c != OBJCONN_FAILED) {
      const auto conn = reinterpret_cast<uintptr_t>(c);
      unsigned char buffer[7];  // small, so that reading takes many calls
      unsigned long got = 0;
      while (rIoReadObject(conn, buffer, sizeof buffer, &got) == 0) out.append(reinterpret_cast<char*>(buffer), got);
      EXPECT_EQ(rIoCloseObject(conn), 0);
    }
    FreeObjectHandle(h);
    return out;
  }

  fs::path mail_;
};

TEST_F(MailAgentTest, ListsReadsAndReadsBackMaildirAndMboxMessages) {
  const std::string first = Message("Alice <alice@example.org>", "Budget", "numbers for the budget");
  const std::string second = Message("Bob <bob@example.org>", "Lunch", "noodles");
  const std::string listed = Message("Carol <carol@example.org>", "Digest", "list news");
  Write("Inbox/cur/1000.a.host:2,S", first);
  Write("Inbox/new/1001.b.host", second);
  Write("Inbox/.Lists/cur/1002.c.host:2,", listed);
  Write("Inbox/.notes/ignored", Message("x@example.org", "Hidden", "not a Maildir"));
  Write("Inbox/tmp/1003.d.host", Message("x@example.org", "Half", "being delivered"));
  const std::string mbox_first = Message("Dave <dave@example.org>", "Old", "old news");
  const std::string mbox_second = Message("Erin <erin@example.org>", "New", "new news");
  const std::string mbox = "From dave@example.org Mon Mar  2 12:00:00 2020\n" + mbox_first +
                           "\nFrom erin@example.org Mon Mar  2 13:00:00 2020\n" + mbox_second + "\n";
  Write("archive.mbox", mbox);
  Write("notes.txt", "not a mailbox\n");

  const std::vector<Listed> messages = List();
  const std::string inbox = (mail_ / "Inbox").string();
  const std::string archive = (mail_ / "archive.mbox").string();
  std::vector<std::string> handles;
  for (const Listed& m : messages) handles.push_back(m.handle);
  const std::string mbox_second_offset = std::to_string(mbox.find("From erin"));
  // A folder's mailboxes before its subfolders; a Maildir's subfolders
  // after its messages.
  EXPECT_EQ(handles, (std::vector<std::string>{
                         archive + std::string("\0B0", 3),
                         archive + std::string("\0B", 2) + mbox_second_offset,
                         inbox + std::string("\0M1000.a.host", 13),
                         inbox + std::string("\0M1001.b.host", 13),
                         inbox + "/.Lists" + std::string("\0M1002.c.host", 13),
                     }));
  ASSERT_EQ(messages.size(), 5u);
  EXPECT_EQ(messages[2].location, inbox + "/cur/1000.a.host:2,S");

  std::map<std::string, std::string> fields;
  ASSERT_EQ(Document(messages[2].handle, &fields), 0);
  EXPECT_EQ(fields["title"], "Budget");
  EXPECT_EQ(fields["author"], "Alice");
  EXPECT_EQ(fields["from"], "Alice <alice@example.org>");
  EXPECT_EQ(fields["to"], "team@example.org");
  EXPECT_NE(fields["text"].find("numbers for the budget"), std::string::npos);
  EXPECT_EQ(fields["date"], "1583150400000000000");  // the Date header
  ASSERT_EQ(Document(messages[1].handle, &fields), 0);
  EXPECT_EQ(fields["title"], "New");

  // Opening a message reads it back as it stands, without the mbox's lines.
  EXPECT_EQ(ReadBack(messages[2].handle), first);
  EXPECT_EQ(ReadBack(messages[0].handle), mbox_first);
  EXPECT_EQ(ReadBack(messages[1].handle), mbox_second);
}

// Flags change a Maildir message's file name and move it to cur/; its
// handle and stamp stay, and it is still found.
TEST_F(MailAgentTest, MaildirMessagesKeepTheirHandleWhenRenamed) {
  const std::string text = Message("Alice <alice@example.org>", "Budget", "numbers");
  const std::string path = Write("Inbox/new/1000.a.host", text);
  const std::vector<Listed> before = List();
  ASSERT_EQ(before.size(), 1u);
  fs::rename(path, mail_ / "Inbox/cur/1000.a.host:2,RS");
  const std::vector<Listed> after = List();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].handle, before[0].handle);
  EXPECT_EQ(after[0].modified, before[0].modified);
  EXPECT_EQ(ReadBack(before[0].handle), text);
}

// Appending to an mbox leaves its messages' handles and stamps alone;
// rewriting it gives the moved messages new ones.
TEST_F(MailAgentTest, MboxStampsFollowAppendsAndRewrites) {
  const std::string one = "From a Mon Mar  2 12:00:00 2020\n" + Message("a@example.org", "One", "1") + "\n";
  const std::string two = "From b Mon Mar  2 12:00:00 2020\n" + Message("b@example.org", "Two", "2") + "\n";
  const std::string three = "From c Mon Mar  2 12:00:00 2020\n" + Message("c@example.org", "Three", "3") + "\n";
  Write("box", one + two);
  const std::vector<Listed> before = List();
  Write("box", one + two + three);
  const std::vector<Listed> appended = List();
  ASSERT_EQ(before.size(), 2u);
  ASSERT_EQ(appended.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(appended[i].handle, before[i].handle);
    EXPECT_EQ(appended[i].modified, before[i].modified);
  }
  Write("box", one + three);  // the second deleted
  const std::vector<Listed> rewritten = List();
  ASSERT_EQ(rewritten.size(), 2u);
  EXPECT_EQ(rewritten[0].handle, before[0].handle);
  EXPECT_EQ(rewritten[1].handle, before[1].handle);  // the same offset ...
  EXPECT_NE(rewritten[1].modified, before[1].modified);  // ... with other bytes
  std::map<std::string, std::string> fields;
  ASSERT_EQ(Document(rewritten[1].handle, &fields), 0);
  EXPECT_EQ(fields["title"], "Three");
}

// Without a Date header, or with one past what the stamp holds, a message
// is dated by its file.
TEST_F(MailAgentTest, DatesWithoutAUsableDateHeaderComeFromTheFile) {
  Write("Inbox/cur/1.a:2,", "From: a@example.org\nSubject: undated\n\nx\n");
  Write("Inbox/cur/2.b:2,", "From: a@example.org\nDate: Fri, 31 Dec 9999 23:59:59 +0000\n\nx\n");
  const std::vector<Listed> messages = List();
  ASSERT_EQ(messages.size(), 2u);
  for (const Listed& m : messages) {
    SCOPED_TRACE(m.location);
    std::map<std::string, std::string> fields;
    ASSERT_EQ(Document(m.handle, &fields), 0);
    EXPECT_EQ(fields["date"], std::to_string(m.modified));  // a Maildir stamp is the file's time
  }
}

TEST_F(MailAgentTest, SkipsMalformedMessagesAndRefusesForeignHandles) {
  Write("Inbox/cur/1.bin:2,", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
  const std::vector<Listed> messages = List();
  ASSERT_EQ(messages.size(), 1u);
  std::map<std::string, std::string> fields;
  EXPECT_EQ(Document(messages[0].handle, &fields), static_cast<int>(platform::ERROR_BAD_FORMAT));

  std::ofstream(fs::path(sandbox_.dir()) / "outside") << "From x\nSubject: secret\n\nsecret\n";
  const std::string inbox = (mail_ / "Inbox").string();
  const std::string kForeign[] = {
      (fs::path(sandbox_.dir()) / "outside").string() + std::string("\0B0", 3),  // not below the root
      inbox + std::string("\0M../../outside", 15),                       // steps out of the Maildir
      inbox + std::string("\0B007", 5),                                 // not a plain number
      inbox + std::string("\0Mmissing", 9),                              // no such message
      (mail_ / "box").string() + std::string("\0B5", 3),                // no such mbox
      "relative" + std::string("\0B0", 3),
      "no kind at all",
  };
  for (const std::string& handle : kForeign) {
    SCOPED_TRACE(handle);
    EXPECT_NE(Document(handle, &fields), 0);
    EXPECT_EQ(ReadBack(handle), "");
  }
}

// What the listing cannot read keeps its messages: a folder that cannot be
// opened, and entries that cannot be looked at (a folder that may be read
// but not searched), are handed out as the beginning their handles share.
TEST_F(MailAgentTest, ListingReportsWhatItCouldNotRead) {
  Write("Inbox/cur/1000.a.host:2,S", Message("a@example.org", "Kept", "kept"));
  fs::create_directories(mail_ / "dim");
  fs::create_directories(mail_ / "locked");
  Write("dim/old.mbox", "From a Mon Mar  2 12:00:00 2020\n" + Message("a@example.org", "Old", "old") + "\n");
  Write("locked/box", "From a Mon Mar  2 12:00:00 2020\n" + Message("a@example.org", "Shut", "shut") + "\n");
  const fs::perms kReadOnly = fs::perms::owner_read;
  for (const char* folder : {"Inbox/cur", "dim"}) fs::permissions(mail_ / folder, kReadOnly);
  fs::permissions(mail_ / "locked", fs::perms::none);

  std::vector<std::pair<int, std::string>> got;
  {
    agent_testing::WithoutOverridingPermissions as_a_user;
    got = agent_testing::ListEntries(v_, mail_.string().size());
  }
  for (const char* folder : {"Inbox/cur", "dim", "locked"}) fs::permissions(mail_ / folder, fs::perms::owner_all);
  const std::vector<std::pair<int, std::string>> want = {
      {AGENT_ENUM_INCOMPLETE, std::string("/Inbox\0", 7)},  // every message of the Maildir
      {AGENT_ENUM_INCOMPLETE, "/dim/old.mbox"},
      {AGENT_ENUM_INCOMPLETE, "/locked/"},
  };
  EXPECT_EQ(got, want);
}

}  // namespace
