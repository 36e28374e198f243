// The mbox scanner over small mailboxes written to a temporary file.
#include "mbox_scan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace trvmail {
namespace {

// The three positions the scanner reports for one message: where its From line starts, where its
// body starts, and where it ends; the defaulted == lets EXPECT_EQ compare whole vectors of them.
struct Extent {
  uint64_t offset, body, end;
  bool operator==(const Extent&) const = default;
};

class Mbox {
 public:
  // The temporary file is removed when fclose runs in the deleter; the fflush is needed because
  // the scanner reads through the file descriptor, not the FILE buffer, so unflushed bytes would
  // not be seen.
  explicit Mbox(const std::string& bytes) : file_(std::tmpfile(), std::fclose) {
    std::fwrite(bytes.data(), 1, bytes.size(), file_.get());
    std::fflush(file_.get());
  }
  std::vector<MboxMessage> Scan(uint64_t start = 0) {
    MboxScanner scanner(fileno(file_.get()), start);
    std::vector<MboxMessage> messages;
    // One MboxMessage is reused for every call; any result other than 1 ends the loop, so the end
    // of the file and a failure both just end the list.
    MboxMessage m;
    while (scanner.Next(&m) == 1) messages.push_back(m);
    return messages;
  }
  std::vector<Extent> Extents(uint64_t start = 0) {
    std::vector<Extent> out;
    for (const MboxMessage& m : Scan(start)) out.push_back({m.offset, m.body, m.end});
    return out;
  }

 private:
  std::unique_ptr<FILE, int (*)(FILE*)> file_;
};

struct Case {
  const char* name;
  std::string bytes;
  std::vector<Extent> extents;
};

TEST(MboxScan, FindsMessagesAndTheirBytes) {
  // Worked example for the first case: "From a\n" is 7 bytes, so the body starts at 7; the whole
  // string is 19 bytes, and end is 18 because the trailing blank line is not part of the message.
  // In "two messages" the first ends at 9, the blank line takes byte 9, and the next From starts
  // at 10.
  const Case kCases[] = {
      {"one message, blank line after it", "From a\nS: 1\n\nbody\n\n", {{0, 7, 18}}},
      {"no line end at the close", "From a\nbody", {{0, 7, 11}}},
      {"a From line only", "From a", {{0, 6, 6}}},
      {"two messages", "From a\nx\n\nFrom b\ny\n", {{0, 7, 9}, {10, 17, 19}}},
      {"quoted and inner From are body", "From a\n>From b\nsay From c\n\nFrom d\n",
       {{0, 7, 26}, {27, 34, 34}}},
      {"CRLF blank line", "From a\r\nx\r\n\r\nFrom b\r\n", {{0, 8, 11}, {13, 21, 21}}},
      // Without the blank line nothing is left out.
      {"no separating blank line", "From a\nx\nFrom b\n", {{0, 7, 9}, {9, 16, 16}}},
      {"not an mbox at all", "Subject: x\n\nbody\n", {}},
      {"empty", "", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // SCOPED_TRACE puts the case name on any failure inside the loop.
    EXPECT_EQ(Mbox(c.bytes).Extents(), c.extents);
  }
}

TEST(MboxScan, StartsAtAGivenMessage) {
  Mbox mbox("From a\nx\n\nFrom b\ny\n\nFrom c\nz\n");
  // Offset 10 is where the second message's From line starts; the reported extents stay absolute
  // file offsets, not offsets from the start.
  EXPECT_EQ(mbox.Extents(10), (std::vector<Extent>{{10, 17, 19}, {20, 27, 29}}));
}

// A message keeps its fingerprint when messages are appended after it, and
// loses it when one of its bytes changes.
TEST(MboxScan, FingerprintsFollowTheBytes) {
  const std::string first = "From a\nSubject: one\n\nbody\n\n";
  const std::vector<MboxMessage> alone = Mbox(first).Scan();
  const std::vector<MboxMessage> appended = Mbox(first + "From b\nSubject: two\n\nmore\n").Scan();
  const std::vector<MboxMessage> changed = Mbox("From a\nSubject: one\n\nbodY\n\n").Scan();
  ASSERT_EQ(alone.size(), 1u);
  ASSERT_EQ(appended.size(), 2u);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(appended[0].fingerprint, alone[0].fingerprint);
  // An equal end shows that the appended message does not change where the first message stops.
  EXPECT_EQ(appended[0].end, alone[0].end);
  EXPECT_NE(appended[1].fingerprint, alone[0].fingerprint);
  EXPECT_NE(changed[0].fingerprint, alone[0].fingerprint);
}

// Messages that cross the scanner's read pieces are found whole.
TEST(MboxScan, ReadsPastItsBuffer) {
  const std::string body(200000, 'x');
  const std::string bytes = "From a\n" + body + "\n\nFrom b\n" + body + "\n";
  const std::vector<Extent> extents = Mbox(bytes).Extents();
  // The second From starts after the first From line (7), the body, its line end and the blank
  // line (2); the first message ends one byte earlier because the blank line is left out.
  const uint64_t second = 7 + body.size() + 2;
  EXPECT_EQ(extents, (std::vector<Extent>{{0, 7, 7 + body.size() + 1},
                                          {second, second + 7, bytes.size()}}));
}

}  // namespace
}  // namespace trvmail
