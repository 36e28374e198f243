// Opening and closing configuration keys.
#include "reg_key.h"

#include "platform/error_codes.h"

namespace trvcmn {

using platform::HKEY;

// A plain open rather than create-then-delete: deleting a key that another
// process created between our two calls would lose its data, and a reader
// should leave no missing parent keys behind either.
HKEY OpenExistingKey(const std::string& key, HKEY hive) {
  HKEY result = nullptr;
  if (platform::RegOpenKey(hive, key, platform::KEY_READ | platform::KEY_WRITE, &result) !=
      platform::ERROR_SUCCESS) {
    return nullptr;
  }
  return result;
}

HKEY OpenOrCreateKey(const std::string& key, HKEY hive) {
  HKEY result = nullptr;
  if (platform::RegCreateKey(hive, key, platform::KEY_READ | platform::KEY_WRITE, &result,
                            nullptr) != platform::ERROR_SUCCESS) {
    return nullptr;
  }
  return result;
}

void CloseKey(HKEY key) {
  if (key != nullptr) platform::RegCloseKey(key);
}

}  // namespace trvcmn
