// Choosing and cutting the extract of a hit's text.
#include "extract.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "run_memory.h"
#include "terms.h"

namespace trvidx {
namespace {

// A repeat of a word already in the window adds this share of its weight:
// three different words found say more than one word thrice.
constexpr double kRepeatShare = 0.1;
constexpr std::string_view kEllipsis = "...";

std::atomic<uint64_t> g_next_serial{1};

// What a byte of a text is to an extract.
constexpr uint8_t kWordChar = 1;
constexpr uint8_t kMayBegin = 2;  // may begin a word that is a searched term

// The runs of word characters of a text (ForEachWordRun's), by where they
// begin and end, and those that may be a searched term. Kept by the thread
// from text to text, so that its arrays are allocated once.
struct Runs {
  size_t count = 0;
  std::vector<size_t> begin, end;
  size_t candidates = 0;
  std::vector<size_t> candidate;  // run numbers
};

// Whether the ASCII bytes that are word characters are the letters and
// digits, as the SSE2 path of WordBits takes them to be.
bool AsciiWordsAreAlphanumeric() {
  static const bool alphanumeric = [] {
    const std::array<Cp1252Char, 256>& chars = Cp1252Chars();
    for (int byte = 0; byte < 0x80; ++byte) {
      const bool alnum = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
      if (chars[byte].word != alnum) return false;
    }
    return true;
  }();
  return alphanumeric;
}

// Bit j: byte j of the block (size bytes, at most 64) is a word character.
uint64_t WordBits(const char* block, size_t size, const std::array<uint8_t, 256>& kinds) {
#if defined(__SSE2__)
  // Sixteen bytes at a time where they are ASCII (most text is), letters
  // and digits by ranges: the table costs a load and a shift per byte.
  if (size == 64 && AsciiWordsAreAlphanumeric()) {
    // Bytes b in [lo, hi]: b + 0x80 - lo is below 0x80 + hi - lo + 1 when
    // compared signed.
    auto in_range = [](__m128i v, char lo, char hi) {
      return _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo))),
                            _mm_set1_epi8(static_cast<char>(0x80 + (hi - lo + 1))));
    };
    uint64_t word = 0;
    for (size_t i = 0; i < 64; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
      uint64_t bits;
      if (_mm_movemask_epi8(v) == 0) {
        const __m128i alnum = _mm_or_si128(in_range(v, '0', '9'), in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z'));
        bits = static_cast<uint16_t>(_mm_movemask_epi8(alnum));
      } else {
        bits = 0;
        for (size_t j = 0; j < 16; ++j)
          bits |= static_cast<uint64_t>(kinds[static_cast<unsigned char>(block[i + j])] & kWordChar) << j;
      }
      word |= bits << i;
    }
    return word;
  }
#endif
  uint64_t word = 0;
  for (size_t j = 0; j < size; ++j)
    word |= static_cast<uint64_t>(kinds[static_cast<unsigned char>(block[j])] & kWordChar) << j;
  return word;
}

// Finds text's runs 64 bytes at a time: a bit per byte says whether it is
// a word character, and runs begin and end where the bits change. A loop
// over bytes mispredicts its branch at nearly every run's edges, and the
// edges of runs were most of what an extract cost.
void FindRuns(std::string_view text, const std::array<uint8_t, 256>& kinds, Runs* runs) {
  const size_t n = text.size();
  // Runs are separated by at least one byte. The candidates' array is
  // written one place ahead of those kept.
  const size_t most = n / 2 + 2;
  if (runs->begin.size() < most) {
    runs->begin.resize(most);
    runs->end.resize(most);
    runs->candidate.resize(most);
  }
  size_t* const begins = runs->begin.data();
  size_t* const ends = runs->end.data();
  size_t* const candidate = runs->candidate.data();
  size_t count = 0, stopped = 0, candidates = 0;
  uint64_t carry = 0;  // whether the byte before the block is a word character
  for (size_t base = 0; base < n; base += 64) {
    const uint64_t word = WordBits(text.data() + base, std::min<size_t>(64, n - base), kinds);
    const uint64_t before = word << 1 | carry;  // bit j: byte j - 1 is a word character
    carry = word >> 63;
    for (uint64_t starts = word & ~before; starts != 0; starts &= starts - 1) {
      const size_t at = base + static_cast<unsigned>(__builtin_ctzll(starts));
      candidate[candidates] = count;
      candidates += kinds[static_cast<unsigned char>(text[at])] >> 1;
      begins[count++] = at;
    }
    // Past the text's end the bits are 0: a run at its end stops there.
    for (uint64_t stops = before & ~word; stops != 0; stops &= stops - 1)
      ends[stopped++] = base + static_cast<unsigned>(__builtin_ctzll(stops));
  }
  if (stopped < count) ends[stopped] = n;  // the text ends in a run at a block's end
  runs->count = count;
  runs->candidates = candidates;
}

// Unprefixed words start with a lower-case letter or a digit; prefixed terms
// with an upper-case ASCII letter.
bool IsPlainWord(const std::string& term) { return !term.empty() && !(term[0] >= 'A' && term[0] <= 'Z'); }

// A run that is one of the searched terms.
struct Hit {
  size_t run;
  int id;  // the term
  double weight;
};

