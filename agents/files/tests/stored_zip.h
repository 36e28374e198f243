// Writes small zip archives for tests: each part stored as it is (no
// compression), enough for an office document that unzip reads.
//   per part:  local header (30 bytes + name), the bytes
//   then:      a central directory entry per part (46 bytes + name)
//   last:      the end record (22 bytes)
// Numbers little-endian; every date 1 January 1980.
#ifndef TREVALO_AGENTS_FILES_TESTS_STORED_ZIP_H_
#define TREVALO_AGENTS_FILES_TESTS_STORED_ZIP_H_

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace stored_zip {

struct Part {
  std::string name;
  std::string bytes;
};

inline void Put(std::string* out, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out->push_back(static_cast<char>(value >> (8 * i)));
}

// The archive of the parts, in their order.
inline std::string Archive(const std::vector<Part>& parts) {
  constexpr uint32_t kVersion = 20, kDate = 0x21;
  std::string out, directory;
  for (const Part& p : parts) {
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(p.bytes.data()), static_cast<uInt>(p.bytes.size())));
    const auto size = static_cast<uint32_t>(p.bytes.size());
    const auto name = static_cast<uint32_t>(p.name.size());
    const auto offset = static_cast<uint32_t>(out.size());
    // version, flags, method (stored), time, date, crc, sizes, name and extra lengths
    Put(&out, 0x04034b50, 4);
    for (auto [v, w] : {std::pair{kVersion, 2}, {0u, 2}, {0u, 2}, {0u, 2}, {kDate, 2}, {crc, 4},
                        {size, 4}, {size, 4}, {name, 2}, {0u, 2}})
      Put(&out, v, w);
    out += p.name + p.bytes;
    Put(&directory, 0x02014b50, 4);
    // made by, needed, flags, method, time, date, crc, sizes, name, extra and
    // comment lengths, disk, internal and external attributes, offset
    for (auto [v, w] : {std::pair{kVersion, 2}, {kVersion, 2}, {0u, 2}, {0u, 2}, {0u, 2}, {kDate, 2},
                        {crc, 4}, {size, 4}, {size, 4}, {name, 2}, {0u, 2}, {0u, 2}, {0u, 2},
                        {0u, 2}, {0u, 4}, {offset, 4}})
      Put(&directory, v, w);
    directory += p.name;
  }
  const auto count = static_cast<uint32_t>(parts.size());
  const auto directory_at = static_cast<uint32_t>(out.size());
  out += directory;
  Put(&out, 0x06054b50, 4);
  for (auto [v, w] : {std::pair{0u, 2}, {0u, 2}, {count, 2}, {count, 2},
                      {static_cast<uint32_t>(directory.size()), 4}, {directory_at, 4}, {0u, 2}})
    Put(&out, v, w);
  return out;
}

}  // namespace stored_zip

#endif  // TREVALO_AGENTS_FILES_TESTS_STORED_ZIP_H_
