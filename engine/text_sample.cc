// Deflating and inflating text samples: zlib deflates them as it always
// did; libdeflate inflates the same streams in about half of zlib's time,
// and a page of results inflates one sample per record.
#include "text_sample.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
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
  thread_local std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)> inflater(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!inflater) throw std::bad_alloc();
  std::string text(n, '\0');
  // Without a place for the length out, anything but n bytes is a failure.
  if (libdeflate_zlib_decompress(inflater.get(), value.data() + kHead, value.size() - kHead, text.data(), n,
                                 nullptr) != LIBDEFLATE_SUCCESS)
    return std::nullopt;
  return text;
}

}  // namespace trvidx
