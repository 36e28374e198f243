// A thread's memory of the runs of word characters it met in texts: each
// run's exact and stem terms, and the answer the last search gave for it.
// A page's texts share most of their words with each other and with earlier
// pages: folding and stemming each word was most of what an extract cost,
// and then finding the run in a map of strings was. Runs are found here by
// their bytes in an open-addressing table, with no allocation for a run
// already met; a run shorter than kHeadBytes (most words) is in one slot
// with the answer for it and what a search needs to rule it out: one cache
// line read per word.
#ifndef TREVALO_ENGINE_RUN_MEMORY_H_
#define TREVALO_ENGINE_RUN_MEMORY_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terms.h"
#include "word_forms.h"

namespace trvidx {

class RunMemory {
 public:
  static constexpr size_t kHeadBytes = 16;
  // Runs remembered at most: as many as Slot::run tells apart, the words of
  // a few hundred texts. The table keeps at least half of its slots free, so
  // that probes stay short.
  static constexpr size_t kMaxRemembered = (1 << 16) - 1;
  static constexpr size_t kSlots = 1 << 17;

  // A run and the answer of the search that last asked for it.
  struct alignas(32) Slot {
    uint64_t head[kHeadBytes / 8];  // the run's first bytes, zero-padded (no run holds a zero byte)
    uint64_t serial;                // of that search, 0 for none
    int32_t answer;
    uint16_t run;                   // index of the run's forms + 1, 0 for a free slot
    uint8_t exact_bit, stem_bit;    // TermBit of its exact and stem terms
  };
  struct Forms {
    std::string bytes;  // of a run of kHeadBytes or more
    std::string exact, stem;
  };

  // A term's bit in a search's filter of terms: a run none of whose terms'
  // bits the search's terms set is none of them.
  static uint8_t TermBit(std::string_view term);

  // The calling thread's memory of runs under forms' settings (it forgets
  // what it knew under others).
  static RunMemory& OfThread(const WordForms& forms);

  // Where a run's slot is looked for. REQUIRES: run is a word (its lower
  // case, LowerCp1252Word, at most kMaxWordBytes long), here and below.
  static uint64_t Hash(std::string_view run);
  // Starts reading the slot where a run of hash would be: a text's runs are
  // hashed and their slots fetched all at once, rather than one miss at a time.
  void Prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[hash & (kSlots - 1)]); }
  // The slot of run (of hash), learnt now if it is new. Valid until the
  // next call.
  Slot& Find(std::string_view run, uint64_t hash, const WordForms& forms);
  const Forms& FormsOf(const Slot& slot) const { return forms_[slot.run - 1]; }

 private:
  RunMemory() = default;
  void Forget();

  WordSettings settings_;
  std::vector<Slot> slots_;
  std::vector<Forms> forms_;
};

}  // namespace trvidx

#endif  // TREVALO_ENGINE_RUN_MEMORY_H_
