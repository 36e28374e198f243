// The thread's memory of runs: linear probing on a hash of the run's
// zero-padded 8-byte words.
#include "run_memory.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace trvidx {

// Multiplies the std::hash value by an odd constant and keeps the product's top 8 bits, so the
// result runs from 0 to 255.
uint8_t RunMemory::TermBit(std::string_view term) {
  return static_cast<uint8_t>(std::hash<std::string_view>()(term) * 0x9E3779B97F4A7C15ull >> 56);
}

uint64_t RunMemory::Hash(std::string_view run) {
  uint64_t key[kMaxWordBytes / 8] = {};
  // Zero-padding lets a run be mixed in whole 8-byte words; the caller must keep run within
  // kMaxWordBytes.
  std::memcpy(key, run.data(), run.size());
  uint64_t h = run.size() * 0x9E3779B97F4A7C15ull;
  // Only the words the run touches are mixed: a 9-byte run mixes 2.
  for (size_t i = 0; i < (run.size() + 7) / 8; ++i) {
    h = (h ^ key[i]) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
  }
  return h;
}

RunMemory& RunMemory::OfThread(const WordForms& forms) {
  thread_local RunMemory memory;
  // A new thread's memory, or one under changed settings, starts empty, since exact and stem terms
  // depend on the settings.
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

RunMemory::Slot& RunMemory::Find(std::string_view run, uint64_t hash, const WordForms& forms) {
  uint64_t key[kHeadBytes / 8] = {};
  std::memcpy(key, run.data(), std::min(run.size(), kHeadBytes));
  // A run under 16 bytes is told apart by its zero-padded head alone; longer runs also compare
  // their stored bytes.
  const bool long_run = run.size() >= kHeadBytes;
  size_t i = hash & (kSlots - 1);
  for (;; i = (i + 1) & (kSlots - 1)) {
    Slot& slot = slots_[i];
    // At most 65535 of 131072 slots are used, so a probe always reaches a free slot.
    if (slot.run == 0) break;
    if (slot.head[0] == key[0] && slot.head[1] == key[1] && (!long_run || FormsOf(slot).bytes == run)) return slot;
  }
  if (forms_.size() == kMaxRemembered) {
    Forget();
    // After Forget the table is empty, so this retry learns the run at once.
    return Find(run, hash, forms);
  }
  Forms& f = forms_.emplace_back(Forms{long_run ? std::string(run) : std::string(), {}, {}});
  std::string lower;
  LowerCp1252Word(run, &lower);
  f.exact = forms.Exact(lower);
  f.stem = forms.StemTerm(f.exact);
  const uint8_t exact_bit = TermBit(f.exact);
  Slot& slot = slots_[i];
  // forms_.size(), just after emplace_back, is the new index + 1; a run without a stem reuses its
  // exact bit.
  slot = Slot{{key[0], key[1]}, 0, -1, static_cast<uint16_t>(forms_.size()), exact_bit,
              f.stem.empty() ? exact_bit : TermBit(f.stem)};
  return slot;
}

}  // namespace trvidx
