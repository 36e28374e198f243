/*
 * Checks the trvcmn configuration helpers against the platform registry and file system: the
 * GetRegValue readers for numbers, text and raw bytes, the SetRegValue writers, RegKeyExists,
 * DirectoryExists and FileExists, the debug switch, GetAppPath, and the language and help-file
 * values worked out at start-up. Registry values are prepared and read back through direct
 * platform::Reg* calls (Store, Fetch, KeyExists), so the writers and readers under test never
 * check each other. Each ConfigTest first deletes the test key and sets a sentinel last error, so
 * a test can tell whether a call set an error. Start-up values are checked in a child: a renamed
 * copy of this program, launched with TRVCMN_CHILD_ACTION, starts trvcmn afresh and prints what it
 * found.
 */
#include "trvcmn/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/registry.h"
#include "trvtest/sandbox.h"

namespace {

using platform::HKEY;

// Every ConfigTest SetUp deletes this whole tree, so values from earlier cases or runs cannot leak
// into a test.
constexpr char kKey[] = "SOFTWARE\\Korvane\\Trevalo Search\\Corvisk\\1.0\\ConfigTest";
// Never created: it is two levels below any key the tests make, so the readers can be shown to
// create neither it nor its parent.
constexpr char kAbsentKey[] = "SOFTWARE\\Korvane\\Trevalo Search\\Corvisk\\1.0\\Absent\\Deeper";
// Left as the last error by the tests to show that a call did not set one.
constexpr uint32_t kUntouched = 0xDEAD;

// Stores a value with raw bytes and a type, bypassing the writers under test.
void Store(const char* key, const char* name, uint32_t type, const std::string& bytes,
           HKEY hive = HKEY_CURRENT_USER) {
  // ASSERT in a void helper returns only from Store, not from the calling test, which then goes on
  // and fails on its own checks.
  HKEY k = nullptr;
  ASSERT_EQ(platform::RegCreateKey(hive, key, platform::KEY_ALL_ACCESS, &k, nullptr), 0u);
  ASSERT_EQ(platform::RegSetValue(k, name, type, reinterpret_cast<const uint8_t*>(bytes.data()),
                                  static_cast<uint32_t>(bytes.size())),
            0u);
  platform::RegCloseKey(k);
}

// rc is the code from the open or the query; type and bytes mean something only when rc is 0.
struct Stored {
  uint32_t rc;
  uint32_t type = 0;
  std::string bytes;
};

// Reads at most 64 bytes, so a larger value gives a nonzero rc and empty bytes; a failed open
// returns that open's code with type 0.
Stored Fetch(const char* key, const char* name) {
  HKEY k = nullptr;
  uint32_t rc = platform::RegOpenKey(HKEY_CURRENT_USER, key, platform::KEY_READ, &k);
  if (rc != 0) return {rc, 0, ""};
  Stored s{0, 0, ""};
  uint8_t data[64];
  uint32_t size = sizeof data;
  s.rc = platform::RegQueryValue(k, name, &s.type, data, &size);
  // On failure size may hold anything, so nothing is kept.
  s.bytes.assign(reinterpret_cast<char*>(data), s.rc == 0 ? size : 0);
  platform::RegCloseKey(k);
  return s;
}

// Any open failure counts as absent here, so a key that exists but cannot be read reports false.
bool KeyExists(const char* key) {
  HKEY k = nullptr;
  if (platform::RegOpenKey(HKEY_CURRENT_USER, key, platform::KEY_READ, &k) != 0) return false;
  platform::RegCloseKey(k);
  return true;
}

// The four bytes of number in host memory order, the same layout the readers are expected to
// decode, as NumberReaders shows with 0x01020304.
std::string Bytes(uint32_t number) { return std::string(reinterpret_cast<char*>(&number), 4); }

class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clear the tree first, then set the sentinel, so that errors from the delete are not mistaken
    // for errors left by the code under test.
    platform::RegDeleteTree(HKEY_CURRENT_USER, kKey);
    platform::SetLastError(kUntouched);
  }
};

