// Object strings and reading through the rIo family.
#include "trvcmn/object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "platform/last_error.h"

namespace {

// Lets unique_ptr give each handle back through FreeObjectHandle, so handles the tests build or
// decode are freed even when an ASSERT leaves the test early.
struct HandleDeleter {
  void operator()(OBJECT_HANDLE* h) const { FreeObjectHandle(h); }
};
using HandlePtr = std::unique_ptr<OBJECT_HANDLE, HandleDeleter>;

// Allocates a handle whose length is the vector's size and copies the bytes into its data; an
// empty vector skips memcpy because data() may then be a null pointer.
HandlePtr MakeHandle(const std::vector<unsigned char>& bytes) {
  HandlePtr h(AllocObjectHandle(static_cast<uint32_t>(bytes.size())));
  if (!bytes.empty()) std::memcpy(h->data, bytes.data(), bytes.size());
  return h;
}

// The cases fix the text format: the type as eight hex digits, low byte first, then the length
// written the same way, then two upper-case digits per data byte; 258 is 0x102 and so is written
// "02010000".
TEST(ObjectStringTest, EncodesAndDecodes) {
  struct Case {
    unsigned long type;
    std::vector<unsigned char> data;
    const char* text;
  };
  // Example: type 3 with the two bytes AB 01 gives "03000000", then "02000000", then "AB01".
  const Case kCases[] = {
      {3, {0xAB, 0x01}, "0300000002000000AB01"},
      {0, {}, "0000000000000000"},
      {258, {}, "0201000000000000"},
      {0xFFFFFFFF, {0x00, 0xFF, 0x7F}, "FFFFFFFF0300000000FF7F"},
      {31, {'/', 't', 'm', 'p'}, "1F000000040000002F746D70"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    HandlePtr h = MakeHandle(c.data);
    std::string text;
    ObjectToObjectString(c.type, h.get(), text);
    EXPECT_EQ(text, c.text);

    // Preset to a value no case uses, so a decoder that forgot to write the type would fail the
    // check below.
    unsigned long type = 12345;
    OBJECT_HANDLE* decoded = nullptr;
    ASSERT_EQ(ObjectStringToObject(text.c_str(), &type, &decoded), 1);
    // Ownership is taken before the length ASSERT, so the handle is freed even when that check
    // ends the loop.
    HandlePtr owned(decoded);
    EXPECT_EQ(type, c.type);
    ASSERT_EQ(decoded->length, c.data.size());
    EXPECT_EQ(std::vector<unsigned char>(decoded->data, decoded->data + decoded->length), c.data);
  }
}

// The encoder appends to the string it is given rather than replacing it; the expected size is 3
// prefix characters, 16 header digits and 2 digits for each of the 160 bytes.
TEST(ObjectStringTest, AppendsAndKeepsLongLengths) {
  std::vector<unsigned char> data(160);
  // i * 7 wraps modulo 256, so the 160 bytes are varied rather than a plain count.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
  HandlePtr h = MakeHandle(data);
  std::string text = "abc";
  ObjectToObjectString(1, h.get(), text);
  ASSERT_EQ(text.size(), 3 + 16 + 320u);
  EXPECT_EQ(text.substr(0, 3), "abc");
  // Skips the prefix and the eight type digits; 160 is 0xA0, so the length reads "A0000000" with
  // its low byte first.
  EXPECT_EQ(text.substr(3 + 8, 8), "A0000000");

  unsigned long type = 0;
  OBJECT_HANDLE* decoded = nullptr;
  // Decoding starts after the prefix, so the header is read from the encoder's own output.
  ASSERT_EQ(ObjectStringToObject(text.c_str() + 3, &type, &decoded), 1);
  HandlePtr owned(decoded);
  EXPECT_EQ(decoded->length, 160u);
  EXPECT_EQ(std::memcmp(decoded->data, data.data(), data.size()), 0);
}

// Each malformed text must return 0, write a null handle, leave the type as it was and set the
// last error to ERROR_INVALID_DATA.
TEST(ObjectStringTest, MalformedTextsGiveNoHandle) {
  constexpr const char* kCases[] = {
      "",                           // no header
      "03000000",                   // half a header
      "030000000200000",            // one digit short of a header
      "0300000002000000AB",         // shorter than the length claims
      "0300000002000000AB01FF",     // longer than the length claims
      "0300000002000000ab01",       // lower-case digits
      "0300000002000000AG01",       // not a digit
      "03000000020000 0AB01",       // a blank
      "0300000002000000AB0",        // odd number of digits
      "03000000FFFFFFFF",           // a length far beyond the text
      "0300000002000000A\x80" "01", // a byte beyond ASCII
  };
  for (const char* text : kCases) {
    SCOPED_TRACE(text);
    unsigned long type = 777;
    // A non-null sentinel that is never dereferenced; it proves that the decoder writes null on
    // failure rather than leaving the pointer alone.
    OBJECT_HANDLE* decoded = reinterpret_cast<OBJECT_HANDLE*>(0x1);
    // Clears the last error so the check below shows this call set it.
    platform::SetLastError(0);
    EXPECT_EQ(ObjectStringToObject(text, &type, &decoded), 0);
    EXPECT_EQ(decoded, nullptr);
    EXPECT_EQ(type, 777u);
    EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_DATA);
  }
  OBJECT_HANDLE* decoded = nullptr;
  unsigned long type = 0;
  // A null text is refused as well; only the return value is checked here.
  EXPECT_EQ(ObjectStringToObject(nullptr, &type, &decoded), 0);
}

// Random texts, random mutations of valid ones and random truncations: the
// decoder must answer without reading past the text (ASan watches) and
// accept exactly the well-formed ones, which must round-trip.
TEST(ObjectStringTest, RandomizedDecoding) {
  // A fixed seed makes any failing round repeat on every run.
  std::mt19937 rng(20240611);
  // Valid digits mixed with lower-case letters, letters past F, a blank and two bytes beyond
  // ASCII, so that mutations often make the text invalid.
  const std::string alphabet = "0123456789ABCDEFabcdefXYZ \x7f\xff";
  // The test's own model of a valid text: at least 16 characters, an even count, only 0-9 and A-F,
  // and a size of 16 + 2 × length. For example, "0300000002000000AB01" has length 2 and size 20.
  auto well_formed = [](const std::string& s) {
    if (s.size() < 16 || s.size() % 2) return false;
    for (char c : s)
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    uint32_t length = 0;
    // Walks the length's byte pairs from the highest (digits 14–15) down, so "02000000" gives 0,
    // 0, 0 and then 2 as the low byte, which is 2.
    for (int i = 3; i >= 0; --i) length = length * 256 + std::stoul(s.substr(8 + 2 * i, 2), nullptr, 16);
    // Widening before doubling keeps 2 × length from wrapping in 32 bits when the length digits
    // read 0xFFFFFFFF.
    return s.size() == 16 + 2 * size_t{length};
  };
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Even rounds encode random data and then keep it, truncate it, overwrite one character or
    // append one; odd rounds build up to 47 random characters.
    if (round % 2 == 0) {
      std::vector<unsigned char> data(rng() % 40);
      for (auto& b : data) b = static_cast<unsigned char>(rng());
      HandlePtr h = MakeHandle(data);
      ObjectToObjectString(rng(), h.get(), text);
      switch (rng() % 4) {
        case 0: break;
        // Truncation to any size from 0 to the full text, both ends included.
        case 1: text.resize(rng() % (text.size() + 1)); break;
        // An encoded text has at least 16 characters, so the modulus is never zero.
        case 2: text[rng() % text.size()] = alphabet[rng() % alphabet.size()]; break;
        case 3: text += alphabet[rng() % alphabet.size()]; break;
      }
    } else {
      const size_t n = rng() % 48;
      for (size_t i = 0; i < n; ++i) text += alphabet[rng() % alphabet.size()];
    }
    // Exactly sized heap copy so ASan catches a read past the zero byte.
    std::unique_ptr<char[]> exact(new char[text.size() + 1]);
    // Copies the terminating zero too, so the decoder sees a normal C string that ends exactly at
    // the allocation's end.
    std::memcpy(exact.get(), text.c_str(), text.size() + 1);
    unsigned long type = 0;
    OBJECT_HANDLE* decoded = nullptr;
    const int result = ObjectStringToObject(exact.get(), &type, &decoded);
    // Taken even when decoded is null; the deleter is then not called.
    HandlePtr owned(decoded);
    // Acceptance must match the model exactly, in both directions.
    ASSERT_EQ(result, well_formed(text) ? 1 : 0) << text;
    ASSERT_EQ(decoded != nullptr, result == 1);
    // An accepted text re-encodes to the same characters, so decoder and encoder agree on case and
    // layout.
    if (result) {
      std::string again;
      ObjectToObjectString(type, decoded, again);
      ASSERT_EQ(again, text);
    }
  }
}

