// The indexing interface: replace, delete, list, commit, and searches that
// run while a writer changes the index.
#include "trvidx/index_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xapian.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "index_dump.h"
#include "index_fixture.h"
#include "trvidx/trvidx.h"

namespace {

using trvidx::IndexDocument;
using trvidx::IndexWriter;
using trvidx_test::AllHits;
using trvidx_test::Hit;
using trvidx_test::Noon;
using trvidx_test::TempIndex;

// Unlike the fixture's Doc, lets a test choose the modified stamp; the default of 1 is what the
// fixture sets.
IndexDocument Doc(std::string handle, std::string title, std::string body, int64_t modified = 1) {
  IndexDocument d = trvidx_test::Doc(std::move(handle), std::move(title), std::move(body));
  d.modified = modified;
  return d;
}

// Runs a search and fetches every hit. When there are no hits it returns an empty list at once.
std::vector<Hit> Search(const char* query, const char* ranking = "") {
  void* search = nullptr;
  unsigned long total = 0;
  EXPECT_EQ(IdxStartSearch(&search, query, ranking, &total), 0u);
  if (total == 0) return {};
  std::vector<Hit> hits = AllHits(search, total);
  EXPECT_EQ(IdxEndSearch(search), 0u);
  return hits;
}

// Each test gets a fresh sandbox whose configuration points searches at its index, so
// IdxStartSearch reads exactly what the test's writer commits.
class IndexWriterTest : public ::testing::Test {
 protected:
  TempIndex index_;
};

TEST_F(IndexWriterTest, ReplaceKeepsOneDocumentPerObject) {
  auto writer = IndexWriter::Open(index_.index());
  ASSERT_TRUE(writer.ok()) << writer.status().message();
  ASSERT_TRUE(writer->Replace(Doc("a", "First", "old words")).ok());
  // Same handle and same type, so this replaces the first document instead of adding one.
  ASSERT_TRUE(writer->Replace(Doc("a", "Second", "new words")).ok());
  // The same handle under another agent is another object.
  IndexDocument other = Doc("a", "Other agent", "new words");
  other.type = 3;
  ASSERT_TRUE(writer->Replace(other).ok());
  ASSERT_TRUE(writer->Commit().ok());
  EXPECT_TRUE(Search("old").empty());
  // Both committed documents contain "new"; the extra clause leaves a single hit, and its title
  // shows that the second Replace of handle a overwrote the first.
  std::vector<Hit> hits = Search("new & ptva:xx0");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].title, "Second");
}

TEST_F(IndexWriterTest, ChangesAreSeenOnlyAfterCommit) {
  auto writer = IndexWriter::Open(index_.index());
  ASSERT_TRUE(writer.ok());
  ASSERT_TRUE(writer->Replace(Doc("a", "A", "alpha")).ok());
  ASSERT_TRUE(writer->Commit().ok());
  ASSERT_TRUE(writer->Replace(Doc("b", "B", "alpha")).ok());
  // b is replaced but not committed, so a search, which opens its own view of the index, still
  // finds only a.
  EXPECT_EQ(Search("alpha").size(), 1u);
  ASSERT_TRUE(writer->Commit().ok());
  EXPECT_EQ(Search("alpha").size(), 2u);
}

TEST_F(IndexWriterTest, DeleteAndListForIncrementalRuns) {
  auto writer = IndexWriter::Open(index_.index());
  ASSERT_TRUE(writer.ok());
  ASSERT_TRUE(writer->Replace(Doc("a", "A", "alpha", 100)).ok());
  ASSERT_TRUE(writer->Replace(Doc("b", "B", "alpha", 200)).ok());
  ASSERT_TRUE(writer->Replace(Doc(std::string(300, 'x'), "Long", "alpha", 300)).ok());
  ASSERT_TRUE(writer->Delete(0, "a").ok());
  // Deleting a handle that was never indexed is not an error.
  ASSERT_TRUE(writer->Delete(0, "never there").ok());
  auto listed = writer->List();
  ASSERT_TRUE(listed.ok());
  std::vector<std::pair<std::string, int64_t>> got;
  // List reports each object's handle with its modified stamp, which is what an incremental run
  // compares against.
  for (const auto& o : listed.value()) got.emplace_back(o.handle, o.modified);
  std::sort(got.begin(), got.end());
  std::vector<std::pair<std::string, int64_t>> want = {{"b", 200}, {std::string(300, 'x'), 300}};
  EXPECT_EQ(got, want);
  // A long handle is still one object: replacing it does not add another.
  ASSERT_TRUE(writer->Replace(Doc(std::string(300, 'x'), "Long", "beta", 301)).ok());
  ASSERT_TRUE(writer->Commit().ok());
  // a was deleted and the long handle's body became "beta", so only b still holds "alpha".
  EXPECT_EQ(Search("alpha").size(), 1u);
  EXPECT_EQ(Search("beta").size(), 1u);
}

