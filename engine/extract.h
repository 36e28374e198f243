// The extract of a hit's text that a result record shows: the run of the
// text, at most kExtractBytes long, that holds the most (and the rarest) of
// the words the search looked for, cut at word boundaries, with "..." where
// text was left out, on one line.
#ifndef TREVALO_ENGINE_EXTRACT_H_
#define TREVALO_ENGINE_EXTRACT_H_

#include <xapian.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "word_forms.h"

namespace trvidx {

inline constexpr size_t kExtractBytes = 200;

// The words a search looks for: the plain words and stems among a query's
// terms (field terms, source and date terms are no words of the text),
// each weighed by its rarity.
class HitTerms {
 public:
  // Rarities from the term frequencies of matches, a match set of query in
  // an index of documents documents: the matcher has gathered those of the
  // query's terms, which an index of remote shards would otherwise answer
  // one term and shard at a time. May throw Xapian::Error.
  HitTerms(const Xapian::Query& query, const Xapian::MSet& matches, Xapian::doccount documents);

  bool empty() const { return terms_.empty(); }
  // Which term a run of word characters of a CP1252 text is (its exact or
  // stem term under forms), and its weight; id -1 when it is none of them.
  // False when the run is too long to be a word.
  bool Find(std::string_view run, const WordForms& forms, int* id, double* weight) const;

 private:
  struct Term {
    int id;
    double weight;
  };
  std::unordered_map<std::string, Term> terms_;
  uint64_t serial_;  // tells this search's answers from others' in the thread's memory
};

// The extract of cp1252 text for terms, CP1252 too; empty when the text
// holds none of them.
std::string MakeExtract(std::string_view cp1252, const HitTerms& terms, const WordForms& forms);

}  // namespace trvidx

#endif  // TREVALO_ENGINE_EXTRACT_H_