// Each case is read through both overloads (default hive and explicit hive). The output starts as
// 0xAAAAAAAA so partial writes show: "text 1" stores the two bytes 0x31 and NUL, and the expected
// 0xAAAA0031 shows they replace only the low half. Five bytes do not fit in four, so the call
// returns 0, sets ERROR_MORE_DATA and leaves the output untouched.
TEST_F(ConfigTest, NumberReaders) {
  struct Case {
    const char* name;
    uint32_t type;
    std::string bytes;  // empty: the value is absent
    int result;
    uint32_t out;       // the output, which starts as 0xAAAAAAAA
    uint32_t last_error;
  };
  const Case kCases[] = {
      {"dword", platform::REG_DWORD, Bytes(0x01020304), 1, 0x01020304, kUntouched},
      // A short value overwrites only its own bytes of the output.
      {"text 1", platform::REG_SZ, std::string("1\0", 2), 1, 0xAAAA0031, kUntouched},
      {"one byte", platform::REG_BINARY, std::string("\x7f", 1), 1, 0xAAAAAA7F, kUntouched},
      {"five bytes", platform::REG_BINARY, std::string("12345"), 0, 0xAAAAAAAA,
       platform::ERROR_MORE_DATA},
      {"absent", platform::REG_DWORD, "", 0, 0xAAAAAAAA, platform::ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // For the absent case the key is still created, so the failure comes from the missing value
    // (ERROR_FILE_NOT_FOUND); a missing key fails without setting an error, as
    // AbsentKeyFailsQuietlyAndCreatesNothing shows.
    if (!c.bytes.empty()) Store(kKey, c.name, c.type, c.bytes);
    else platform::RegCreateKey(HKEY_CURRENT_USER, kKey, platform::KEY_ALL_ACCESS, nullptr, nullptr);

    uint32_t unsigned_out = 0xAAAAAAAA;
    // Reset before each call, so each reader's error is checked on its own.
    platform::SetLastError(kUntouched);
    EXPECT_EQ(GetRegValue(kKey, c.name, &unsigned_out), c.result);
    EXPECT_EQ(unsigned_out, c.out);
    EXPECT_EQ(platform::GetLastError(), c.last_error);

    // The signed form reads the same bytes; comparing its bits as uint32 lets one table serve both
    // forms.
    int signed_out = static_cast<int>(0xAAAAAAAA);
    platform::SetLastError(kUntouched);
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kKey, c.name, &signed_out), c.result);
    EXPECT_EQ(static_cast<uint32_t>(signed_out), c.out);
    EXPECT_EQ(platform::GetLastError(), c.last_error);
  }
}

// Text is taken up to the first NUL. The 3000-byte "long" case shows the reader is not limited to
// a small fixed buffer; a null expected output stands for those 3000 'q' bytes.
TEST_F(ConfigTest, TextReaders) {
  struct Case {
    const char* name;
    uint32_t type;
    std::string bytes;  // empty: absent
    int result;
    const char* out;    // the output starts as "before"
    uint32_t last_error;
  };
  const Case kCases[] = {
      {"text", platform::REG_SZ, std::string("hello\0", 6), 1, "hello", kUntouched},
      {"empty", platform::REG_SZ, std::string("\0", 1), 1, "", kUntouched},
      // Up to the first NUL, whatever the type; a missing NUL is no problem.
      {"inner nul", platform::REG_BINARY, std::string("ab\0cd", 5), 1, "ab", kUntouched},
      {"no nul", platform::REG_BINARY, std::string("xyz"), 1, "xyz", kUntouched},
      {"long", platform::REG_SZ, std::string(3000, 'q') + '\0', 1, nullptr, kUntouched},
      {"absent", platform::REG_SZ, "", 0, "before", platform::ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (!c.bytes.empty()) Store(kKey, c.name, c.type, c.bytes);
    // A null hive selects the overload without a hive argument, which reads the current user's
    // hive.
    for (HKEY hive : {static_cast<HKEY>(nullptr), HKEY_CURRENT_USER}) {
      std::string out = "before";
      platform::SetLastError(kUntouched);
      int result = hive == nullptr ? GetRegValue(kKey, c.name, out)
                                   : GetRegValue(hive, kKey, c.name, out);
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(out, c.out != nullptr ? c.out : std::string(3000, 'q'));
      EXPECT_EQ(platform::GetLastError(), c.last_error);
    }
  }
}

// SetUp clears only the current user's hive, so this test removes its own local-machine tree at
// the end.
TEST_F(ConfigTest, HiveFormsReadTheGivenHive) {
  Store(kKey, "where", platform::REG_SZ, std::string("machine\0", 8), HKEY_LOCAL_MACHINE);
  Store(kKey, "n", platform::REG_DWORD, Bytes(7), HKEY_LOCAL_MACHINE);
  std::string text;
  uint32_t n = 0;
  EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kKey, "where", text), 1);
  EXPECT_EQ(text, "machine");
  EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kKey, "n", &n), 1);
  EXPECT_EQ(n, 7u);
  EXPECT_EQ(GetRegValue(kKey, "where", text), 0);  // not in the current user's hive
  platform::RegDeleteTree(HKEY_LOCAL_MACHINE, kKey);
}

