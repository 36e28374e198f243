// Word forms and accents: a plain word finds its other forms (its own form
// first), accents fold both ways, both can be switched off, and an index
// made under other settings is rebuilt by its writer.
#include <gtest/gtest.h>
#include <xapian.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "index_fixture.h"
#include "platform/codepage.h"
#include "trvidx/index_writer.h"
#include "trvidx/trvidx.h"

namespace {

using trvidx::IndexDocument;
using trvidx::IndexWriter;
using trvidx_test::AllHits;
using trvidx_test::Hit;
using trvidx_test::Noon;
using trvidx_test::TempIndex;

// Texts are CP1252: \xE9 é, \xDF ß, \xC9 É. Dates rise down the list, so
// that documents a search does not rank come newest (lowest) first.
std::vector<IndexDocument> Documents() {
  const std::pair<const char*, const char*> kTexts[] = {
      {"Barrier", "the barrier held in the storm"},
      {"Barriers", "two barriers held in the storm"},
      {"Cafe", "a small cafe by the river"},
      {"Caf\xE9", "caf\xE9 au lait by the river"},
      {"Stra\xDF" "e", "die Stra\xDF" "e nach Berlin"},
      {"Other", "nothing of the kind"},
  };
  std::vector<IndexDocument> docs;
  int day = 1;
  for (const auto& [title, body] : kTexts) {
    docs.push_back(trvidx_test::Doc(title, title, body));
    docs.back().date = Noon(2020, 1, day++);
  }
  return docs;
}

std::string Titles(const char* query, const char* ranking) {
  void* search = nullptr;
  unsigned long total = 0;
  EXPECT_EQ(IdxStartSearch(&search, query, ranking, &total), 0u);
  if (total == 0) return "";
  std::string titles;
  for (const Hit& h : AllHits(search, total)) titles += (titles.empty() ? "" : ",") + h.title;
  EXPECT_EQ(IdxEndSearch(search), 0u);
  return titles;
}

// "word:hits;" for each hit word of a ranking text.
std::string HitWords(const char* ranking) {
  void* search = nullptr;
  unsigned long total = 0;
  EXPECT_EQ(IdxStartSearch(&search, "", ranking, &total), 0u);
  if (total == 0) return "";
  IDXHITWORDSSTRUCT words[7];
  int count = 0;
  EXPECT_EQ(IdxSearchEnumHitWords(search, words, 7, &count), 0u);
  std::string got;
  for (int i = 0; i < count; ++i) got += words[i].word + ":" + std::to_string(words[i].hits) + ";";
  EXPECT_EQ(IdxEndSearch(search), 0u);
  return got;
}

struct Case {
  const char* query;
  const char* ranking;
  const char* titles;  // in order
};

// With the configuration's defaults: English stems, accents folded.
constexpr Case kDefaultCases[] = {
    // A word and its plural find the same documents, the form typed first.
    {"", "barrier", "Barrier,Barriers"},
    {"", "barriers", "Barriers,Barrier"},
    {"", "BARRIERS", "Barriers,Barrier"},
    {"barrier", "", "Barriers,Barrier"},
    {"barriers", "", "Barriers,Barrier"},
    {"barrier ~ storm", "", "Barrier"},
    // Phrases, fields and wildcards stay exact.
    {"\"barriers held\"", "", "Barriers"},
    {"", "\"barrier held\"", "Barrier"},
    {"title:barrier", "", "Barrier"},
    {"barriers*", "", "Barriers"},
    // Accents fold both ways, in every kind of term.
    {"cafe", "", "Caf\xE9,Cafe"},
    {"caf\xE9", "", "Caf\xE9,Cafe"},
    {"CAF\xC9", "", "Caf\xE9,Cafe"},
    {"\"caf\xE9 au\"", "", "Caf\xE9"},
    {"title:cafe", "", "Caf\xE9,Cafe"},
    {"caf*", "", "Caf\xE9,Cafe"},
    {"strasse", "", "Stra\xDF" "e"},
    {"Stra\xDF" "e", "", "Stra\xDF" "e"},
};

TEST(WordForms, PlainWordsMatchEveryFormAndAccentsFold) {
  TempIndex index;
  index.Write(Documents());
  for (const Case& c : kDefaultCases) {
    SCOPED_TRACE(std::string(c.query) + " / " + c.ranking);
    EXPECT_EQ(Titles(c.query, c.ranking), c.titles);
  }
  // Hit words are the words typed, counted over every form.
  EXPECT_EQ(HitWords("barriers caf\xE9 \"barrier held\" zebra"),
            "barriers:2;caf\xE9:2;barrier held:1;zebra:0;");
}

TEST(WordForms, EachCanBeSwitchedOff) {
  struct Variant {
    const char* stem_language;
    uint32_t fold_accents;
    std::vector<Case> cases;
  };
  const Variant kVariants[] = {
      {"none", 1, {{"", "barrier", "Barrier"}, {"", "barriers", "Barriers"}, {"caf\xE9", "", "Caf\xE9,Cafe"}}},
      {"english", 0, {{"", "barrier", "Barrier,Barriers"}, {"cafe", "", "Cafe"}, {"caf\xE9", "", "Caf\xE9"},
                      {"strasse", "", ""}}},
      // Another language Xapian stems, by its code: French stems the plural
      // alike, but not "barriere" as English would.
      {"fr", 1, {{"", "barriers", "Barriers,Barrier"}, {"", "barriere", ""}}},
  };
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(std::string(v.stem_language) + (v.fold_accents ? " fold" : " keep"));
    TempIndex index;
    index.SetConfigText("StemLanguage", v.stem_language);
    index.SetConfigNumber("FoldAccents", v.fold_accents);
    index.Write(Documents());
    for (const Case& c : v.cases) {
      SCOPED_TRACE(std::string(c.query) + " / " + c.ranking);
      EXPECT_EQ(Titles(c.query, c.ranking), c.titles);
    }
  }
}