TEST_F(IndexWriterTest, UnreadableMarksAreListedUntilReplacedOrDeleted) {
  auto writer = IndexWriter::Open(index_.index());
  ASSERT_TRUE(writer.ok());
  const std::string long_handle = std::string(300, 'y') + ":with:colons";
  ASSERT_TRUE(writer->MarkUnreadable(0, "img", 50).ok());
  // The first mark omits the reason; the listing below reads it back as 11.
  ASSERT_TRUE(writer->MarkUnreadable(0x1f, long_handle, 60, 1460).ok());
  ASSERT_TRUE(writer->Replace(Doc("a", "A", "alpha", 100)).ok());
  // Marking a handle that has a document replaces that document: the listing shows a as unreadable
  // with stamp 101, and "alpha" is no longer found.
  ASSERT_TRUE(writer->MarkUnreadable(0, "a", 101).ok());  // a document that lost its text
  ASSERT_TRUE(writer->Commit().ok());
  auto list = [&] {
    std::vector<std::tuple<uint32_t, std::string, int64_t, bool, uint32_t>> got;
    auto listed = writer->List();
    EXPECT_TRUE(listed.ok());
    for (const auto& o : listed.value())
      got.emplace_back(o.type, o.handle, o.modified, o.unreadable, o.reason);
    std::sort(got.begin(), got.end());
    return got;
  };
  using Row = std::tuple<uint32_t, std::string, int64_t, bool, uint32_t>;
  EXPECT_EQ(list(), (std::vector<Row>{{0, "a", 101, true, 11}, {0, "img", 50, true, 11},
                                      {0x1f, long_handle, 60, true, 1460}}));
  EXPECT_TRUE(Search("alpha").empty());  // marks are never found

  // Replacing a marked object with a document clears the mark; its listing becomes not unreadable
  // with reason 0.
  ASSERT_TRUE(writer->Replace(Doc("img", "Img", "now text", 70)).ok());
  ASSERT_TRUE(writer->Delete(0x1f, long_handle).ok());
  ASSERT_TRUE(writer->Commit().ok());
  EXPECT_EQ(list(), (std::vector<Row>{{0, "a", 101, true, 11}, {0, "img", 70, false, 0}}));
  EXPECT_EQ(Search("text").size(), 1u);
}

