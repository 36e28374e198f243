/*
 * Checks the message table against the codes that error_codes.h names. Each named code must have a
 * single non-empty line ending in "\r\n", and no two named codes may share a text. A few texts are
 * pinned exactly. Codes next to real ones and values at the far ends of the 32-bit range must give
 * null.
 */
#include "platform/system_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/error_codes.h"

namespace {

using namespace platform;

// Every code that error_codes.h names.
constexpr uint32_t kNamedCodes[] = {
    ERROR_SUCCESS, ERROR_INVALID_FUNCTION, ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND,
    ERROR_TOO_MANY_OPEN_FILES, ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE,
    ERROR_NOT_ENOUGH_MEMORY, ERROR_BAD_FORMAT, ERROR_INVALID_DATA, ERROR_OUTOFMEMORY,
    ERROR_NO_MORE_FILES, ERROR_WRITE_FAULT, ERROR_READ_FAULT, ERROR_GEN_FAILURE,
    ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION, ERROR_HANDLE_EOF, ERROR_NOT_SUPPORTED,
    ERROR_BAD_NETPATH, ERROR_FILE_EXISTS, ERROR_INVALID_PARAMETER, ERROR_OPEN_FAILED,
    ERROR_DISK_FULL, ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_NAME, ERROR_MOD_NOT_FOUND,
    ERROR_PROC_NOT_FOUND, ERROR_DIR_NOT_EMPTY, ERROR_BAD_PATHNAME, ERROR_ALREADY_EXISTS,
    ERROR_FILENAME_EXCED_RANGE, ERROR_MORE_DATA, ERROR_NO_MORE_ITEMS, ERROR_DIRECTORY,
    ERROR_NOACCESS, ERROR_CANTOPEN, ERROR_CANTREAD, ERROR_CANTWRITE, ERROR_REGISTRY_CORRUPT,
    ERROR_KEY_DELETED, ERROR_KEY_HAS_CHILDREN, ERROR_DLL_INIT_FAILED,
    ERROR_INTERNAL_DB_CORRUPTION, ERROR_INVALID_WINDOW_HANDLE, ERROR_RESOURCE_NAME_NOT_FOUND,
    ERROR_MR_MID_NOT_FOUND, RPC_S_SERVER_UNAVAILABLE,
};

TEST(SystemMessages, EveryNamedCodeHasOneLineOfText) {
  for (uint32_t code : kNamedCodes) {
    SCOPED_TRACE(code);
    const char* text = SystemMessageText(code);
    ASSERT_NE(text, nullptr);
    std::string_view view(text);
    // More than 2 bytes, so a text that is nothing but the line end fails.
    ASSERT_GT(view.size(), 2u);
    EXPECT_TRUE(view.ends_with("\r\n"));
    // find_first_of stops at the first CR or LF; if that is not the final "\r\n", the text holds
    // an earlier line break.
    EXPECT_EQ(view.find_first_of("\r\n"), view.size() - 2) << "one line only";
  }
}

TEST(SystemMessages, KnownTexts) {
  struct Case {
    uint32_t code;
    const char* text;
  };
  constexpr Case kCases[] = {
      {ERROR_FILE_NOT_FOUND, "No file exists under the given name.\r\n"},
      {ERROR_ACCESS_DENIED, "Permission for this was refused.\r\n"},
      {ERROR_MOD_NOT_FOUND, "The library was not found.\r\n"},
      {RPC_S_SERVER_UNAVAILABLE, "The server cannot be reached.\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    ASSERT_NE(SystemMessageText(c.code), nullptr);
    // EXPECT_STREQ compares characters, not pointers.
    EXPECT_STREQ(SystemMessageText(c.code), c.text);
  }
}

TEST(SystemMessages, CodesWithoutMessage) {
  // Neighbours of real codes, the ends of the range, and HRESULT-like values.
  constexpr uint32_t kUnknown[] = {7, 9, 316, 318, 99999, 0x80004005u, 0xFFFFFFFFu};
  for (uint32_t code : kUnknown) {
    SCOPED_TRACE(code);
    EXPECT_EQ(SystemMessageText(code), nullptr);
  }
}

// Compares every ordered pair, so each pair is checked twice; n codes make n(n−1) comparisons.
TEST(SystemMessages, TextsAreDistinct) {
  for (uint32_t a : kNamedCodes) {
    for (uint32_t b : kNamedCodes) {
      if (a == b) continue;
      SCOPED_TRACE(std::to_string(a) + " vs " + std::to_string(b));
      EXPECT_STRNE(SystemMessageText(a), SystemMessageText(b));
    }
  }
}

}  // namespace