// A fake agent over one in-memory object whose handle names its content.
struct FakeAgent {
  // Static because the operations are plain function pointers whose only state is the cookie;
  // SetUp resets the counters before every test.
  static inline int opens = 0, reads = 0, closes = 0;
  static inline int open_result = 0;
  // 42 is the one cookie that Read answers with success.
  static inline AGENT_COOKIE open_cookie = 42;
  static inline int close_result = 0;
  static inline unsigned long last_origin = 0;
  static inline long last_offset = 0;

  // Ignores the handle; it writes the configured cookie and returns the configured result, so each
  // test picks the outcome.
  static int Open(AGENT_COOKIE* cookie, OBJECT_HANDLE*) {
    ++opens;
    *cookie = open_cookie;
    return open_result;
  }
  // Copies min(size, 3) bytes of "xyz" and returns 0 only for cookie 42, otherwise 9, so a test
  // can tell which connection's cookie arrived.
  static int Read(AGENT_COOKIE cookie, unsigned char* buffer, unsigned long size,
                  unsigned long* got) {
    ++reads;
    *got = size < 3 ? size : 3;
    std::memcpy(buffer, "xyz", *got);
    return cookie == 42 ? 0 : 9;
  }
  // Reports 64 needed and 2 attributes without touching the buffer, so callers may pass a null
  // buffer.
  static int ReadAttributes(AGENT_COOKIE, long*, unsigned char*, unsigned long,
                            unsigned long* needed, unsigned long* count) {
    *needed = 64;
    *count = 2;
    return 0;
  }
  // Records its arguments so a test can check they pass through unchanged, a negative offset
  // included.
  static int Seek(AGENT_COOKIE, unsigned long origin, long offset) {
    last_origin = origin;
    last_offset = offset;
    return 0;
  }
  static int Tell(AGENT_COOKIE, unsigned long* position) {
    *position = 1234;
    return 0;
  }
  // Writes id × 2 as an unsigned long; id 21 yields 42.
  static int GetInfo(AGENT_COOKIE, unsigned long id, void* info) {
    *static_cast<unsigned long*>(info) = id * 2;
    return 0;
  }
  static int Close(AGENT_COOKIE) {
    ++closes;
    return close_result;
  }
  // Positional order: Open, Read, ReadAttributes, Seek, Tell, GetInfo, Close.
  static READ_VECTORS Vectors() {
    return {Open, Read, ReadAttributes, Seek, Tell, GetInfo, Close};
  }
};

