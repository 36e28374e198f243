// Finding a search's hit words in a text, for a front end that highlights
// them: the words of the text that the search matched, as the index matches
// words (other forms of a plain word, accents folded when the index folds
// them; phrase words and wildcards as they are).
#ifndef TREVALO_TRVIDX_HIT_WORDS_H_
#define TREVALO_TRVIDX_HIT_WORDS_H_

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "trvidx/export.h"

namespace trvidx {

struct TextSpan {
  size_t offset;  // in bytes
  size_t length;
};

class TRVIDX_EXPORT HitWordFinder {
 public:
  // For the hit words of a search (CP1252, as IdxSearchEnumHitWords gives
  // them: words, phrases with their words joined by blanks, wildcards),
  // matched as the index in IndexDirectory() matches words; as it would be
  // made now when it cannot be read.
  explicit HitWordFinder(const std::vector<std::string>& hit_words);

  HitWordFinder(HitWordFinder&&) noexcept;
  HitWordFinder& operator=(HitWordFinder&&) noexcept;
  HitWordFinder(const HitWordFinder&) = delete;
  HitWordFinder& operator=(const HitWordFinder&) = delete;
  ~HitWordFinder();

  // Where the hit words lie in cp1252 text, in order.
  std::vector<TextSpan> Find(std::string_view cp1252_text) const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace trvidx

#endif  // TREVALO_TRVIDX_HIT_WORDS_H_