// An incremental run asks the index about each object it lists, and marks
// by number the documents it saw.
TEST_F(IndexWriterTest, FindAnswersForOneObjectAndNumbersStayPut) {
  // Find sees changes that are not yet committed, b and the img mark among them.
  auto writer = IndexWriter::Open(index_.index());
  ASSERT_TRUE(writer.ok());
  ASSERT_TRUE(writer->Replace(Doc("a", "A", "alpha", 100)).ok());
  ASSERT_TRUE(writer->Commit().ok());
  ASSERT_TRUE(writer->Replace(Doc("b", "B", "beta", 200)).ok());  // not committed
  ASSERT_TRUE(writer->MarkUnreadable(0, "img", 50, 1460).ok());
  auto last = writer->LastNumber();
  ASSERT_TRUE(last.ok());
  auto find = [&](uint32_t type, const std::string& handle) {
    auto found = writer->Find(type, handle);
    EXPECT_TRUE(found.ok()) << found.status().message();
    return found.ok() ? found.value() : std::nullopt;
  };
  const auto a = find(0, "a"), b = find(0, "b"), img = find(0, "img");
  ASSERT_TRUE(a && b && img);
  EXPECT_EQ(std::tie(a->handle, a->modified, a->unreadable), std::make_tuple("a", 100, false));
  EXPECT_EQ(std::tie(b->handle, b->modified, b->unreadable), std::make_tuple("b", 200, false));
  EXPECT_NE(a->number, b->number);
  // LastNumber is at least every document number handed out so far, committed or not.
  EXPECT_LE(std::max(a->number, b->number), last.value());
  // A mark has no document and reports number 0.
  EXPECT_EQ(std::tie(img->handle, img->modified, img->unreadable, img->reason, img->number),
            std::make_tuple("img", 50, true, 1460u, 0u));
  EXPECT_FALSE(find(0, "absent"));
  // The lookup key includes the type, so handle a under type 3 is not found.
  EXPECT_FALSE(find(3, "a"));  // another agent's object

  // Replaced, a document keeps its number; one added gets a new one.
  ASSERT_TRUE(writer->Replace(Doc("a", "A", "alpha", 101)).ok());
  // img was only a mark, so its document is new and must get a number above the LastNumber read
  // earlier.
  ASSERT_TRUE(writer->Replace(Doc("img", "Img", "now text", 60)).ok());
  const auto again = find(0, "a"), added = find(0, "img");
  ASSERT_TRUE(again && added);
  EXPECT_EQ(again->number, a->number);
  EXPECT_EQ(again->modified, 101);
  EXPECT_GT(added->number, last.value());
  EXPECT_FALSE(added->unreadable);
}

// After a run, the indexer walks the index for what it did not list and
// deletes it as it goes: every object comes once, whatever it deletes and
// commits, and the documents it names are passed over.
TEST_F(IndexWriterTest, WalkVisitsEachObjectOnceWhileItDeletes) {
  // Enough documents and marks to need more than one stretch of the walk.
  constexpr int kDocuments = 700, kMarks = 300;  // more than one stretch of each
  auto writer = IndexWriter::Open(index_.index());
  ASSERT_TRUE(writer.ok());
  std::vector<std::string> kept, dropped;
  for (int i = 0; i < kDocuments; ++i) {
    const std::string handle = "h" + std::to_string(i);
    ASSERT_TRUE(writer->Replace(Doc(handle, "T", "word", i)).ok());
    auto found = writer->Find(0, handle);
    // Documents whose number is divisible by 3 are the ones the Walk predicate below passes over,
    // so they are expected to remain.
    ASSERT_TRUE(found.ok() && found.value());
    ((*found)->number % 3 == 0 ? kept : dropped).push_back(handle);
  }
  for (int i = 0; i < kMarks; ++i) {
    ASSERT_TRUE(writer->MarkUnreadable(0, "m" + std::to_string(i), i).ok());
    // Marks go to dropped even though their number 0 would satisfy the predicate; the test expects
    // Walk to hand every mark to the visitor.
    dropped.push_back("m" + std::to_string(i));
  }
  ASSERT_TRUE(writer->Commit().ok());

  std::vector<std::string> visited;
  ASSERT_TRUE(writer
                  ->Walk([](uint32_t number) { return number % 3 == 0; },
                         [&](const trvidx::IndexedObject& o) {
                           visited.push_back(o.handle);
                           // Deleting the visited object inside the walk is the case under test. A
                           // failed delete is returned so that the walk stops with it.
                           if (platform::Status s = writer->Delete(o.type, o.handle); !s.ok()) return s;
                           // Commits every 100 visits, so the walk must carry on across commits
                           // without repeating or skipping objects.
                           return visited.size() % 100 == 0 ? writer->Commit() : platform::Status();
                         })
                  .ok());
  // Commits the deletions made after the last multiple of 100.
  ASSERT_TRUE(writer->Commit().ok());
  std::sort(visited.begin(), visited.end());
  std::sort(dropped.begin(), dropped.end());
  // After sorting, any duplicate or missed visit makes the two lists differ.
  EXPECT_EQ(visited, dropped);
  auto listed = writer->List();
  ASSERT_TRUE(listed.ok());
  std::vector<std::string> left;
  for (const auto& o : listed.value()) left.push_back(o.handle);
  std::sort(left.begin(), left.end());
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(left, kept);
}

