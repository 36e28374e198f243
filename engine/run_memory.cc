// The thread's memory of runs: linear probing on a hash of the run's
// zero-padded 8-byte words.
#include "run_memory.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace trvidx {
namespace {

// Runs remembered at most by a thread: the words of a few hundred texts.
// The table keeps at least half of its slots free, so that probes stay short.
constexpr size_t kMaxRemembered = (1 << 16) - 1;  // as many as Slot::run tells apart
constexpr size_t kSlots = 1 << 17;

uint64_t Hash(const uint64_t* words, size_t count, size_t length) {
  uint64_t h = length * 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < count; ++i) {
    h = (h ^ words[i]) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
  }
  return h;
}

}  // namespace

uint8_t RunMemory::TermBit(std::string_view term) {
  return static_cast<uint8_t>(std::hash<std::string_view>()(term) * 0x9E3779B97F4A7C15ull >> 56);
}

RunMemory& RunMemory::OfThread(const WordForms& forms) {
  thread_local RunMemory memory;
  if (memory.slots_.empty() || memory.settings_ != forms.settings()) {
    memory.settings_ = forms.settings();
    memory.Forget();
  }
  return memory;
}

void RunMemory::Forget() {
  slots_.assign(kSlots, Slot{});
  forms_.clear();
}

RunMemory::Slot& RunMemory::Find(std::string_view run, const WordForms& forms) {
  uint64_t key[kMaxWordBytes / 8] = {};
  std::memcpy(key, run.data(), run.size());
  const size_t count = (run.size() + 7) / 8;
  const bool long_run = run.size() >= kHeadBytes;
  size_t i = Hash(key, count, run.size()) & (kSlots - 1);
  for (;; i = (i + 1) & (kSlots - 1)) {
    Slot& slot = slots_[i];
    if (slot.run == 0) break;
    if (slot.head[0] == key[0] && slot.head[1] == key[1] && (!long_run || FormsOf(slot).bytes == run)) return slot;
  }
  if (forms_.size() == kMaxRemembered) {
    Forget();
    return Find(run, forms);
  }
  Forms& f = forms_.emplace_back(Forms{long_run ? std::string(run) : std::string(), {}, {}});
  Slot& slot = slots_[i];
  slot = Slot{{key[0], key[1]}, 0, kNoWord, static_cast<uint16_t>(forms_.size()), 0, 0};
  std::string lower;
  if (LowerCp1252Word(run, &lower)) {
    f.exact = forms.Exact(lower);
    f.stem = forms.StemTerm(f.exact);
    slot.answer = -1;
    slot.exact_bit = TermBit(f.exact);
    slot.stem_bit = f.stem.empty() ? slot.exact_bit : TermBit(f.stem);
  }
  return slot;
}

}  // namespace trvidx
