// Terms of a document's texts.
#include "term_generator.h"

#include <string>

#include "platform/codepage.h"
#include "terms.h"

namespace trvidx {

void TermGenerator::Text(std::string_view cp1252, std::string_view field) {
  if (cp1252.empty()) return;
  std::string prefix = field.empty() ? std::string() : FieldPrefix(field);
  ForEachWord(platform::Cp1252ToUtf8(cp1252), [&](const std::string& word) {
    std::string exact = forms_.Exact(word);
    ++pos_;
    doc_->add_posting(exact, pos_);
    if (!prefix.empty()) doc_->add_posting(prefix + exact, pos_);
    if (std::string stem = forms_.StemTerm(exact); !stem.empty()) doc_->add_term(stem);
  });
  pos_ += kSectionGap;
}

}  // namespace trvidx
