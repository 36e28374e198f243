// Any bytes as the engine's ranking text (CP1252): its words parsed against
// a small index and, when accepted, run on it as one OR as a search does.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_index.h"
#include "query.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto words = trvidx::ParseRankingText(fuzz::FuzzIndex(),
                                        std::string_view(reinterpret_cast<const char*>(data), size));
  if (!words.ok()) return 0;
  std::vector<Xapian::Query> parts;
  for (const trvidx::RankingWord& w : words.value()) parts.push_back(w.query);
  fuzz::RunOnIndex(Xapian::Query(Xapian::Query::OP_OR, parts.begin(), parts.end()));
  return 0;
}
