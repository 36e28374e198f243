// The thread's memory of runs: linear probing on a hash of the run's
// zero-padded 8-byte words.
#include "run_memory.h"

#include <algorithm>
#include <cstring>

namespace trvidx {
namespace {

// Runs remembered at most by a thread: the words of a few hundred texts.
// The table keeps at least half of its slots free, so that probes stay short.
constexpr size_t kMaxRemembered = 1 << 16;
constexpr size_t kSlots = 2 * kMaxRemembered;

uint64_t Hash(const uint64_t* words, size_t count, size_t length) {
  uint64_t h = length * 0x9E3779B97F4A7C15ull;
  for (size_t i = 0; i < count; ++i) {
    h = (h ^ words[i]) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
  }
  return h;
}

}  // namespace

RunMemory& RunMemory::OfThread(const WordForms& forms) {
  thread_local RunMemory memory;
  if (memory.slots_.empty() || memory.settings_ != forms.settings()) {
    memory.settings_ = forms.settings();
    memory.Forget();
  }
  return memory;
}

void RunMemory::Forget() {
  slots_.assign(kSlots, 0);
  runs_.clear();
  forms_.clear();
}

RunMemory::Run& RunMemory::Find(std::string_view run, const WordForms& forms) {
  uint64_t key[kMaxWordBytes / 8] = {};
  std::memcpy(key, run.data(), run.size());
  const size_t count = (run.size() + 7) / 8;
  const uint64_t hash = Hash(key, count, run.size());
  const uint64_t tag = hash & ~uint64_t{0xFFFFFFFF};
  for (size_t i = hash & (kSlots - 1);; i = (i + 1) & (kSlots - 1)) {
    const uint64_t slot = slots_[i];
    if (slot == 0) break;
    if ((slot & ~uint64_t{0xFFFFFFFF}) != tag) continue;
    Run& known = runs_[(slot & 0xFFFFFFFF) - 1];
    if (known.length == run.size() && std::equal(key, key + count, known.bytes)) return known;
  }
  if (runs_.size() == kMaxRemembered) Forget();
  Run& added = runs_.emplace_back(Run{0, 0, -1, static_cast<uint8_t>(run.size()), false, {}});
  std::copy(key, key + count, added.bytes);
  Forms& f = forms_.emplace_back();
  std::string lower;
  if (LowerCp1252Word(run, &lower)) {
    added.word = true;
    f.exact = forms.Exact(lower);
    f.stem = forms.StemTerm(f.exact);
  }
  size_t i = hash & (kSlots - 1);
  while (slots_[i] != 0) i = (i + 1) & (kSlots - 1);
  slots_[i] = tag | runs_.size();
  return added;
}

}  // namespace trvidx