// Indexes written before marks had a reason hold "<stamp>\n<handle>": a
// document without text.
TEST_F(IndexWriterTest, MarkWithoutReasonReadsAsNoText) {
  {
    // Writes the index straight through Xapian, before any writer opens it, to lay down a mark in
    // the format without a reason.
    Xapian::WritableDatabase db(index_.index(), Xapian::DB_CREATE_OR_OPEN);
    db.set_metadata("!unreadable:Q0:old", "42\nold");
    db.commit();
  }
  auto writer = IndexWriter::Open(index_.index());
  ASSERT_TRUE(writer.ok());
  auto listed = writer->List();
  ASSERT_TRUE(listed.ok());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().handle, "old");
  EXPECT_EQ(listed->front().modified, 42);
  // A mark without a reason reads as 11, the same as MarkUnreadable called without one.
  EXPECT_EQ(listed->front().reason, 11u);
}

// A reply carries one field per line: what a document says of itself must
// not add lines, and no text of it may be cut off by a zero byte.
TEST_F(IndexWriterTest, StoredFieldsHoldNoControlCharactersAndAreCapped) {
  auto writer = IndexWriter::Open(index_.index());
  ASSERT_TRUE(writer.ok());
  // The explicit length of 15 keeps the embedded zero byte. The literal is split after \x7F and
  // \x1B so that the letters f and g are not read as part of the hex escapes.
  const std::string controls("a\nb\rc\td\0e\x7F" "f\x1B" "g\x92h", 15);
  // 12 bytes take "alpha", a zero byte, "beta" and two zero bytes, since the literal's own
  // terminator is included; then "gamma" follows.
  IndexDocument d = Doc("h", controls, std::string("alpha\0beta\0", 12) + "gamma");
  d.subject = controls;
  d.author = controls;
  d.location = "/docs/" + controls;
  d.summary = controls;
  ASSERT_TRUE(writer->Replace(d).ok());
  IndexDocument big = Doc("big", std::string(5000, 'T'), "huge");
  big.location = "/" + std::string(9000, 'p');
  ASSERT_TRUE(writer->Replace(big).ok());
  ASSERT_TRUE(writer->Commit().ok());

  // Each of the seven control bytes, \n \r \t \0 \x7F \x1B, becomes a single space, while \x92
  // passes through unchanged.
  const std::string clean = "a b c d e f g\x92h";
  // The stored summary is the text of a hit found by no word of its text.
  std::vector<Hit> hits = Search("location:docs");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].title, clean);
  EXPECT_EQ(hits[0].subject, clean);
  EXPECT_EQ(hits[0].author, clean);
  EXPECT_EQ(hits[0].location, "/docs/" + clean);
  EXPECT_EQ(hits[0].text, clean);
  hits = Search("beta");  // past the zero bytes
  ASSERT_EQ(hits.size(), 1u);
  // The two zero bytes before "gamma" come out as a single space in the extract.
  EXPECT_EQ(hits[0].text, "alpha beta gamma");  // the extract around it

  hits = Search("huge");
  ASSERT_EQ(hits.size(), 1u);
  // A 5000-byte title and a 9001-byte location come back cut to the writer's limits.
  EXPECT_EQ(hits[0].title, std::string(trvidx::kMaxFieldBytes, 'T'));
  EXPECT_EQ(hits[0].location.size(), trvidx::kMaxLocationBytes);
}

// The index is the user's alone, from its creation and whatever the umask;
// one made before is made private when opened for writing.
TEST_F(IndexWriterTest, IndexIsPrivate) {
  namespace fs = std::filesystem;
  auto modes = [&] {
    std::vector<std::string> wrong;
    struct stat st {};
    // The index directory must be 0700 and each entry directly inside it 0600; the
    // directory_iterator does not descend into subdirectories.
    if (stat(index_.index().c_str(), &st) != 0 || (st.st_mode & 0777) != 0700) wrong.push_back("directory");
    for (const auto& entry : fs::directory_iterator(index_.index()))
      if (stat(entry.path().c_str(), &st) != 0 || (st.st_mode & 0777) != 0600)
        wrong.push_back(entry.path().filename().string());
    return wrong;
  };
  // With a zero umask, files would be created open to everyone unless the writer sets their modes
  // itself; the old mask is restored at the end.
  const mode_t old = umask(0);
  {
    auto writer = IndexWriter::Open(index_.index());
    ASSERT_TRUE(writer.ok());
    ASSERT_TRUE(writer->Replace(Doc("a", "A", "alpha")).ok());
    ASSERT_TRUE(writer->Commit().ok());
    ASSERT_TRUE(writer->Replace(Doc("b", "B", "beta")).ok());
    ASSERT_TRUE(writer->Commit().ok());
  }
  EXPECT_EQ(modes(), std::vector<std::string>{});

  // Opens every permission on the directory and its entries, so the second Open has to tighten
  // them itself.
  fs::permissions(index_.index(), fs::perms::all);
  for (const auto& entry : fs::directory_iterator(index_.index())) fs::permissions(entry.path(), fs::perms::all);
  {
    auto writer = IndexWriter::Open(index_.index());
    ASSERT_TRUE(writer.ok());
    EXPECT_EQ(modes(), std::vector<std::string>{});
  }
  umask(old);
}

