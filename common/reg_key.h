// The three steps every configuration reader and writer shares: open a key
// that must exist, open a key creating it when absent, close.
#ifndef TREVALO_TRVCMN_REG_KEY_H_
#define TREVALO_TRVCMN_REG_KEY_H_

#include <string>

#include "platform/registry.h"

namespace trvcmn {

// hive\key opened for reading and writing if it exists, else null. Never
// creates anything and never touches the thread's last error.
platform::HKEY OpenExistingKey(const std::string& key, platform::HKEY hive);

// hive\key opened for reading and writing, created with its missing parents
// when absent; null when it can be neither opened nor created. Does not
// touch the thread's last error: callers report failures their own way.
platform::HKEY OpenOrCreateKey(const std::string& key, platform::HKEY hive);

// Closes a key from the functions above; null is ignored.
void CloseKey(platform::HKEY key);

}  // namespace trvcmn

#endif  // TREVALO_TRVCMN_REG_KEY_H_
