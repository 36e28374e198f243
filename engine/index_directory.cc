// What the configuration says about the index: where it lives (else the
// user's data directory) and how long remote shards may take.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/error_codes.h"
#include "platform/registry.h"
#include "shards.h"
#include "trvidx/index_writer.h"

namespace trvidx {
namespace {

constexpr char kConfigurationKey[] = "SOFTWARE\\Korvane\\Trevalo Search\\Corvisk\\1.0";
constexpr char kIndexDirectoryValue[] = "IndexDirectory";
constexpr uint32_t kFirstOffer = 4096;
constexpr char kShardConnectTimeoutValue[] = "ShardConnectTimeout";
constexpr char kShardTimeoutValue[] = "ShardTimeout";
constexpr ShardTimeouts kDefaultShardTimeouts = {10000, 30000};

// A number value in milliseconds; 0 would mean waiting for ever, so it
// counts as unset.
unsigned ConfiguredMilliseconds(const char* name, unsigned fallback) {
  platform::HKEY key = nullptr;
  if (platform::RegOpenKey(HKEY_CURRENT_USER, kConfigurationKey, platform::KEY_QUERY_VALUE, &key) != 0)
    return fallback;
  uint32_t value = 0;
  uint32_t type = 0;
  uint32_t size = sizeof value;
  uint32_t code = platform::RegQueryValue(key, name, &type, reinterpret_cast<uint8_t*>(&value), &size);
  platform::RegCloseKey(key);
  return code == 0 && type == platform::REG_DWORD && size == sizeof value && value != 0 ? value : fallback;
}

std::string ConfiguredDirectory() {
  platform::HKEY key = nullptr;
  if (platform::RegOpenKey(HKEY_CURRENT_USER, kConfigurationKey, platform::KEY_QUERY_VALUE, &key) != 0)
    return {};
  // Read at every search start, so sized for a path at the first attempt.
  std::string value(kFirstOffer, '\0');
  uint32_t size = kFirstOffer;
  uint32_t code = platform::RegQueryValue(key, kIndexDirectoryValue, nullptr,
                                          reinterpret_cast<uint8_t*>(value.data()), &size);
  if (code == platform::ERROR_MORE_DATA) {
    value.resize(size);
    code = platform::RegQueryValue(key, kIndexDirectoryValue, nullptr,
                                   reinterpret_cast<uint8_t*>(value.data()), &size);
  }
  value.resize(code == 0 ? size : 0);
  platform::RegCloseKey(key);
  // A string value usually carries its terminating NUL.
  while (!value.empty() && value.back() == '\0') value.pop_back();
  return value;
}

}  // namespace

ShardTimeouts ConfiguredShardTimeouts() {
  return {ConfiguredMilliseconds(kShardConnectTimeoutValue, kDefaultShardTimeouts.connect),
          ConfiguredMilliseconds(kShardTimeoutValue, kDefaultShardTimeouts.answer)};
}

std::string IndexDirectory() {
  std::string configured = ConfiguredDirectory();
  if (!configured.empty()) return configured;
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') return std::string(data) + "/trevalo/index";
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/.local/share/trevalo/index";
}

}  // namespace trvidx