// A missing key makes every reader return 0, leave its outputs and size as they were, and keep the
// sentinel last error; the open must not create the key as a side effect.
TEST_F(ConfigTest, AbsentKeyFailsQuietlyAndCreatesNothing) {
  std::string text = "kept";
  uint32_t n = 5;
  int i = 6;
  unsigned char raw[8];
  uint32_t size = 3;
  EXPECT_EQ(GetRegValue(kAbsentKey, "v", text), 0);
  EXPECT_EQ(GetRegValue(kAbsentKey, "v", &n), 0);
  EXPECT_EQ(GetRegValue(kAbsentKey, "v", &i), 0);
  EXPECT_EQ(GetRegValue(kAbsentKey, "v", raw, sizeof raw, &size), 0);
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(i, 6);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(platform::GetLastError(), kUntouched);
  EXPECT_FALSE(KeyExists(kAbsentKey));
  // Not even the missing parent.
  EXPECT_FALSE(KeyExists("SOFTWARE\\Korvane\\Trevalo Search\\Corvisk\\1.0\\Absent"));
}

// With capacity 4 for a 10-byte value the call returns 0 and reports 10 through size; the output
// stays untouched and no error is set. Capacities of 10 and 16 both succeed.
TEST_F(ConfigTest, RawReader) {
  Store(kKey, "raw", platform::REG_BINARY, "0123456789");
  unsigned char buffer[16];

  // Too small: 0, no last error, the size needed, nothing copied.
  std::memset(buffer, 'x', sizeof buffer);
  uint32_t size = 0;
  EXPECT_EQ(GetRegValue(kKey, "raw", buffer, 4, &size), 0);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(platform::GetLastError(), kUntouched);
  EXPECT_EQ(buffer[0], 'x');

  // Exactly right, and larger than needed.
  for (uint32_t capacity : {10u, 16u}) {
    SCOPED_TRACE(capacity);
    size = 0;
    EXPECT_EQ(GetRegValue(kKey, "raw", buffer, capacity, &size), 1);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), size), "0123456789");
  }

  // An absent value: the registry's code.
  size = 0;
  EXPECT_EQ(GetRegValue(kKey, "absent", buffer, sizeof buffer, &size), 0);
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_FILE_NOT_FOUND);
}