// Each test gets fresh counters, its own vectors and a three-byte handle; a connection stores the
// address of vectors_, so that member must outlive every connection.
class RioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeAgent::opens = FakeAgent::reads = FakeAgent::closes = 0;
    FakeAgent::open_result = 0;
    FakeAgent::open_cookie = 42;
    FakeAgent::close_result = 0;
  }
  READ_VECTORS vectors_ = FakeAgent::Vectors();
  HandlePtr handle_ = MakeHandle({1, 2, 3});
};

// The connection is a word array: rIo function addresses, zero for the write and open slots, the
// tag, the vectors' address and the agent's cookie.
TEST_F(RioTest, ConnectionLayoutAndPassThrough) {
  OBJECT_CONNECTION* c = rIoConnect(handle_.get(), &vectors_);
  ASSERT_NE(c, OBJCONN_FAILED);
  EXPECT_EQ(c->words[OBJCONN_CLOSE], reinterpret_cast<uintptr_t>(&rIoCloseObject));
  EXPECT_EQ(c->words[OBJCONN_READ], reinterpret_cast<uintptr_t>(&rIoReadObject));
  EXPECT_EQ(c->words[OBJCONN_WRITE], 0u);
  EXPECT_EQ(c->words[OBJCONN_SEEK], reinterpret_cast<uintptr_t>(&rIoSeekObject));
  EXPECT_EQ(c->words[OBJCONN_TELL], reinterpret_cast<uintptr_t>(&rIoTellObject));
  EXPECT_EQ(c->words[OBJCONN_GET_INFO], reinterpret_cast<uintptr_t>(&rIoGetInfoObject));
  EXPECT_EQ(c->words[OBJCONN_OPEN], 0u);
  EXPECT_EQ(c->words[OBJCONN_TAG], OBJCONN_TAG_VALUE);
  EXPECT_EQ(c->words[OBJCONN_VECTORS], reinterpret_cast<uintptr_t>(&vectors_));
  EXPECT_EQ(c->words[OBJCONN_COOKIE], 42u);

  // Every rIo call takes the connection's address as an integer.
  const auto conn = reinterpret_cast<uintptr_t>(c);
  // A consumer handed only the connection reads through its words.
  auto read = reinterpret_cast<decltype(&rIoReadObject)>(c->words[OBJCONN_READ]);
  unsigned char buffer[8] = {};
  unsigned long got = 0;
  // Reading 2 bytes yields "xy" because the fake copies min(size, 3).
  EXPECT_EQ(read(conn, buffer, 2, &got), 0);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "xy");

  unsigned long needed = 0, count = 0;
  long out = 0;
  EXPECT_EQ(rIoReadObjectAttributes(conn, &out, nullptr, 0, &needed, &count), 0);
  EXPECT_EQ(needed, 64u);
  EXPECT_EQ(count, 2u);
  // Origin and offset reach the agent as given, with no check of their range.
  EXPECT_EQ(rIoSeekObject(conn, 0xFFFF, -5), 0);
  EXPECT_EQ(FakeAgent::last_origin, 0xFFFFu);
  EXPECT_EQ(FakeAgent::last_offset, -5);
  unsigned long position = 0;
  EXPECT_EQ(rIoTellObject(conn, &position), 0);
  EXPECT_EQ(position, 1234u);
  unsigned long info = 0;
  // 21 comes back as 42 from the fake's doubling, which proves the call reached GetInfo.
  EXPECT_EQ(rIoGetInfoObject(conn, 21, &info), 0);
  EXPECT_EQ(info, 42u);
  // Close returns the agent's result; afterwards every call answers RIO_NOT_CONNECTION and the
  // agent's Close is not called a second time.
  EXPECT_EQ(rIoCloseObject(conn), 0);
  EXPECT_EQ(FakeAgent::closes, 1);
  // Closed: no longer a connection.
  EXPECT_EQ(rIoReadObject(conn, buffer, 2, &got), RIO_NOT_CONNECTION);
  EXPECT_EQ(rIoCloseObject(conn), RIO_NOT_CONNECTION);
  EXPECT_EQ(FakeAgent::closes, 1);
}