double Score(const std::vector<Hit>& hits, size_t first, size_t last, std::vector<int>* seen) {
  seen->clear();  // a search has few words
  double score = 0;
  for (size_t k = first; k <= last; ++k) {
    bool repeat = std::find(seen->begin(), seen->end(), hits[k].id) != seen->end();
    if (!repeat) seen->push_back(hits[k].id);
    score += repeat ? hits[k].weight * kRepeatShare : hits[k].weight;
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
  // Most words begin with a letter that no term begins with: they need
  // neither their forms nor the memory.
  const std::array<Cp1252Char, 256>& chars = Cp1252Chars();
  const std::array<std::string, 256>& exact_bytes = forms.ExactBytes();
  const bool by_first_letter = forms.StemKeepsFirstLetter();
  std::array<uint8_t, 256> kinds{};
  for (size_t byte = 0; byte < kinds.size(); ++byte) {
    if (!chars[byte].word) continue;
    const std::string& first = exact_bytes[byte];
    const bool may_begin = !by_first_letter || first.empty() || terms.MayBegin(static_cast<unsigned char>(first[0]));
    kinds[byte] = may_begin ? kWordChar | kMayBegin : kWordChar;
  }
  thread_local Runs runs;
  FindRuns(text, kinds, &runs);
  const size_t* const begin = runs.begin.data();
  const size_t* const end = runs.end.data();
  auto run = [&](size_t k) { return text.substr(begin[k], end[k] - begin[k]); };
  // Runs too long to be words are neither looked up nor shown as context.
  auto is_word = [&](size_t k) { return end[k] - begin[k] <= kMaxWordBytes && FitsAWord(run(k)); };

  // The candidates that are words are hashed and their slots fetched first,
  // so that the memory's misses overlap.
  RunMemory& memory = RunMemory::OfThread(forms);
  thread_local std::vector<std::pair<size_t, uint64_t>> asked;  // run, hash
  asked.clear();
  for (size_t c = 0; c < runs.candidates; ++c) {
    const size_t k = runs.candidate[c];
    if (!is_word(k)) continue;
    const uint64_t hash = RunMemory::Hash(run(k));
    memory.Prefetch(hash);
    asked.emplace_back(k, hash);
  }
  thread_local std::vector<Hit> hits;
  hits.clear();
  for (const auto& [k, hash] : asked) {
    RunMemory::Slot& slot = memory.Find(run(k), hash, forms);
    if (slot.serial != terms.serial()) {
      slot.serial = terms.serial();
      slot.answer = -1;
      if (terms.MayMatch(slot.exact_bit, slot.stem_bit)) {
        const RunMemory::Forms& f = memory.FormsOf(slot);
        slot.answer = terms.Match(f.exact, f.stem);
      }
    }
    if (slot.answer >= 0) hits.push_back(Hit{k, slot.answer, terms.weight(slot.answer)});
  }
  if (hits.empty()) return {};

  // The best window that starts at a hit and fits: the hits that end within
  // kExtractBytes of its beginning.
  size_t best_first = 0, best_last = 0;
  double best = -1;
  thread_local std::vector<int> seen;
  for (size_t first = 0, last = 0; first < hits.size(); ++first) {
    const size_t from = begin[hits[first].run];
    last = std::max(last, first);
    while (last + 1 < hits.size() && end[hits[last + 1].run] - from <= kExtractBytes) ++last;
    double score = Score(hits, first, last, &seen);
    if (score > best) best = score, best_first = first, best_last = last;
  }
  // The words around the hits are the runs that fit a word. Words after the
  // hits give way to context before the first hit, up to half of the room
  // left; what room is left then goes to words after the hits, and then
  // before them again.
  constexpr size_t kNone = SIZE_MAX;
  auto word_before = [&](size_t k) {
    while (k-- > 0)
      if (is_word(k)) return k;
    return kNone;
  };
  auto word_after = [&](size_t k) {
    while (++k < runs.count)
      if (is_word(k)) return k;
    return kNone;
  };
  size_t first = hits[best_first].run, last = hits[best_last].run;
  const size_t hit_begin = begin[first];
  const size_t half = (kExtractBytes - (end[last] - hit_begin)) / 2;
  for (size_t k; (k = word_before(first)) != kNone && hit_begin - begin[k] <= half;) first = k;
  for (size_t k; (k = word_after(last)) != kNone && end[k] - begin[first] <= kExtractBytes;) last = k;
  for (size_t k; (k = word_before(first)) != kNone && end[last] - begin[k] <= kExtractBytes;) first = k;
  const bool words_before = word_before(first) != kNone;
  const size_t next = word_after(last);
  // Punctuation around the words goes with them: the text's own beginning,
  // a full stop after the last word.
  const size_t cut = !words_before && end[last] <= kExtractBytes ? 0 : begin[first];
  size_t stop = end[last];
  const size_t limit = next != kNone ? begin[next] : text.size();
  while (stop < limit && static_cast<unsigned char>(text[stop]) > 0x20 && stop - cut < kExtractBytes) ++stop;
  std::string extract;
  if (words_before) extract += kEllipsis;
  extract += OneLine(text.substr(cut, stop - cut));
  if (next != kNone) extract += kEllipsis;
  return extract;
}

}  // namespace trvidx
