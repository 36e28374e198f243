// A thread's memory of the runs of word characters it met in texts: each
// run's exact and stem terms, and the answer the last search gave for it.
// A page's texts share most of their words with each other and with earlier
// pages: folding and stemming each word was most of what an extract cost,
// and then finding the run in a map of strings was. Runs are found here by
// their bytes in an open-addressing table, with no allocation for a run
// already met.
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
  // What the memory knows of a run.
  struct Run {
    uint64_t serial;  // of the search whose answer id and weight hold, 0 for none
    double weight;
    int32_t id;
    uint8_t length;
    bool word;  // false when the run is too long to be a word
    uint64_t bytes[kMaxWordBytes / 8];  // the run, zero-padded
  };
  struct Forms {
    std::string exact, stem;
  };

  // The calling thread's memory of runs under forms' settings (it forgets
  // what it knew under others).
  static RunMemory& OfThread(const WordForms& forms);

  // What the memory knows of run, learnt now if it is new. Valid until the
  // next call. REQUIRES: run.size() <= kMaxWordBytes (a longer run is no word).
  Run& Find(std::string_view run, const WordForms& forms);
  // The terms of a run that is a word.
  const Forms& FormsOf(const Run& run) const { return forms_[static_cast<size_t>(&run - runs_.data())]; }

 private:
  RunMemory() = default;
  void Forget();

  WordSettings settings_;
  // Each slot is 0 (free), or the high half of a run's hash and its index
  // in runs_ + 1.
  std::vector<uint64_t> slots_;
  std::vector<Run> runs_;
  std::vector<Forms> forms_;  // of runs_[i]
};

}  // namespace trvidx

#endif  // TREVALO_ENGINE_RUN_MEMORY_H_
