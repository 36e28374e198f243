// Deflating and inflating text samples.
#include "text_sample.h"

#include <zlib.h>

#include <cstdint>
#include <new>

namespace trvidx {
namespace {

constexpr size_t kHead = 4;

}  // namespace

std::string EncodeTextSample(std::string_view text) {
  text = text.substr(0, kMaxSampleBytes);
  if (text.empty()) return {};
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::string value(kHead + size, '\0');
  for (size_t i = 0; i < kHead; ++i) value[i] = static_cast<char>((text.size() >> (8 * i)) & 0xFF);
  // The fastest level: it is paid for each document indexed, and saves
  // most of what the best would.
  int rc = compress2(reinterpret_cast<Bytef*>(value.data() + kHead), &size,
                     reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 1);
  if (rc == Z_MEM_ERROR) throw std::bad_alloc();
  value.resize(kHead + size);
  return value;
}

std::optional<std::string> DecodeTextSample(std::string_view value) {
  if (value.empty()) return std::string();
  if (value.size() < kHead) return std::nullopt;
  size_t n = 0;
  for (size_t i = 0; i < kHead; ++i) n |= size_t{static_cast<unsigned char>(value[i])} << (8 * i);
  if (n == 0 || n > kMaxSampleBytes) return std::nullopt;
  std::string text(n, '\0');
  uLongf size = static_cast<uLongf>(n);
  int rc = uncompress(reinterpret_cast<Bytef*>(text.data()), &size,
                      reinterpret_cast<const Bytef*>(value.data() + kHead), static_cast<uLong>(value.size() - kHead));
  if (rc == Z_MEM_ERROR) throw std::bad_alloc();
  if (rc != Z_OK || size != n) return std::nullopt;
  return text;
}

}  // namespace trvidx
