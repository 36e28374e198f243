/*
 * Tests that GUID text parses, prints in upper case with braces, converts to and from 16 bytes,
 * and that malformed text is refused.
 */
#include "platform/guid.h"

#include <gtest/gtest.h>

namespace {

TEST(Guid, TextAndBytes) {
  auto g = platform::GuidFromString("{00112233-4455-6677-8899-aabbccddeeff}");
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(platform::GuidToString(*g), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
  // The first three groups appear byte-reversed, 00112233 as 33 22 11 00; the last eight bytes
  // keep their text order.
  std::array<uint8_t, 16> expected = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                      0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
  EXPECT_EQ(platform::GuidToBytes(*g), expected);
  EXPECT_EQ(platform::GuidFromBytes(expected), *g);
}

TEST(Guid, RejectsMalformedText) {
  // Empty text, one digit short, 'x' in place of a dash, and a non-hex 'g'.
  for (std::string_view bad : {"", "{00112233-4455-6677-8899-aabbccddeef}",
                               "00112233x4455-6677-8899-aabbccddeeff",
                               "{00112233-4455-6677-8899-aabbccddeefg}"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(platform::GuidFromString(bad).has_value());
  }
  // The braces are optional.
  EXPECT_TRUE(platform::GuidFromString("00112233-4455-6677-8899-aabbccddeeff").has_value());
}

}  // namespace
