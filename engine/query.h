// The engine's query language (see trvidx/trvidx.h) turned into Xapian
// queries: the query text into a filter, the ranking text into the words
// that rank.
#ifndef TREVALO_ENGINE_QUERY_H_
#define TREVALO_ENGINE_QUERY_H_

#include <xapian.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "shards.h"
#include "word_forms.h"

namespace trvidx {

// A wildcard may stand for at most this many words.
inline constexpr size_t kMaxWildcardTerms = 100000;
// Words joined by "~" lie within this many positions of each other.
inline constexpr unsigned kNearWindow = 10;

// The words of utf8 (runs of word characters and "*"), case kept.
std::vector<std::string> SplitWords(std::string_view utf8);

// Whether text matches pattern, where "*" stands for any run of characters.
bool GlobMatch(std::string_view pattern, std::string_view text);

// Words become terms through forms. A plain word (no field, phrase or
// wildcard) matches any of its forms; everything else matches exactly.

// The filter of a CP1252 query text; an empty Query when the text holds no
// term. Failures carry the engine codes of trvidx.h.
platform::Result<Xapian::Query> ParseQueryText(const ShardedIndex& index, const WordForms& forms,
                                               std::string_view text);

// One word (or phrase, or wildcard) of the ranking text.
struct RankingWord {
  std::string display;  // CP1252, a phrase's words joined by single spaces
  Xapian::Query query;  // empty when the index cannot hold it
  // Whether the index holds every word of it (in some form) is asked once
  // the search has run, of its match set: for each word, the terms of which
  // the index must hold one (none for a wildcard that matches no word).
  std::vector<std::vector<std::string>> word_terms;
};

// Whether the index holds every word of w, by the term frequencies of
// matches, a match set of a query that holds w's. May throw Xapian::Error.
bool IsHeld(const RankingWord& w, const Xapian::MSet& matches);

// The ranking words of a CP1252 ranking text, in order. Operators, brackets
// and other punctuation are separators here; quotes make phrases. A plain
// word's exact form weighs besides its stem, so that it ranks first.
platform::Result<std::vector<RankingWord>> ParseRankingText(const ShardedIndex& index,
                                                            const WordForms& forms,
                                                            std::string_view text);

// The terms (with prefix) that pattern, a lower-case word with "*", stands
// for under prefix.
platform::Result<std::vector<std::string>> ExpandWildcard(const ShardedIndex& index,
                                                          const std::string& prefix,
                                                          std::string_view pattern);

}  // namespace trvidx

#endif  // TREVALO_ENGINE_QUERY_H_
