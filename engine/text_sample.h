// The document text the engine keeps for extracts: its first
// kMaxSampleBytes bytes (CP1252), deflated, in value slot kSampleSlot.
//
// Value := u32 n (little-endian, the sample's length) | zlib stream of the n bytes
//
// A value, not the document's data: listing the index for an incremental
// run reads every document's data, and would read every sample too.
#ifndef TREVALO_ENGINE_TEXT_SAMPLE_H_
#define TREVALO_ENGINE_TEXT_SAMPLE_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trvidx {

inline constexpr unsigned kSampleSlot = 1;
inline constexpr size_t kMaxSampleBytes = 32768;

// The value of text's sample; empty for an empty text. May throw
// std::bad_alloc.
std::string EncodeTextSample(std::string_view text);
// The sample of a value; empty for an empty value, nothing for a damaged one.
std::optional<std::string> DecodeTextSample(std::string_view value);

}  // namespace trvidx

#endif  // TREVALO_ENGINE_TEXT_SAMPLE_H_