// Indexing scans CP1252 bytes; the words must be those of the text's UTF-8
// under Xapian's character classes (connector punctuation splitting),
// lower-cased, with words longer than 64 bytes of UTF-8 left out.
std::vector<std::string> Utf8Words(const std::string& cp1252) {
  std::vector<std::string> words;
  std::string word;
  bool too_long = false;
  const std::string utf8 = platform::Cp1252ToUtf8(cp1252) + " ";
  for (Xapian::Utf8Iterator it(utf8), end; it != end; ++it) {
    if (Xapian::Unicode::is_wordchar(*it) &&
        Xapian::Unicode::get_category(*it) != Xapian::Unicode::CONNECTOR_PUNCTUATION) {
      if (!too_long) Xapian::Unicode::append_utf8(word, Xapian::Unicode::tolower(*it));
      too_long = too_long || word.size() > 64;
      continue;
    }
    if (!word.empty() && !too_long) words.push_back(word);
    word.clear();
    too_long = false;
  }
  return words;
}

TEST(WordForms, EveryCp1252ByteGivesTheWordsOfItsUtf8) {
  std::string body;
  for (int byte = 1; byte < 256; ++byte) body += std::string("a") + static_cast<char>(byte) + "Z ";
  // Around the length limit, with characters of two UTF-8 bytes.
  body += std::string(32, '\xC9') + " " + std::string(33, '\xE9') + " " + std::string(63, 'x') + "\xE9 " +
          std::string(64, 'Q') + "_tail";
  TempIndex index;
  index.SetConfigText("StemLanguage", "none");
  index.SetConfigNumber("FoldAccents", 0);
  index.Write({trvidx_test::Doc("h", "", body)});
  Xapian::Database db(index.index());
  std::map<Xapian::termpos, std::string> at;
  for (auto t = db.termlist_begin(1); t != db.termlist_end(1); ++t)
    for (auto p = t.positionlist_begin(); p != t.positionlist_end(); ++p)
      if (!(*t).empty() && !((*t)[0] >= 'A' && (*t)[0] <= 'Z')) at[*p] = *t;
  std::vector<std::string> indexed;
  for (const auto& [pos, term] : at) indexed.push_back(term);
  EXPECT_EQ(indexed, Utf8Words(body));
}

TEST(WordForms, UnknownStemLanguageIsRefusedByName) {
  TempIndex index;
  index.SetConfigText("StemLanguage", "klingon");
  auto writer = IndexWriter::Open(index.index());
  ASSERT_FALSE(writer.ok());
  EXPECT_EQ(writer.status().code(), 87u);
  EXPECT_NE(writer.status().message().find("\"klingon\""), std::string::npos) << writer.status().message();
}

// The settings belong to the index: searches follow the index until its
// writer, configured otherwise, has rebuilt it.
TEST(WordForms, ChangedSettingsRebuildTheIndex) {
  TempIndex index;
  index.Write(Documents());
  {
    auto writer = IndexWriter::Open(index.index());
    ASSERT_TRUE(writer.ok());
    EXPECT_FALSE(writer->Rebuilding());
    ASSERT_TRUE(writer->MarkUnreadable(0, "unreadable", 5).ok());
    ASSERT_TRUE(writer->Commit().ok());
  }
  index.SetConfigNumber("FoldAccents", 0);
  EXPECT_EQ(Titles("cafe", ""), "Caf\xE9,Cafe");
  {
    auto writer = IndexWriter::Open(index.index());
    ASSERT_TRUE(writer.ok());
    EXPECT_TRUE(writer->Rebuilding());
    // Every document is to be read again; what could not be read stays known.
    auto listed = writer->List();
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().handle, "unreadable");
    EXPECT_EQ(Titles("cafe", ""), "Caf\xE9,Cafe");  // nothing seen before the commit
    for (const IndexDocument& d : Documents()) ASSERT_TRUE(writer->Replace(d).ok());
    ASSERT_TRUE(writer->Commit().ok());
  }
  EXPECT_EQ(Titles("cafe", ""), "Cafe");
  auto writer = IndexWriter::Open(index.index());
  ASSERT_TRUE(writer.ok());
  EXPECT_FALSE(writer->Rebuilding());
}

// An index made before the settings were recorded holds exact lower-case
// words: it is searched so, and rebuilt by its next writer.
TEST(WordForms, IndexWithoutRecordedSettingsIsSearchedExactly) {
  TempIndex index;
  index.Write(Documents());
  {
    Xapian::WritableDatabase db(index.index(), Xapian::DB_OPEN);
    db.set_metadata("!words", "");
    Xapian::Document doc = db.get_document(4);  // "Café": its old terms
    doc.clear_terms();
    doc.add_boolean_term("Q0:Caf\xC3\xA9");
    doc.add_posting("caf\xC3\xA9", 1);
    db.replace_document(4, doc);
    db.commit();
  }
  EXPECT_EQ(Titles("caf\xE9", ""), "Caf\xE9");
  auto writer = IndexWriter::Open(index.index());
  ASSERT_TRUE(writer.ok());
  EXPECT_TRUE(writer->Rebuilding());
}

}  // namespace