TEST_F(IndexWriterTest, BadFieldNameIsRefusedAndNothingWritten) {
  auto writer = IndexWriter::Open(index_.index());
  ASSERT_TRUE(writer.ok());
  IndexDocument d = Doc("a", "A", "alpha");
  d.fields = {{"bad name", "x"}};
  // A field name containing a space is refused, and the document must not be half written.
  EXPECT_FALSE(writer->Replace(d).ok());
  ASSERT_TRUE(writer->Commit().ok());
  // The Commit succeeds but leaves nothing to find.
  EXPECT_TRUE(Search("alpha").empty());
}

// The indexer prepares documents on several threads at once and writes
// them on one: the index must be the one that writing them one by one makes.
TEST_F(IndexWriterTest, DocumentsPreparedOnSeveralThreadsIndexAsWrittenOneByOne) {
  std::vector<IndexDocument> docs;
  for (int i = 0; i < 400; ++i) {
    IndexDocument d = Doc("h" + std::to_string(i), "Title " + std::to_string(i % 7),
                          "Caf\xE9 na\xEFve Stra\xDF" "e word" + std::to_string(i) +
                              " shared words, repeated words");
    d.subject = "subject " + std::to_string(i % 3);
    // Latin-1 bytes in the title, body and author exercise folding and stemming on every thread.
    d.author = i % 2 ? "Ann \xC5str\xF6m" : "";
    d.location = "/docs/" + std::to_string(i) + ".txt";
    d.date = Noon(2000 + i % 25, 1 + i % 12, 1 + i % 28);
    d.fields = {{"extension", i % 2 ? "txt" : "md"}};
    docs.push_back(d);
  }
  // Two separate indexes under the sandbox root; only the configured one is ever searched, and
  // these are compared through dumps.
  const std::string one_by_one = index_.root() + "/one", prepared = index_.root() + "/prepared";
  {
    auto writer = IndexWriter::Open(one_by_one);
    ASSERT_TRUE(writer.ok());
    for (const IndexDocument& d : docs) ASSERT_TRUE(writer->Replace(d).ok());
    ASSERT_TRUE(writer->Commit().ok());
  }
  constexpr size_t kThreads = 4;
  auto writer = IndexWriter::Open(prepared);
  ASSERT_TRUE(writer.ok());
  std::vector<std::optional<trvidx::PreparedDocument>> made(docs.size());
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (size_t i = t; i < docs.size(); i += kThreads) {
        auto p = writer->Prepare(docs[i]);
        if (p.ok()) made[i].emplace(std::move(p).value());
      }
    });
  for (std::thread& t : threads) t.join();
  // Replacing in the original order gives the same document numbers as the one-by-one index, which
  // the dump comparison relies on.
  for (auto& p : made) {
    ASSERT_TRUE(p.has_value());
    ASSERT_TRUE(writer->Replace(std::move(*p)).ok());
  }
  ASSERT_TRUE(writer->Commit().ok());
  // An empty result means the two dumps match line for line.
  EXPECT_EQ(trvidx_test::FirstDifference(trvidx_test::DumpIndex(prepared), trvidx_test::DumpIndex(one_by_one)),
            "");
}