// A real connection whose tag is cleared, a tagged copy at another address, 0 and 8 are all
// refused, and none of them reaches the agent.
TEST_F(RioTest, ValuesWithoutTheTagAreRefused) {
  OBJECT_CONNECTION* c = rIoConnect(handle_.get(), &vectors_);
  ASSERT_NE(c, OBJCONN_FAILED);
  const auto conn = reinterpret_cast<uintptr_t>(c);
  c->words[OBJCONN_TAG] = 0;
  // The copy carries the same vectors and cookie, so only its address differs from a real
  // connection.
  OBJECT_CONNECTION fake = *c;
  fake.words[OBJCONN_TAG] = OBJCONN_TAG_VALUE;
  for (uintptr_t value : {conn, reinterpret_cast<uintptr_t>(&fake), uintptr_t{0}, uintptr_t{8}}) {
    SCOPED_TRACE(value);
    unsigned char buffer[4];
    unsigned long got = 0, needed = 0, count = 0, position = 0;
    long out = 0;
    EXPECT_EQ(rIoReadObject(value, buffer, 4, &got), RIO_NOT_CONNECTION);
    EXPECT_EQ(rIoReadObjectAttributes(value, &out, nullptr, 0, &needed, &count),
              RIO_NOT_CONNECTION);
    EXPECT_EQ(rIoSeekObject(value, 0, 0), RIO_NOT_CONNECTION);
    EXPECT_EQ(rIoTellObject(value, &position), RIO_NOT_CONNECTION);
    EXPECT_EQ(rIoGetInfoObject(value, 1, &position), RIO_NOT_CONNECTION);
    EXPECT_EQ(rIoCloseObject(value), RIO_NOT_CONNECTION);
  }
  EXPECT_EQ(FakeAgent::reads, 0);
  EXPECT_EQ(FakeAgent::closes, 0);
  // Restores the tag so the real connection can still be closed.
  c->words[OBJCONN_TAG] = OBJCONN_TAG_VALUE;
  EXPECT_EQ(rIoCloseObject(conn), 0);
}

