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
  // May throw Xapian::Error.
  HitTerms(const Xapian::Database& db, const Xapian::Query& query);

  struct Term {
    int id;
    double weight;
  };

  bool empty() const { return terms_.empty(); }
  // Which term a word with these exact and stem terms is, and its weight;
  // id -1 when it is none of them.
  Term Match(const std::string& exact, const std::string& stem) const;
  // Tells this search's answers from others' in a thread's memory of runs.
  uint64_t serial() const { return serial_; }

 private:
  std::unordered_map<std::string, Term> terms_;
  uint64_t serial_;
};

// The extract of cp1252 text for terms, CP1252 too; empty when the text
// holds none of them.
std::string MakeExtract(std::string_view cp1252, const HitTerms& terms, const WordForms& forms);

}  // namespace trvidx

#endif  // TREVALO_ENGINE_EXTRACT_H_