TEST_F(IndexWriterTest, OnlyOneWriterAtATime) {
  auto first = IndexWriter::Open(index_.index());
  ASSERT_TRUE(first.ok());
  auto second = IndexWriter::Open(index_.index());
  // The first writer is still open, so a second Open on the same directory fails, with code 110.
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.status().code(), 110u);
}

TEST_F(IndexWriterTest, RecordLargerThanTheFirstOffer) {
  auto writer = IndexWriter::Open(index_.index());
  ASSERT_TRUE(writer.ok());
  IndexDocument d = Doc("big", std::string(600, 'T'), "huge");
  d.location = "/some/where";
  ASSERT_TRUE(writer->Replace(d).ok());
  ASSERT_TRUE(writer->Commit().ok());
  void* search = nullptr;
  unsigned long total = 0;
  ASSERT_EQ(IdxStartSearch(&search, "huge", "", &total), 0u);
  std::vector<unsigned char> buffer(512, 0xEE);
  unsigned long needed = 0;
  auto* record = reinterpret_cast<PTVSEARCHRESULT*>(buffer.data());
  ASSERT_EQ(IdxGetAtSearchResult(0, search, record, buffer.size(), &needed), 122u);
  // The handle takes 3 bytes with no terminator. The 600-byte title, the 11-byte location and the
  // 4-byte extract "huge" each add one zero byte, giving 601, 12 and 5. The empty subject and
  // author add nothing, and 36 bytes come ahead of the strings.
  EXPECT_EQ(needed, 36u + 3 + 601 + 12 + 5);  // the text: the extract "huge"
  // The buffer was filled with 0xEE beforehand, so an unchanged first byte shows the call wrote
  // nothing.
  EXPECT_EQ(buffer[0], 0xEE);  // nothing written into a buffer too small
  // One byte short is still too small.
  buffer.resize(needed - 1);
  record = reinterpret_cast<PTVSEARCHRESULT*>(buffer.data());
  // IdxGetSearchResult retries the hit that did not fit, and one byte short still gets 122 back.
  ASSERT_EQ(IdxGetSearchResult(search, record, buffer.size(), &needed), 122u);
  buffer.resize(needed);
  record = reinterpret_cast<PTVSEARCHRESULT*>(buffer.data());
  ASSERT_EQ(IdxGetSearchResult(search, record, buffer.size(), &needed), 0u);
  Hit h = trvidx_test::Decode(record);
  EXPECT_EQ(h.handle, "big");
  EXPECT_EQ(h.title, std::string(600, 'T'));
  EXPECT_EQ(h.location, "/some/where");
  // Without a hit that did not fit, there is nothing to write again.
  EXPECT_NE(IdxGetSearchResult(search, record, buffer.size(), &needed), 0u);
  EXPECT_EQ(IdxEndSearch(search), 0u);
}

TEST_F(IndexWriterTest, PagingByIndex) {
  constexpr int kDocs = 45;
  std::vector<IndexDocument> docs;
  for (int i = 0; i < kDocs; ++i) {
    docs.push_back(Doc("h" + std::to_string(i), "T" + std::to_string(i), "common"));
    // Dates one day apart, so with an empty ranking the newest document, T44, comes first and hit
    // i is T(44 - i).
    docs.back().date = Noon(2000, 1, 1) + i * 86400;
  }
  index_.Write(docs);
  ASSERT_FALSE(HasFatalFailure());
  void* search = nullptr;
  unsigned long total = 0;
  ASSERT_EQ(IdxStartSearch(&search, "common", "", &total), 0u);
  ASSERT_EQ(total, static_cast<unsigned long>(kDocs));
  // Out of order and across fetch windows: newest (T44) is hit 0.
  constexpr unsigned long kIndexes[] = {25, 0, 44, 19, 20, 21, 3};
  for (unsigned long i : kIndexes) {
    SCOPED_TRACE(i);
    std::vector<unsigned char> buffer(512);
    unsigned long needed = 0;
    auto* record = reinterpret_cast<PTVSEARCHRESULT*>(buffer.data());
    ASSERT_EQ(IdxGetAtSearchResult(i, search, record, buffer.size(), &needed), 0u);
    EXPECT_EQ(trvidx_test::Decode(record).title, "T" + std::to_string(kDocs - 1 - i));
  }
  std::vector<unsigned char> buffer(512);
  unsigned long needed = 0;
  // Index 45 is one past the last hit and returns 259.
  EXPECT_EQ(IdxGetAtSearchResult(kDocs, search, reinterpret_cast<PTVSEARCHRESULT*>(buffer.data()),
                                 buffer.size(), &needed),
            259u);
  EXPECT_EQ(IdxEndSearch(search), 0u);
}

