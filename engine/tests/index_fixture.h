// The engine tests' one way to build an index: a sandbox whose
// configuration names <sandbox>/index, filled through the index writer; and
// helpers to run a search to the end.
#ifndef TREVALO_ENGINE_TESTS_INDEX_FIXTURE_H_
#define TREVALO_ENGINE_TESTS_INDEX_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "trvidx/index_writer.h"
#include "trvidx/trvidx.h"
#include "trvtest/sandbox.h"

namespace trvidx_test {

// A sandbox whose configuration's "IndexDirectory" is <sandbox>/index.
class TempIndex {
 public:
  TempIndex() { SetIndexDirectory(index()); }

  const std::string& root() const { return sandbox_.dir(); }
  std::string index() const { return sandbox_.Path("index"); }

  // Writes the documents and commits them; a failure fails the test.
  void Write(const std::vector<trvidx::IndexDocument>& docs) const {
    auto writer = trvidx::IndexWriter::Open(index());
    ASSERT_TRUE(writer.ok()) << writer.status().message();
    for (const trvidx::IndexDocument& d : docs) ASSERT_TRUE(writer->Replace(d).ok()) << d.handle;
    ASSERT_TRUE(writer->Commit().ok());
  }

  static void SetIndexDirectory(const std::string& dir) { SetConfigText("IndexDirectory", dir); }

  // Sets a value of the configuration root.
  static void SetConfigText(const char* name, const std::string& text) {
    SetConfigValue(name, platform::REG_SZ, text.c_str(), text.size() + 1);
  }
  static void SetConfigNumber(const char* name, uint32_t number) {
    SetConfigValue(name, platform::REG_DWORD, &number, sizeof number);
  }

 private:
  static void SetConfigValue(const char* name, uint32_t type, const void* data, size_t size) {
    platform::HKEY key = nullptr;
    ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, "SOFTWARE\\Korvane\\Trevalo Search\\Corvisk\\1.0",
                                     platform::KEY_ALL_ACCESS, &key, nullptr),
              0u);
    ASSERT_EQ(platform::RegSetValue(key, name, type, static_cast<const uint8_t*>(data),
                                    static_cast<uint32_t>(size)),
              0u);
    platform::RegCloseKey(key);
  }

  trvtest::Sandbox sandbox_;
};

// A suite whose tests share one index, written once before them:
//   class MyTest : public IndexedSuite<MyTest> {
//    public:
//     static std::vector<trvidx::IndexDocument> Documents();
//   };
template <typename Suite>
class IndexedSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    index_ = new TempIndex;
    index_->Write(Suite::Documents());
  }
  static void TearDownTestSuite() {
    delete index_;
    index_ = nullptr;
  }

  static inline TempIndex* index_ = nullptr;
};

// Seconds of noon UTC on a day, so that the local day is the same day in
// every time zone within twelve hours of UTC.
inline int64_t Noon(int year, int month, int day) {
  struct tm t {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  return static_cast<int64_t>(timegm(&t));
}

// A document of agent type 0 with the fields most cases set, dated
// 1 May 2023 and last changed at 1.
inline trvidx::IndexDocument Doc(std::string handle, std::string title, std::string body) {
  trvidx::IndexDocument d;
  d.handle = std::move(handle);
  d.title = std::move(title);
  d.body = std::move(body);
  d.date = Noon(2023, 5, 1);
  d.modified = 1;
  return d;
}

// A decoded result record.
struct Hit {
  int32_t rank = 0;
  int32_t date = 0;
  uint32_t type = 0;
  std::string handle, title, subject, author, location, text;
};

inline Hit Decode(const PTVSEARCHRESULT* r) {
  Hit h;
  h.rank = r->rank;
  h.date = r->date;
  h.type = r->type;
  const char* p = reinterpret_cast<const char*>(r->data);
  h.handle.assign(p, r->handleLength);
  p += r->handleLength;
  const uint32_t lengths[] = {r->titleLength, r->subjectLength, r->authorLength, r->locationLength,
                              r->textLength};
  std::string* texts[] = {&h.title, &h.subject, &h.author, &h.location, &h.text};
  for (int i = 0; i < 5; ++i) {
    if (lengths[i] == 0) continue;
    texts[i]->assign(p, lengths[i] - 1);
    EXPECT_EQ(p[lengths[i] - 1], '\0');
    p += lengths[i];
  }
  return h;
}

// Every hit of a search, fetched as the client does (512 bytes first).
inline std::vector<Hit> AllHits(void* search, unsigned long total) {
  std::vector<Hit> hits;
  std::vector<unsigned char> buffer(512);
  for (unsigned long i = 0; i < total; ++i) {
    unsigned long needed = 0;
    auto* record = reinterpret_cast<PTVSEARCHRESULT*>(buffer.data());
    uint32_t rc = IdxGetAtSearchResult(i, search, record, buffer.size(), &needed);
    if (rc == 122) {
      buffer.resize(needed);
      record = reinterpret_cast<PTVSEARCHRESULT*>(buffer.data());
      rc = IdxGetSearchResult(search, record, buffer.size(), &needed);
    }
    EXPECT_EQ(rc, 0u) << "hit " << i;
    if (rc != 0) break;
    hits.push_back(Decode(record));
  }
  return hits;
}

}  // namespace trvidx_test

#endif  // TREVALO_ENGINE_TESTS_INDEX_FIXTURE_H_