// Fetch reads back the raw type and bytes. Text is stored with its terminating NUL, so "abc"
// becomes four bytes. -2 is stored as a DWORD with the same bits as 0xFFFFFFFE, and a zero-length
// raw write still stores a REG_BINARY value with no bytes.
TEST_F(ConfigTest, WritersStoreTypeAndBytes) {
  struct Case {
    const char* name;
    uint32_t type;
    std::string bytes;
  };
  const unsigned char raw[] = {0, 1, 2, 0xff};
  ASSERT_EQ(SetRegValue(kKey, "text", std::string("abc")), 1);
  ASSERT_EQ(SetRegValue(kKey, "empty", std::string()), 1);
  ASSERT_EQ(SetRegValue(kKey, "unsigned", 0xFFFFFFFEu), 1);
  ASSERT_EQ(SetRegValue(kKey, "signed", -2), 1);
  ASSERT_EQ(SetRegValue(kKey, "raw", raw, sizeof raw), 1);
  ASSERT_EQ(SetRegValue(kKey, "no bytes", raw, 0), 1);
  const Case kCases[] = {
      {"text", platform::REG_SZ, std::string("abc\0", 4)},
      {"empty", platform::REG_SZ, std::string("\0", 1)},  // the NUL alone
      {"unsigned", platform::REG_DWORD, Bytes(0xFFFFFFFE)},
      {"signed", platform::REG_DWORD, Bytes(0xFFFFFFFE)},
      {"raw", platform::REG_BINARY, std::string("\0\1\2\xff", 4)},
      {"no bytes", platform::REG_BINARY, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Stored s = Fetch(kKey, c.name);
    ASSERT_EQ(s.rc, 0u);
    EXPECT_EQ(s.type, c.type);
    EXPECT_EQ(s.bytes, c.bytes);
  }
  // Reading the DWORD back into an int must give -2 again.
  int back = 0;
  EXPECT_EQ(GetRegValue(kKey, "signed", &back), 1);
  EXPECT_EQ(back, -2);
}

TEST_F(ConfigTest, WriterCreatesMissingParents) {
  std::string deep = std::string(kKey) + "\\a\\b\\c";
  // The writer has to create the intermediate keys a, b and c on its way down.
  EXPECT_EQ(SetRegValue(deep.c_str(), "v", 1), 1);
  EXPECT_TRUE(KeyExists(deep.c_str()));
}

// After the permission call makes Locked read-only, the writer cannot open it. The stored value
// must keep 1, and permissions are restored before the read-back.
TEST_F(ConfigTest, WriterToReadOnlyKeyFails) {
  std::string locked = std::string(kKey) + "\\Locked";
  ASSERT_EQ(SetRegValue(locked.c_str(), "v", 1), 1);
  ASSERT_EQ(platform::RegSetKeyPermissions(HKEY_CURRENT_USER, locked, true, false), 0u);
  EXPECT_EQ(SetRegValue(locked.c_str(), "v", 2), 0);
  // The key never opened, so the write answered with an invalid handle.
  EXPECT_EQ(platform::GetLastError(), platform::ERROR_INVALID_HANDLE);
  ASSERT_EQ(platform::RegSetKeyPermissions(HKEY_CURRENT_USER, locked, true, true), 0u);
  uint32_t v = 0;
  EXPECT_EQ(GetRegValue(locked.c_str(), "v", &v), 1);
  EXPECT_EQ(v, 1u);
}

// A key that cannot be opened for reading still counts as existing, while the same path in the
// other hive gives 0. The permissions are restored at the end so the tree can be deleted later.
TEST_F(ConfigTest, RegKeyExists) {
  std::string present = std::string(kKey) + "\\Present";
  std::string unreadable = std::string(kKey) + "\\Unreadable";
  ASSERT_EQ(SetRegValue(present.c_str(), "v", 1), 1);
  ASSERT_EQ(SetRegValue(unreadable.c_str(), "v", 1), 1);
  ASSERT_EQ(platform::RegSetKeyPermissions(HKEY_CURRENT_USER, unreadable, false, false), 0u);
  EXPECT_EQ(RegKeyExists(present.c_str(), HKEY_CURRENT_USER), 1);
  EXPECT_EQ(RegKeyExists(unreadable.c_str(), HKEY_CURRENT_USER), 1);  // exists, only not for us
  EXPECT_EQ(RegKeyExists(kAbsentKey, HKEY_CURRENT_USER), 0);
  EXPECT_EQ(RegKeyExists(present.c_str(), HKEY_LOCAL_MACHINE), 0);
  platform::RegSetKeyPermissions(HKEY_CURRENT_USER, unreadable, true, true);
}

class FileSystemTest : public ::testing::Test {
 protected:
  // Builds a fresh tree for each test: a directory, "closed" with mode 0600 (no search bit, so
  // nothing below it can be looked up), a plain file, and "unreadable" with mode 0200.
  void SetUp() override {
    dir_ = trvtest::ProcessSandboxDir() + "/fs";
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ + "/dir");
    std::filesystem::create_directories(dir_ + "/closed");
    chmod((dir_ + "/closed").c_str(), 0600);  // may not be searched
    Write(dir_ + "/file", "x");
    Write(dir_ + "/unreadable", "x");
    chmod((dir_ + "/unreadable").c_str(), 0200);
  }
  // The search bit is restored so the next SetUp's remove_all can descend into "closed".
  void TearDown() override { chmod((dir_ + "/closed").c_str(), 0700); }
  static void Write(const std::string& path, const char* text) {
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs(text, f);
    fclose(f);
  }
  std::string dir_;
};

