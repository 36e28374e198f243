/*
 * Tests record.h: decoding a result record, moving locations onto a disc copy, and writing a
 * record as reply lines. MakeRecord builds records byte by byte in a zeroed buffer with
 * little-endian 32-bit fields: rank at 0, date at 4, type at 8, the five text lengths from 12 to
 * 28, and the handle length at 32. The handle bytes start at kRecordHeaderSize, and the present
 * texts follow in order, each ending with its NUL. Single fields are then overwritten with PutU32
 * to damage a good record.
 */
#include "record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jclient {
namespace {

// Texts of a test record; nullopt is an absent text (length 0).
struct Texts {
  // A text that is present has length size + 1. An absent text keeps length 0 and adds no bytes.
  std::optional<std::string> title, subject, author, location, text;
};

void PutU32(std::vector<unsigned char>* out, size_t at, uint32_t v) {
  // Writes the least significant byte first, so 7 becomes 07 00 00 00. operator[] does not check
  // bounds, so at + 4 must lie within the vector.
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

std::vector<unsigned char> MakeRecord(const Texts& t, std::string_view handle = "H1") {
  // The buffer starts zero-filled, so every length left unset reads as an absent text.
  std::vector<unsigned char> out(kRecordHeaderSize + handle.size());
  PutU32(&out, 0, 7);           // rank
  PutU32(&out, 4, 883612800);   // date
  PutU32(&out, 8, 0);           // type
  PutU32(&out, 32, static_cast<uint32_t>(handle.size()));
  std::copy(handle.begin(), handle.end(), out.begin() + kRecordHeaderSize);
  const std::optional<std::string>* fields[] = {&t.title, &t.subject, &t.author, &t.location,
                                                &t.text};
  for (int i = 0; i < 5; ++i) {
    if (!fields[i]->has_value()) continue;
    // The stored length counts the NUL: "Report" is stored as 7.
    PutU32(&out, 12 + 4 * i, static_cast<uint32_t>((*fields[i])->size() + 1));
    out.insert(out.end(), (*fields[i])->begin(), (*fields[i])->end());
    out.push_back('\0');
  }
  return out;
}

struct TitleCase {
  const char* name;
  Texts texts;
  std::string_view title;
  std::string_view subject;
};

// A title that is empty, a single blank or absent is replaced by the next stored text in the order
// subject, author, location, text.
const TitleCase kTitleCases[] = {
    {"stored title", {"Report", "Budget", {}, {}, {}}, "Report", "Budget"},
    {"single blank", {" ", "Budget", {}, {}, {}}, "Budget", "Budget"},
    {"empty text", {"", "Budget", {}, {}, {}}, "Budget", "Budget"},
    {"absent", {{}, "Budget", {}, {}, {}}, "Budget", "Budget"},
    // Absent texts take no room: the first present one stands in.
    {"from author", {" ", {}, "Ann", "/d/a.txt", {}}, "Ann", "Ann"},
    {"from location", {{}, {}, {}, "/d/a.txt", "body"}, "/d/a.txt", "/d/a.txt"},
    {"from text", {{}, {}, {}, {}, "body"}, "body", "body"},
    {"nothing present", {{}, {}, {}, {}, {}}, "", ""},
    // Two blanks are a real title.
    {"two blanks", {"  ", "Budget", {}, {}, {}}, "  ", "Budget"},
    // An empty subject still stands where the subject is stored.
    {"empty subject", {" ", "", "Ann", {}, {}}, "", ""},
};

TEST(DecodeResult, TitleFallsBackToTheNextStoredText) {
  for (const TitleCase& c : kTitleCases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> record = MakeRecord(c.texts);
    ResultView view;
    // Each fallback record decodes as a whole; only title and subject are checked.
    ASSERT_TRUE(DecodeResult(record.data(), record.size(), &view));
    EXPECT_EQ(view.title, c.title);
    EXPECT_EQ(view.subject, c.subject);
  }
}

TEST(DecodeResult, ReadsTheFixedFields) {
  std::vector<unsigned char> record = MakeRecord({"T", {}, "A", "/l", "x"}, "handle");
  // -3 is stored as its 32-bit two's-complement bytes and must come back signed.
  PutU32(&record, 0, static_cast<uint32_t>(-3));
  PutU32(&record, 8, 26);
  ResultView view;
  ASSERT_TRUE(DecodeResult(record.data(), record.size(), &view));
  EXPECT_EQ(view.rank, -3);
  EXPECT_EQ(view.date, 883612800);
  EXPECT_EQ(view.type, 26u);
  // handle points at offset 32, the handle's length field, which is directly followed by the
  // handle bytes at kRecordHeaderSize.
  EXPECT_EQ(view.handle, record.data() + 32);
  EXPECT_EQ(view.author, "A");
  EXPECT_EQ(view.location, "/l");
  EXPECT_EQ(view.text, "x");
  // "T" is a real title, so no fallback was used.
  EXPECT_FALSE(view.title_fell_back);
}

TEST(DecodeResult, RejectsLengthsBeyondTheBuffer) {
  const std::vector<unsigned char> good = MakeRecord({"Title", "S", {}, {}, {}});
  struct Damage {
    const char* name;
    size_t at;
    uint32_t value;
  };
  // "Title" takes 6 bytes with its NUL. A length of 5 ends just before the NUL, and 1000 or
  // 0xFFFFFFFF run past the buffer.
  const Damage kDamages[] = {
      {"handle too long", 32, 1000},
      {"title too long", 12, 1000},
      {"text without its NUL", 12, 5},
      {"huge length", 16, 0xFFFFFFFFu},
  };
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    std::vector<unsigned char> record = good;
    PutU32(&record, d.at, d.value);
    ResultView view;
    EXPECT_FALSE(DecodeResult(record.data(), record.size(), &view));
  }
  ResultView view;
  // A buffer one byte shorter than the header is refused before any field is read.
  EXPECT_FALSE(DecodeResult(good.data(), kRecordHeaderSize - 1, &view));
}

struct LocationCase {
  std::string_view app_dir;
  std::string_view location;
  std::string_view shown;
};

// When the application folder ends in trvcd/intel/bin (in any case) with something before it, that
// prefix replaces the location's root. "/media/cdrom/trvcd/intel/bin" with "/docs/a.txt" gives
// "/media/cdrom/docs/a.txt". Relative, UNC and empty locations are left as they are.
constexpr LocationCase kLocationCases[] = {
    {"/usr/bin", "/docs/a.txt", "/docs/a.txt"},
    {"/media/cdrom/trvcd/intel/bin", "/docs/a.txt", "/media/cdrom/docs/a.txt"},
    {"/media/cdrom/TRVCD/Intel/Bin", "/docs/a.txt", "/media/cdrom/docs/a.txt"},
    // At the very start the folder is no copy on a disc.
    {"trvcd/intel/bin", "/docs/a.txt", "/docs/a.txt"},
    {"/media/cdrom/trvcd/intel/bin", "docs/a.txt", "docs/a.txt"},
    {"D:\\trvcd\\intel\\bin", "C:\\docs\\a.txt", "D:\\docs\\a.txt"},
    {"D:\\TRVCD\\INTEL\\BIN", "C:\\docs\\a.txt", "D:\\docs\\a.txt"},
    {"D:\\trvcd\\intel\\bin", "\\\\server\\docs\\a.txt", "\\\\server\\docs\\a.txt"},
    {"C:\\Program Files\\trv", "C:\\docs\\a.txt", "C:\\docs\\a.txt"},
    {"D:\\trvcd\\intel\\bin", "", ""},
};

TEST(RewriteLocation, MovesPathsOntoADiscCopyOnly) {
  for (const LocationCase& c : kLocationCases) {
    SCOPED_TRACE(std::string(c.app_dir) + " " + std::string(c.location));
    EXPECT_EQ(RewriteLocation(c.location, c.app_dir), c.shown);
  }
}

TEST(AppendRecord, WritesNineLinesAndAnEmptyOne) {
  std::string reply = "docs=1 1 1\n";
  // The fields are title, text, author, subject, location, rank, date and object id. objectidlen
  // is the id's length, so "0000" gives 4.
  AppendRecord({"T", "", "A", "S", "/l", -4, "1/2/98 10:00 AM", "0000"}, &reply);
  // The new record follows the text already in the reply, and its empty line ends the record.
  EXPECT_EQ(reply,
            "docs=1 1 1\n"
            "title=T\ntext=\nauthor=A\nsubject=S\nlocation=/l\nrank=-4\n"
            "date=1/2/98 10:00 AM\nobjectidlen=4\nobjectid=0000\n\n");
}

}  // namespace
}  // namespace jclient
