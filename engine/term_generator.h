// Turning a document's texts into its terms: the one place where indexing
// decides which terms a text gives.
//
// Each word gives its exact term at its position (under the field's prefix
// too when the text belongs to a field) and its stem term, without a
// position: phrases and near match exact words only.
#ifndef TREVALO_ENGINE_TERM_GENERATOR_H_
#define TREVALO_ENGINE_TERM_GENERATOR_H_

#include <xapian.h>

#include <string>
#include <string_view>

#include "word_forms.h"

namespace trvidx {

// Words of different parts of a document never form a phrase together.
inline constexpr Xapian::termpos kSectionGap = 100;

// Adds terms to one document. Each thread uses its own generator.
class TermGenerator {
 public:
  // REQUIRES: settings.stem_language names a stemmer Xapian has.
  TermGenerator(const WordSettings& settings, Xapian::Document* doc)
      : language_(settings.stem_language), forms_(settings), doc_(doc) {}

  // Indexes cp1252 text as plain words and, when field is set (lower case),
  // as words of that field too. The words are those ForEachWord finds in
  // the text's UTF-8, read straight from the CP1252 bytes.
  void Text(std::string_view cp1252, std::string_view field);

 private:
  // The word's terms, at the next position.
  void Word(const std::string& exact, std::string* prefixed);
  const std::string& StemTerm(const std::string& exact);

  std::string language_;
  WordForms forms_;
  Xapian::Document* doc_;
  Xapian::termpos pos_ = 0;
};

}  // namespace trvidx

#endif  // TREVALO_ENGINE_TERM_GENERATOR_H_
