// Object handles, object strings, and reading objects through the agents'
// reading operations (the rIo family).
#include "trvcmn/object.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "trvcmn/agent_ops.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// Two words of 8 digits each: the type, then the data length.
constexpr size_t kHeaderChars = 16;

// High digit first, so 0x3C becomes "3C".
void AppendByte(std::string& text, unsigned char b) {
  text.push_back(kHexDigits[b >> 4]);
  text.push_back(kHexDigits[b & 0x0F]);
}

// Least significant byte first, so 0x00000102 becomes "02" "01" "00" "00", giving "02010000".
void AppendWord(std::string& text, uint32_t value) {
  for (int i = 0; i < 4; ++i) AppendByte(text, static_cast<unsigned char>(value >> (8 * i)));
}

// The value of an upper-case hexadecimal digit, or -1.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes two digits at text; false when either is not an upper-case digit.
bool DecodeByte(const char* text, unsigned char* out) {
  const int high = DigitValue(text[0]);
  const int low = DigitValue(text[1]);
  if (high < 0 || low < 0) return false;
  *out = static_cast<unsigned char>(high * 16 + low);
  return true;
}

// Reverses AppendWord, so "02010000" gives 0x102. It reads exactly 8 characters, and the caller
// must ensure they exist.
bool DecodeWord(const char* text, uint32_t* out) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    unsigned char b;
    if (!DecodeByte(text + 2 * i, &b)) return false;
    value |= static_cast<uint32_t>(b) << (8 * i);
  }
  *out = value;
  return true;
}

// Live connections. A value is dereferenced only once it is found here, so
// a closed or made-up value is refused instead of read.
std::mutex g_connections_mutex;
// The set is allocated once and never deleted, so it remains usable during exit-time destruction.
std::unordered_set<uintptr_t>& Connections() {
  static auto* set = new std::unordered_set<uintptr_t>();
  return *set;
}

// The && short-circuits: the tag word is read only from a value already found in the set, and a
// listed block must also still carry the tag.
bool IsLive(uintptr_t value) {
  std::lock_guard<std::mutex> lock(g_connections_mutex);
  return Connections().count(value) != 0 &&
         reinterpret_cast<const OBJECT_CONNECTION*>(value)->words[OBJCONN_TAG] ==
             OBJCONN_TAG_VALUE;
}

trvcmn::AgentReading ReadingOf(uintptr_t connection) {
  return trvcmn::AgentReading(*reinterpret_cast<const READ_VECTORS*>(
      reinterpret_cast<const OBJECT_CONNECTION*>(connection)->words[OBJCONN_VECTORS]));
}

AGENT_COOKIE CookieOf(uintptr_t connection) {
  return reinterpret_cast<const OBJECT_CONNECTION*>(connection)->words[OBJCONN_COOKIE];
}

}  // namespace

// calloc zeroes both the header and the length data bytes that follow it. The size is summed in
// size_t. The result is null when allocation fails.
OBJECT_HANDLE* AllocObjectHandle(uint32_t length) {
  auto* handle =
      static_cast<OBJECT_HANDLE*>(std::calloc(1, sizeof(OBJECT_HANDLE) + size_t{length}));
  if (handle) handle->length = length;
  return handle;
}

void FreeObjectHandle(OBJECT_HANDLE* handle) { std::free(handle); }

// Appends to text, adding 16 + 2 * length characters. Type 1 with data {0xAB, 0x01} gives
// "01000000" "02000000" "AB01".
void ObjectToObjectString(unsigned long type, OBJECT_HANDLE* handle, std::string& text) {
  text.reserve(text.size() + kHeaderChars + 2 * size_t{handle->length});
  AppendWord(text, static_cast<uint32_t>(type));
  AppendWord(text, handle->length);
  for (uint32_t i = 0; i < handle->length; ++i) AppendByte(text, handle->data[i]);
}

