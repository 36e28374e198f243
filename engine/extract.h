// The extract of a hit's text that a result record shows: the run of the
// text, at most kExtractBytes long, that holds the most (and the rarest) of
// the words the search looked for, cut at word boundaries, with "..." where
// text was left out, on one line.
#ifndef TREVALO_ENGINE_EXTRACT_H_
#define TREVALO_ENGINE_EXTRACT_H_

#include <xapian.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
  // Which term a word with these exact and stem terms is; -1 when it is
  // none of them.
  int Match(const std::string& exact, const std::string& stem) const;
  // False when a word whose terms have these bits (RunMemory::TermBit)
  // is none of the terms.
  bool MayMatch(uint8_t exact_bit, uint8_t stem_bit) const {
    return ((filter_[exact_bit / 64] >> (exact_bit % 64)) | (filter_[stem_bit / 64] >> (stem_bit % 64))) & 1;
  }
  // False when no word whose exact term begins with byte is one of the
  // terms, under word forms whose stems keep the first letter.
  bool MayBegin(unsigned char byte) const { return (first_bytes_[byte / 64] >> (byte % 64)) & 1; }
  double weight(int term) const { return weights_[static_cast<size_t>(term)]; }
  // Tells this search's answers from others' in a thread's memory of runs.
  uint64_t serial() const { return serial_; }

 private:
  std::unordered_map<std::string, int> terms_;  // term -> its index in weights_
  std::vector<double> weights_;
  std::array<uint64_t, 4> filter_{};  // the terms' bits
  std::array<uint64_t, 4> first_bytes_{};  // of the terms' words
  uint64_t serial_;
};

// The extract of cp1252 text for terms, CP1252 too; empty when the text
// holds none of them.
std::string MakeExtract(std::string_view cp1252, const HitTerms& terms, const WordForms& forms);

}  // namespace trvidx

#endif  // TREVALO_ENGINE_EXTRACT_H_
