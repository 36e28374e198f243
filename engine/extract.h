// The extract of a hit's text that a result record shows: the run of the
// text, at most kExtractBytes long, that holds the most (and the rarest) of
// the words the search looked for, cut at word boundaries, with "..." where
// text was left out, on one line.
#ifndef TREVALO_ENGINE_EXTRACT_H_
#define TREVALO_ENGINE_EXTRACT_H_

#include <xapian.h>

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
  // May throw Xapian::Error.
  HitTerms(const Xapian::Database& db, const Xapian::Query& query);

  struct Term {
    int id = -1;  // -1: no term of the search
    double weight = 0;
  };

  bool empty() const { return terms_.empty(); }
  // Which term a lower-case word of the texts is (by its exact and stem
  // terms), and its weight. Remembers the answer: the hits of one search
  // share most of their words, and stemming each again would cost more
  // than the rest of an extract.
  Term Lookup(const std::string& lower, const WordForms& forms);

 private:
  std::unordered_map<std::string, Term> terms_;
  std::unordered_map<std::string, Term> words_;  // Lookup's answers so far
};

// The extract of cp1252 text for terms, CP1252 too; empty when the text
// holds none of them.
std::string MakeExtract(std::string_view cp1252, HitTerms& terms, const WordForms& forms);

}  // namespace trvidx

#endif  // TREVALO_ENGINE_EXTRACT_H_