// Returns 1 on success, or 0 with the thread's last error set. *handle is null after every
// failure, and *type is left unchanged. A decoded handle is released with FreeObjectHandle.
int ObjectStringToObject(const char* text, unsigned long* type, OBJECT_HANDLE** handle) {
  *handle = nullptr;
  if (!text) {
    platform::SetLastError(platform::ERROR_INVALID_DATA);
    return 0;
  }
  // The text comes from outside: its real length bounds everything that is
  // read, and the length field is believed only once the text matches it.
  const size_t chars = std::strlen(text);
  uint32_t decoded_type = 0;
  uint32_t length = 0;
  // The exact-length test rejects both short text and trailing characters. "0100000002000000AB01"
  // passes, because it has 20 characters and 16 + 2 * 2 = 20. Lower-case digits fail DecodeWord.
  if (chars < kHeaderChars || !DecodeWord(text, &decoded_type) ||
      !DecodeWord(text + 8, &length) || chars != kHeaderChars + 2 * size_t{length}) {
    platform::SetLastError(platform::ERROR_INVALID_DATA);
    return 0;
  }
  OBJECT_HANDLE* decoded = AllocObjectHandle(length);
  if (!decoded) {
    platform::SetLastError(platform::ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // A bad digit pair found partway through frees the partly filled handle before failing.
  for (uint32_t i = 0; i < length; ++i) {
    if (!DecodeByte(text + kHeaderChars + 2 * size_t{i}, &decoded->data[i])) {
      FreeObjectHandle(decoded);
      platform::SetLastError(platform::ERROR_INVALID_DATA);
      return 0;
    }
  }
  *type = decoded_type;
  *handle = decoded;
  return 1;
}

// Fails with OBJCONN_FAILED when vectors is null or not usable. The write and open slots are left
// 0.
OBJECT_CONNECTION* rIoConnect(OBJECT_HANDLE* handle, READ_VECTORS* vectors) {
  if (vectors == nullptr || !trvcmn::AgentReading(*vectors).usable()) return OBJCONN_FAILED;
  auto* connection = new OBJECT_CONNECTION{};
  uintptr_t* w = connection->words;
  w[OBJCONN_CLOSE] = reinterpret_cast<uintptr_t>(&rIoCloseObject);
  w[OBJCONN_READ] = reinterpret_cast<uintptr_t>(&rIoReadObject);
  w[OBJCONN_WRITE] = 0;
  w[OBJCONN_SEEK] = reinterpret_cast<uintptr_t>(&rIoSeekObject);
  w[OBJCONN_TELL] = reinterpret_cast<uintptr_t>(&rIoTellObject);
  w[OBJCONN_GET_INFO] = reinterpret_cast<uintptr_t>(&rIoGetInfoObject);
  w[OBJCONN_OPEN] = 0;
  w[OBJCONN_TAG] = OBJCONN_TAG_VALUE;
  // The vectors are kept by pointer, not copied, so they must stay valid until rIoCloseObject.
  w[OBJCONN_VECTORS] = reinterpret_cast<uintptr_t>(vectors);
  // Starting from the invalid cookie lets a failed Open that never set one be told apart from a
  // failed Open that did.
  AGENT_COOKIE cookie = AGENT_COOKIE_INVALID;
  const int result = trvcmn::AgentReading(*vectors).Open(&cookie, handle);
  w[OBJCONN_COOKIE] = cookie;
  // An agent that failed but left a cookie still gets its Close through
  // the connection.
  if (result != 0 && cookie == AGENT_COOKIE_INVALID) {
    delete connection;
    return OBJCONN_FAILED;
  }
  // The block is published only after every word is filled. From then on, IsLive accepts it, and
  // it is returned even when Open failed but left a cookie.
  std::lock_guard<std::mutex> lock(g_connections_mutex);
  Connections().insert(reinterpret_cast<uintptr_t>(connection));
  return connection;
}

int rIoReadObject(uintptr_t connection, unsigned char* buffer, unsigned long size,
                  unsigned long* got) {
  // A value never returned by rIoConnect, or one already closed, gets RIO_NOT_CONNECTION without
  // being read.
  if (!IsLive(connection)) return RIO_NOT_CONNECTION;
  return ReadingOf(connection).Read(CookieOf(connection), buffer, size, got);
}

int rIoReadObjectAttributes(uintptr_t connection, long* out, unsigned char* buffer,
                            unsigned long size, unsigned long* needed, unsigned long* count) {
  if (!IsLive(connection)) return RIO_NOT_CONNECTION;
  return ReadingOf(connection).ReadAttributes(CookieOf(connection), out, buffer, size, needed,
                                                count);
}

int rIoSeekObject(uintptr_t connection, unsigned short origin, long offset) {
  if (!IsLive(connection)) return RIO_NOT_CONNECTION;
  return ReadingOf(connection).Seek(CookieOf(connection), origin, offset);
}

int rIoTellObject(uintptr_t connection, unsigned long* position) {
  if (!IsLive(connection)) return RIO_NOT_CONNECTION;
  return ReadingOf(connection).Tell(CookieOf(connection), position);
}

int rIoGetInfoObject(uintptr_t connection, unsigned long id, void* info) {
  if (!IsLive(connection)) return RIO_NOT_CONNECTION;
  return ReadingOf(connection).GetInfo(CookieOf(connection), id, info);
}

// The value is removed from the set under the lock before the agent's Close runs. A second close
// of the same value therefore finds nothing and returns RIO_NOT_CONNECTION instead of deleting
// again.
int rIoCloseObject(uintptr_t connection) {
  {
    std::lock_guard<std::mutex> lock(g_connections_mutex);
    auto& live = Connections();
    auto it = live.find(connection);
    if (it == live.end() ||
        reinterpret_cast<const OBJECT_CONNECTION*>(connection)->words[OBJCONN_TAG] !=
            OBJCONN_TAG_VALUE)
      return RIO_NOT_CONNECTION;
    live.erase(it);
  }
  auto* block = reinterpret_cast<OBJECT_CONNECTION*>(connection);
  const int result = ReadingOf(connection).Close(CookieOf(connection));
  block->words[OBJCONN_TAG] = 0;
  delete block;
  return result;
}
