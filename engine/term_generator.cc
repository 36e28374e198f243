// Terms of a document's texts.
#include "term_generator.h"

#include <unordered_map>

#include "terms.h"

namespace trvidx {
namespace {

// Stemming is the dearest step of a word, and a collection's words repeat:
// each thread remembers the stem terms of the words it met, up to a bound
// (then it starts afresh), so that its memory stays small whatever the
// collection's vocabulary.
constexpr size_t kRememberedStems = 16384;

struct StemMemo {
  std::string language;
  std::unordered_map<std::string, std::string> terms;  // exact term -> stem term
};

thread_local StemMemo t_stems;

}  // namespace

const std::string& TermGenerator::StemTerm(const std::string& exact) {
  StemMemo& memo = t_stems;
  if (memo.language != language_) {
    memo.terms.clear();
    memo.language = language_;
  }
  if (auto found = memo.terms.find(exact); found != memo.terms.end()) return found->second;
  if (memo.terms.size() >= kRememberedStems) memo.terms.clear();
  return memo.terms.emplace(exact, forms_.StemTerm(exact)).first->second;
}

void TermGenerator::Word(const std::string& exact, std::string* prefixed) {
  ++pos_;
  doc_->add_posting(exact, pos_);
  if (!prefixed->empty()) {
    const size_t prefix = prefixed->size();
    prefixed->append(exact);
    doc_->add_posting(*prefixed, pos_);
    prefixed->resize(prefix);
  }
  if (const std::string& stem = StemTerm(exact); !stem.empty()) doc_->add_term(stem);
}

void TermGenerator::Text(std::string_view cp1252, std::string_view field) {
  if (cp1252.empty()) return;
  std::string prefixed = field.empty() ? std::string() : FieldPrefix(field);
  const std::array<Cp1252Char, 256>& chars = Cp1252Chars();
  const std::array<std::string, 256>& exact_bytes = forms_.ExactBytes();
  // A word too long is measured, as ForEachWord measures it, by its lower
  // case in UTF-8 before accents are folded.
  std::string exact;
  size_t lower_bytes = 0;
  auto flush = [&] {
    if (lower_bytes != 0 && lower_bytes <= kMaxWordBytes) Word(exact, &prefixed);
    exact.clear();
    lower_bytes = 0;
  };
  for (char c : cp1252) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (!chars[byte].word) {
      flush();
      continue;
    }
    if (lower_bytes > kMaxWordBytes) continue;
    lower_bytes += chars[byte].length;
    exact += exact_bytes[byte];
  }
  flush();
  pos_ += kSectionGap;
}

}  // namespace trvidx