// A non-zero Open result alone does not fail the connect; only the cookie AGENT_COOKIE_INVALID
// does.
TEST_F(RioTest, OpenFailures) {
  // Failed with the cookie all ones: no connection, nothing to close.
  FakeAgent::open_result = 2;
  FakeAgent::open_cookie = AGENT_COOKIE_INVALID;
  EXPECT_EQ(rIoConnect(handle_.get(), &vectors_), OBJCONN_FAILED);
  // Failed but left another cookie: a connection all the same.
  FakeAgent::open_cookie = 7;
  OBJECT_CONNECTION* c = rIoConnect(handle_.get(), &vectors_);
  ASSERT_NE(c, OBJCONN_FAILED);
  EXPECT_EQ(c->words[OBJCONN_COOKIE], 7u);
  // A failing Close still frees the connection and its result comes back.
  FakeAgent::close_result = 31;
  // Close's 31 is handed back to the caller; opens is 2 because both connects called Open.
  EXPECT_EQ(rIoCloseObject(reinterpret_cast<uintptr_t>(c)), 31);
  EXPECT_EQ(FakeAgent::opens, 2);
  EXPECT_EQ(FakeAgent::closes, 1);
}

// Each connection keeps its own cookie: a's 42 reads with 0, while b's 43 gets the fake's 9.
TEST_F(RioTest, SeveralConnectionsKeepTheirCookies) {
  FakeAgent::open_cookie = 42;
  OBJECT_CONNECTION* a = rIoConnect(handle_.get(), &vectors_);
  FakeAgent::open_cookie = 43;
  OBJECT_CONNECTION* b = rIoConnect(handle_.get(), &vectors_);
  unsigned char buffer[4];
  unsigned long got = 0;
  EXPECT_EQ(rIoReadObject(reinterpret_cast<uintptr_t>(a), buffer, 4, &got), 0);
  EXPECT_EQ(rIoReadObject(reinterpret_cast<uintptr_t>(b), buffer, 4, &got), 9);
  EXPECT_EQ(rIoCloseObject(reinterpret_cast<uintptr_t>(a)), 0);
  EXPECT_EQ(rIoCloseObject(reinterpret_cast<uintptr_t>(b)), 0);
}

// An agent that offers only some reading operations: without Open or Close
// nothing connects; an absent operation answers ERROR_NOT_SUPPORTED.
TEST_F(RioTest, AbsentOperationsAreNotCalled) {
  // Without Open, without Close, or with no vectors at all, connect fails before Open is ever
  // called, so opens stays 0.
  READ_VECTORS no_open = FakeAgent::Vectors();
  no_open.Open = nullptr;
  READ_VECTORS no_close = FakeAgent::Vectors();
  no_close.Close = nullptr;
  for (READ_VECTORS* v : {&no_open, &no_close, static_cast<READ_VECTORS*>(nullptr)})
    EXPECT_EQ(rIoConnect(handle_.get(), v), OBJCONN_FAILED);
  EXPECT_EQ(FakeAgent::opens, 0);

  // With only Open and Close, the connect succeeds and every other operation answers
  // ERROR_NOT_SUPPORTED without a call.
  READ_VECTORS open_and_close{FakeAgent::Open, nullptr, nullptr, nullptr, nullptr, nullptr,
                              FakeAgent::Close};
  OBJECT_CONNECTION* c = rIoConnect(handle_.get(), &open_and_close);
  ASSERT_NE(c, OBJCONN_FAILED);
  const auto conn = reinterpret_cast<uintptr_t>(c);
  constexpr int kNotSupported = static_cast<int>(platform::ERROR_NOT_SUPPORTED);
  unsigned char buffer[4];
  unsigned long got = 0, needed = 0, count = 0, position = 0;
  long out = 0;
  EXPECT_EQ(rIoReadObject(conn, buffer, 4, &got), kNotSupported);
  EXPECT_EQ(rIoReadObjectAttributes(conn, &out, nullptr, 0, &needed, &count), kNotSupported);
  EXPECT_EQ(rIoSeekObject(conn, 0, 0), kNotSupported);
  EXPECT_EQ(rIoTellObject(conn, &position), kNotSupported);
  EXPECT_EQ(rIoGetInfoObject(conn, 1, &position), kNotSupported);
  EXPECT_EQ(rIoCloseObject(conn), 0);
  EXPECT_EQ(FakeAgent::closes, 1);
}

}  // namespace