// Each function returns 1 only for its own kind of entry. A path through a file, a missing path,
// the closed directory and the write-only file all give 0. After each case the working directory
// must be unchanged, however the functions probe.
TEST_F(FileSystemTest, DirectoryAndFileExists) {
  // Permission checks do not hold for root.
  const bool root = geteuid() == 0;
  struct Case {
    const char* name;
    int directory_exists;
    int file_exists;
    bool needs_non_root;
  };
  constexpr Case kCases[] = {
      {"/dir", 1, 0, false},      {"/file", 0, 1, false},
      {"/absent", 0, 0, false},   {"/file/below", 0, 0, false},
      {"/closed", 0, 0, true},    {"/unreadable", 0, 0, true},
      {"", 1, 0, false},  // the sandbox folder itself
  };
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  for (const Case& c : kCases) {
    // Root ignores permission bits, so these cases would not give 0.
    if (c.needs_non_root && root) continue;
    SCOPED_TRACE(c.name);
    std::string path = dir_ + c.name;
    EXPECT_EQ(DirectoryExists(path.c_str()), c.directory_exists);
    EXPECT_EQ(FileExists(path.c_str()), c.file_exists);
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(after, before);
  }
}

// The switch must be 0 before any change in this process; the last value, 0, puts it back for
// later tests.
TEST(DebugSwitch, StartsOffAndKeepsTheValueGiven) {
  EXPECT_EQ(CommonGetDebug(), 0);
  for (int value : {1, 7, -1, 0}) {
    CommonSetDebug(value);
    EXPECT_EQ(CommonGetDebug(), value);
  }
}

// Expects the directory of the running executable, without a trailing slash.
TEST(AppPath, DirectoryOfTheHostProgram) {
  std::string path = "unchanged";
  ASSERT_EQ(GetAppPath(&path), 1);
  EXPECT_EQ(path, std::filesystem::path(child_process::SelfPath()).parent_path().string());
  EXPECT_FALSE(path.ends_with("/"));
}

// A child reports what trvcmn worked out when it started.
int ChildAction(const std::string& action) {
  // Prints the four values joined by '|'; exit code 3 means a null language or help path, and 2
  // means an unknown action.
  if (action == "paths") {
    std::string app;
    int ok = GetAppPath(&app);
    const char* language = GetLanguage();
    const char* help = GetHelpFilePath();
    if (language == nullptr || help == nullptr) return 3;
    printf("%d|%s|%s|%s", ok, app.c_str(), language, help);
    return 0;
  }
  return 2;
}
// The dispatch runs during static initialisation, so a child exits with ChildAction's result
// before gtest runs any test.
TRVCMN_CHILD_ACTIONS(ChildAction);

// Before each case the Language value is set or removed, then a copy named front.exe in App is
// run; LD_LIBRARY_PATH points back at the original directory so the copy finds its libraries. The
// help file's base name gets the language appended unless the language is "EN", empty or absent:
// "DE" gives zeruzovoruDE.hlp.
TEST(StartUp, LanguageAndHelpFileOfAHostProgram) {
  const std::string app_dir = trvtest::ProcessSandboxDir() + "/App";
  const std::string front = child_process::CopySelf(app_dir, "front.exe");
  struct Case {
    const char* language;  // null: no "Language" value
    const char* expected;  // what GetLanguage and GetHelpFilePath give
  };
  constexpr Case kCases[] = {
      {nullptr, "|/zeruzovoru.hlp"},
      {"", "|/zeruzovoru.hlp"},
      {"EN", "EN|/zeruzovoru.hlp"},
      {"DE", "DE|/zeruzovoruDE.hlp"},
      {"en", "en|/zeruzovoruen.hlp"},  // only "EN" itself means English
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.language != nullptr ? c.language : "(absent)");
    if (c.language != nullptr) {
      ASSERT_EQ(SetRegValue(trvcmn::kConfigRoot, "Language", std::string(c.language)), 1);
    } else {
      // The value may remain from an earlier case or run, so it is deleted; the key is created
      // first to get a handle for the delete.
      HKEY root = nullptr;
      ASSERT_EQ(platform::RegCreateKey(HKEY_CURRENT_USER, trvcmn::kConfigRoot,
                                       platform::KEY_ALL_ACCESS, &root, nullptr), 0u);
      platform::RegDeleteValue(root, "Language");
      platform::RegCloseKey(root);
    }
    platform::RunResult r = child_process::Run("paths", {child_process::LibraryPathEnv()}, front);
    // The child's output is shown on failure, since it holds what was printed before the exit.
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::string expected = "1|" + app_dir + "|" + c.expected;
    // The help file sits in the host program's directory.
    expected.insert(expected.rfind('|') + 1, app_dir);
    EXPECT_EQ(r.output, expected);
  }
}

}  // namespace