TEST_F(IndexWriterTest, SearchKeepsItsViewWhileTheWriterRewrites) {
  auto writer = IndexWriter::Open(index_.index());
  ASSERT_TRUE(writer.ok());
  ASSERT_TRUE(writer->Replace(Doc("a", "Before", "stable")).ok());
  ASSERT_TRUE(writer->Replace(Doc("b", "Other", "stable")).ok());
  ASSERT_TRUE(writer->Commit().ok());

  void* search = nullptr;
  unsigned long total = 0;
  ASSERT_EQ(IdxStartSearch(&search, "stable", "", &total), 0u);
  ASSERT_EQ(total, 2u);
  // The search started above must keep the view it had, although a's title changes and is
  // committed.
  ASSERT_TRUE(writer->Replace(Doc("a", "After", "stable")).ok());
  ASSERT_TRUE(writer->Commit().ok());

  std::vector<std::string> titles;
  for (const Hit& h : AllHits(search, total)) titles.push_back(h.title);
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Before", "Other"}));
  EXPECT_EQ(IdxEndSearch(search), 0u);

  // A new search opens the committed index and sees the rewrite.
  std::vector<Hit> now = Search("stable & after");
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].title, "After");
}

TEST_F(IndexWriterTest, SearchSurvivesManyCommitsBehindIt) {
  auto writer = IndexWriter::Open(index_.index());
  ASSERT_TRUE(writer.ok());
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(writer->Replace(Doc("h" + std::to_string(i), "T", "word")).ok());
  ASSERT_TRUE(writer->Commit().ok());
  void* search = nullptr;
  unsigned long total = 0;
  ASSERT_EQ(IdxStartSearch(&search, "word", "", &total), 0u);
  ASSERT_EQ(total, 30u);
  // Three rounds, each rewriting all 30 documents and committing, run behind the open search.
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 30; ++i)
      ASSERT_TRUE(writer->Replace(Doc("h" + std::to_string(i), "T" + std::to_string(round), "word")).ok());
    ASSERT_TRUE(writer->Commit().ok());
  }
  // Beyond the first fetch window: the old view may be gone; hits still come.
  std::vector<unsigned char> buffer(512);
  unsigned long needed = 0;
  EXPECT_EQ(IdxGetAtSearchResult(25, search, reinterpret_cast<PTVSEARCHRESULT*>(buffer.data()),
                                 buffer.size(), &needed),
            0u);
  EXPECT_EQ(IdxEndSearch(search), 0u);
}

TEST_F(IndexWriterTest, MissingIndexAnswers110) {
  // Points the configuration at a directory that does not exist, so the search finds no index.
  TempIndex::SetIndexDirectory(index_.root() + "/nowhere");
  void* search = nullptr;
  unsigned long total = 0;
  EXPECT_EQ(IdxStartSearch(&search, "apple", "", &total), 110u);
}

TEST_F(IndexWriterTest, CorruptIndexAnswers1358) {
  {
    auto writer = IndexWriter::Open(index_.index());
    ASSERT_TRUE(writer.ok());
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(writer->Replace(Doc("h" + std::to_string(i), "T", "apple pie")).ok());
    ASSERT_TRUE(writer->Commit().ok());
  }
  // Overwrites the first 2048 bytes of three of the index's table files with a single repeated
  // byte, so opening the index fails as corrupt rather than as missing.
  for (const char* table : {"/postlist.glass", "/docdata.glass", "/termlist.glass"}) {
    std::fstream f(index_.index() + table, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f.is_open()) << table;
    f.seekp(0);
    std::string garbage(2048, '\x5A');
    f.write(garbage.data(), garbage.size());
  }
  void* search = nullptr;
  unsigned long total = 0;
  // A damaged index gets a different code from a missing one: 1358 instead of 110.
  EXPECT_EQ(IdxStartSearch(&search, "apple", "", &total), 1358u);
}

}  // namespace
