// Choosing and cutting the extract of a hit's text.
#include "extract.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "run_memory.h"
#include "terms.h"

namespace trvidx {
namespace {

// A repeat of a word already in the window adds this share of its weight:
// three different words found say more than one word thrice.
constexpr double kRepeatShare = 0.1;
constexpr std::string_view kEllipsis = "...";

std::atomic<uint64_t> g_next_serial{1};

struct Word {
  size_t begin, end;  // bytes of the text
  int id;             // the hit term it is, or -1
  double weight;
};

// Unprefixed words start with a lower-case letter or a digit; prefixed terms
// with an upper-case ASCII letter.
bool IsPlainWord(const std::string& term) { return !term.empty() && !(term[0] >= 'A' && term[0] <= 'Z'); }

double Score(const std::vector<Word>& words, size_t first, size_t last) {
  std::vector<int> seen;  // a search has few words
  double score = 0;
  for (size_t k = first; k <= last; ++k) {
    if (words[k].id < 0) continue;
    bool repeat = std::find(seen.begin(), seen.end(), words[k].id) != seen.end();
    if (!repeat) seen.push_back(words[k].id);
    score += repeat ? words[k].weight * kRepeatShare : words[k].weight;
  }
  return score;
}

// text[begin, end) on one line: control characters and runs of blanks
// become one blank.
std::string OneLine(std::string_view text) {
  std::string out;
  for (char c : text) {
    bool blank = static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

HitTerms::HitTerms(const Xapian::Query& query, const Xapian::MSet& matches, Xapian::doccount documents)
    : serial_(g_next_serial++) {
  const double all = std::max<double>(1, documents);
  const std::string source_prefix = FieldPrefix(kSourceField);
  for (auto it = query.get_unique_terms_begin(), end = query.get_unique_terms_end(); it != end; ++it) {
    std::string term = *it;
    // A field's word is looked for in the text too: a search on a title
    // word shows where the text speaks of it, not the document's start.
    if (term[0] == 'X' && !term.starts_with(source_prefix)) {
      size_t colon = term.find(':');
      if (colon == std::string::npos) continue;
      term.erase(0, colon + 1);
    }
    if (!IsPlainWord(term) && term[0] != kStemPrefix) continue;
    if (terms_.contains(term)) continue;
    // A field's word stripped of its field may be no query term: then the
    // match set asks the index.
    double frequency = std::max<double>(1, matches.get_termfreq(term));
    terms_.emplace(term, static_cast<int>(weights_.size()));
    weights_.push_back(std::log(1 + all / frequency));
    const uint8_t bit = RunMemory::TermBit(term);
    filter_[bit / 64] |= uint64_t{1} << (bit % 64);
    // A stem term's word begins after its prefix; an empty stem may come
    // from any word.
    const std::string_view word = term[0] == kStemPrefix ? std::string_view(term).substr(1) : term;
    if (word.empty()) first_bytes_.fill(~uint64_t{0});
    else first_bytes_[static_cast<unsigned char>(word[0]) / 64] |= uint64_t{1} << (static_cast<unsigned char>(word[0]) % 64);
  }
}

int HitTerms::Match(const std::string& exact, const std::string& stem) const {
  // The stem first: the forms of one word count as one word found.
  auto found = stem.empty() ? terms_.end() : terms_.find(stem);
  if (found == terms_.end()) found = terms_.find(exact);
  return found == terms_.end() ? -1 : found->second;
}

std::string MakeExtract(std::string_view text, const HitTerms& terms, const WordForms& forms) {
  if (terms.empty()) return {};
  RunMemory& memory = RunMemory::OfThread(forms);
  std::vector<Word> words;
  // The words the memory answers for: their index in words, their hash.
  std::vector<std::pair<size_t, uint64_t>> asked;
  // Most words begin with a letter that no term begins with: they need
  // neither their forms nor the memory.
  const std::array<std::string, 256>& exact_bytes = forms.ExactBytes();
  const bool by_first_letter = forms.StemKeepsFirstLetter();
  ForEachWordRun(text, [&](size_t offset, size_t length) {
    const std::string_view run = text.substr(offset, length);
    if (length > kMaxWordBytes || !FitsAWord(run)) return;
    words.push_back(Word{offset, offset + length, -1, 0});
    const std::string& first = exact_bytes[static_cast<unsigned char>(run[0])];
    if (by_first_letter && !first.empty() && !terms.MayBegin(static_cast<unsigned char>(first[0]))) return;
    const uint64_t hash = RunMemory::Hash(run);
    memory.Prefetch(hash);
    asked.emplace_back(words.size() - 1, hash);
  });
  bool any = false;
  for (const auto& [k, hash] : asked) {
    Word& w = words[k];
    RunMemory::Slot& slot = memory.Find(text.substr(w.begin, w.end - w.begin), hash, forms);
    if (slot.serial != terms.serial()) {
      slot.serial = terms.serial();
      slot.answer = -1;
      if (terms.MayMatch(slot.exact_bit, slot.stem_bit)) {
        const RunMemory::Forms& f = memory.FormsOf(slot);
        slot.answer = terms.Match(f.exact, f.stem);
      }
    }
    if (slot.answer < 0) continue;
    any = true;
    w.id = slot.answer;
    w.weight = terms.weight(slot.answer);
  }
  if (!any) return {};
  // The best window that starts at a hit and fits.
  size_t best_first = 0, best_last = 0;
  double best = -1;
  for (size_t first = 0; first < words.size(); ++first) {
    if (words[first].id < 0) continue;
    size_t last = first;
    while (last + 1 < words.size() && words[last + 1].end - words[first].begin <= kExtractBytes) ++last;
    double score = Score(words, first, last);
    if (score > best) best = score, best_first = first, best_last = last;
  }
  // Trailing words that are no hits give way to context before the first
  // hit, up to half of the room left; what room is left then goes to
  // words after the hits, and then before them again.
  size_t last = best_last;
  while (words[last].id < 0) --last;
  size_t first = best_first;
  const size_t half = (kExtractBytes - (words[last].end - words[first].begin)) / 2;
  while (first > 0 && words[best_first].begin - words[first - 1].begin <= half) --first;
  while (last + 1 < words.size() && words[last + 1].end - words[first].begin <= kExtractBytes) ++last;
  while (first > 0 && words[last].end - words[first - 1].begin <= kExtractBytes) --first;
  // Punctuation around the words goes with them: the text's own beginning,
  // a full stop after the last word.
  size_t begin = first == 0 && words[last].end <= kExtractBytes ? 0 : words[first].begin;
  size_t end = words[last].end;
  const size_t stop = last + 1 < words.size() ? words[last + 1].begin : text.size();
  while (end < stop && static_cast<unsigned char>(text[end]) > 0x20 && end - begin < kExtractBytes) ++end;
  std::string extract;
  if (first > 0) extract += kEllipsis;
  extract += OneLine(text.substr(begin, end - begin));
  if (last + 1 < words.size()) extract += kEllipsis;
  return extract;
}

}  // namespace trvidx
