// Typed readers and writers of configuration values.
#include "trvcmn/config.h"

#include <memory>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "reg_key.h"

using platform::HKEY;

namespace {

// Closes the key when the reader or writer returns.
struct KeyCloser {
  // Called by unique_ptr only for keys that opened; a null key closes nothing.
  void operator()(platform::RegKey* key) const { trvcmn::CloseKey(key); }
};
using OpenKey = std::unique_ptr<platform::RegKey, KeyCloser>;

// Always asks for 4 bytes into out, which must hold at least that many. Errors from the query go
// to the last error; a key that does not open returns 0 without setting it here.
int ReadNumber(HKEY hive, const char* key, const char* value, void* out) {
  OpenKey k(trvcmn::OpenExistingKey(key, hive));
  if (!k) return 0;
  uint32_t size = 4;
  uint32_t rc = platform::RegQueryValue(k.get(), value, nullptr, static_cast<uint8_t*>(out), &size);
  if (rc != platform::ERROR_SUCCESS) {
    platform::SetLastError(rc);
    return 0;
  }
  return 1;
}

int WriteValue(const char* key, const char* value, uint32_t type, const uint8_t* data,
               uint32_t size) {
  // Writes always go to HKEY_CURRENT_USER, and the key is created when it is absent.
  OpenKey k(trvcmn::OpenOrCreateKey(key, HKEY_CURRENT_USER));
  if (!k) {
    // What a write through a key that never opened answers.
    platform::SetLastError(platform::ERROR_INVALID_HANDLE);
    return 0;
  }
  uint32_t rc = platform::RegSetValue(k.get(), value, type, data, size);
  if (rc != platform::ERROR_SUCCESS) {
    platform::SetLastError(rc);
    return 0;
  }
  return 1;
}

}  // namespace

int GetRegValue(HKEY hive, const char* key, const char* value, uint32_t* out) {
  return ReadNumber(hive, key, value, out);
}

int GetRegValue(HKEY hive, const char* key, const char* value, int* out) {
  static_assert(sizeof(int) == 4, "store numbers are 4 bytes");
  return ReadNumber(hive, key, value, out);
}

int GetRegValue(HKEY hive, const char* key, const char* value, std::string& out) {
  OpenKey k(trvcmn::OpenExistingKey(key, hive));
  if (!k) return 0;
  // Only the size is wanted here; if this query fails, size stays 0 and the loop below asks again.
  uint32_t size = 0;
  (void)platform::RegQueryValue(k.get(), value, nullptr, nullptr, &size);
  std::unique_ptr<uint8_t[]> buffer;
  uint32_t rc;
  do {
    // Another process may make the value longer between the two queries;
    // the second then reports the new size and is asked again.
    buffer = std::make_unique<uint8_t[]>(size + 1);
    rc = platform::RegQueryValue(k.get(), value, nullptr, buffer.get(), &size);
  } while (rc == platform::ERROR_MORE_DATA);
  if (rc != platform::ERROR_SUCCESS) {
    platform::SetLastError(rc);
    return 0;
  }
  // The text ends at the first zero. For example, a stored "abc\0" has size 4, buffer[4] becomes
  // 0, and out is "abc".
  buffer[size] = 0;
  out.assign(reinterpret_cast<const char*>(buffer.get()));
  return 1;
}

// This overload and the next two read from HKEY_CURRENT_USER.
int GetRegValue(const char* key, const char* value, std::string& out) {
  return GetRegValue(HKEY_CURRENT_USER, key, value, out);
}

int GetRegValue(const char* key, const char* value, uint32_t* out) {
  return GetRegValue(HKEY_CURRENT_USER, key, value, out);
}

int GetRegValue(const char* key, const char* value, int* out) {
  return GetRegValue(HKEY_CURRENT_USER, key, value, out);
}

int GetRegValue(const char* key, const char* value, unsigned char* buffer, uint32_t capacity,
                uint32_t* size) {
  OpenKey k(trvcmn::OpenExistingKey(key, HKEY_CURRENT_USER));
  if (!k) return 0;
  // Starts from the caller's size, so a failed size query leaves the caller's figure in *size.
  uint32_t needed = *size;
  if (platform::RegQueryValue(k.get(), value, nullptr, nullptr, &needed) ==
      platform::ERROR_SUCCESS) {
    *size = needed;
  }
  // Too small: the caller learns the size from *size and tries again.
  if (*size > capacity) return 0;
  // Only reached when the value fits in capacity.
  uint32_t rc = platform::RegQueryValue(k.get(), value, nullptr, buffer, size);
  if (rc != platform::ERROR_SUCCESS) {
    platform::SetLastError(rc);
    return 0;
  }
  return 1;
}

int SetRegValue(const char* key, const char* value, const std::string& text) {
  // Stored with its terminator; for example, "abc" is written as 4 bytes.
  return WriteValue(key, value, platform::REG_SZ, reinterpret_cast<const uint8_t*>(text.c_str()),
                    static_cast<uint32_t>(text.size() + 1));
}

int SetRegValue(const char* key, const char* value, uint32_t number) {
  // Stored as a 4-byte REG_DWORD, as is the int overload below.
  return WriteValue(key, value, platform::REG_DWORD, reinterpret_cast<const uint8_t*>(&number),
                    sizeof number);
}

int SetRegValue(const char* key, const char* value, int number) {
  return WriteValue(key, value, platform::REG_DWORD, reinterpret_cast<const uint8_t*>(&number),
                    sizeof number);
}

int SetRegValue(const char* key, const char* value, const unsigned char* data, uint32_t size) {
  // Bytes are stored as given under REG_BINARY.
  return WriteValue(key, value, platform::REG_BINARY, data, size);
}

// Any outcome other than ERROR_FILE_NOT_FOUND counts as existing; an access refusal, for example,
// gives 1. A key that opens is closed at once.
int RegKeyExists(const char* key, HKEY hive) {
  HKEY k = nullptr;
  uint32_t rc = platform::RegOpenKey(hive, key, platform::KEY_READ, &k);
  if (rc == platform::ERROR_SUCCESS) platform::RegCloseKey(k);
  return rc == platform::ERROR_FILE_NOT_FOUND ? 0 : 1;
}
