/*
 * Tests trvreg's text parsers (dwords, hex, escapes, key paths) and its commands run against a
 * sandboxed store. The command tests build one fixture tree with awkward names and values, then
 * export it, change it and export it again. Comparing exports taken before and after a failing
 * call shows that the failure left nothing half done. Fault cases come from key permissions, a
 * planted symlink, and a file size limit set in a forked child.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "commands.h"
#include "exchange_format.h"
#include "platform/error_codes.h"
#include "platform/registry.h"
#include "reg_text.h"
#include "trvtest/sandbox.h"

namespace {

using platform::HKEY;
using trvreg::Bytes;

// ParseDword takes decimal or 0x/0X hex that fits in 32 bits and returns four little-endian bytes,
// for example "0x2A" gives 42, which is {0x2a, 0, 0, 0}.
TEST(RegText, Dwords) {
  struct Case {
    std::string_view text;
    uint32_t value;
  };
  constexpr Case kGood[] = {
      {"0", 0}, {"42", 42}, {"0x2A", 42}, {"0X2a", 42}, {"4294967295", 4294967295u},
      {"0xffffffff", 4294967295u},
  };
  for (const Case& c : kGood) {
    SCOPED_TRACE(c.text);
    auto bytes = trvreg::ParseDword(c.text);
    ASSERT_TRUE(bytes.ok()) << bytes.status().message();
    // The expected bytes are built low byte first, so 4294967295 must give {0xff, 0xff, 0xff,
    // 0xff}.
    EXPECT_EQ(bytes.value(), (Bytes{static_cast<uint8_t>(c.value), static_cast<uint8_t>(c.value >> 8),
                                    static_cast<uint8_t>(c.value >> 16),
                                    static_cast<uint8_t>(c.value >> 24)}));
  }
  // Rejected: empty text, any sign, 2^32 and its hex form (one past the largest), a bare prefix,
  // trailing letters, surrounding spaces and a binary prefix.
  constexpr std::string_view kBad[] = {"", "-1", "4294967296", "0x100000000", "0x", "12a",
                                       " 1", "1 ", "+1", "0x-1", "0b101"};
  for (std::string_view text : kBad) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(trvreg::ParseDword(text).ok());
  }
}

TEST(RegText, HexAndEscapes) {
  // Hex digits come in pairs, in either case, with no prefix or separators: "00fFa0" gives three
  // bytes.
  auto bytes = trvreg::ParseHex("00fFa0");
  ASSERT_TRUE(bytes.ok());
  EXPECT_EQ(bytes.value(), (Bytes{0x00, 0xff, 0xa0}));
  EXPECT_TRUE(trvreg::ParseHex("").ok());
  // An odd digit count, a non-hex digit, a space or a "0x" prefix each fail.
  for (std::string_view bad : {"0", "0g", "zz", "00 11", "0x00"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(trvreg::ParseHex(bad).ok());
  }
  // Every byte survives Escape/Unescape, and nothing escaped is left unsafe.
  std::string all;
  // All 256 byte values, including NUL and bytes above 0x7f.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::string escaped = trvreg::Escape(all);
  // Escaped text holds only printable ASCII and never a double quote, so it can sit inside a
  // quoted string of the exchange text.
  for (char c : escaped) EXPECT_TRUE(c >= 0x20 && c < 0x7f && c != '"') << int(c);
  auto back = trvreg::Unescape(escaped);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back.value(), all);
  // A "%" must be followed by exactly two hex digits, wherever it stands.
  for (std::string_view bad : {"%", "%4", "%zz", "a%g0"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(trvreg::Unescape(bad).ok());
  }
}

TEST(RegText, KeyPaths) {
  struct Case {
    std::string_view text;
    HKEY hive;
    std::string_view subkey;
  };
  // Hive names may be full or abbreviated and in any case. The rest after the first backslash is
  // the subkey, and a bare hive gives an empty subkey.
  const Case kGood[] = {
      {"HKEY_CURRENT_USER\\SOFTWARE\\X", HKEY_CURRENT_USER, "SOFTWARE\\X"},
      {"hkcu\\a", HKEY_CURRENT_USER, "a"},
      {"HKLM", HKEY_LOCAL_MACHINE, ""},
      {"hkey_classes_root\\CLSID", HKEY_CLASSES_ROOT, "CLSID"},
  };
  for (const Case& c : kGood) {
    SCOPED_TRACE(c.text);
    auto path = trvreg::ParseKeyPath(c.text);
    ASSERT_TRUE(path.ok()) << path.status().message();
    EXPECT_EQ(path->hive, c.hive);
    EXPECT_EQ(path->subkey, c.subkey);
  }
  // HKEY_USERS is not among the accepted hives. A leading backslash or letters glued to the hive
  // name also fail.
  for (std::string_view bad : {"", "HKXX\\a", "\\HKCU\\a", "HKCUx", "HKEY_USERS\\a"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(trvreg::ParseKeyPath(bad).ok());
  }
}

// Commands against a store of their own.
class TrvregTest : public testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own sandbox, so stores and files never leak between tests.
    dir_ = sandbox_.dir();
  }

  static void Set(const std::string& key, const std::string& name, uint32_t type,
                  std::string_view bytes, const std::string& machine = "") {
    // ASSERT_TRUE in this void helper returns only from the helper on failure, and the calling
    // test keeps running.
    ASSERT_TRUE(
        trvreg::SetValue(machine, key, name, type, Bytes(bytes.begin(), bytes.end())).ok());
  }
  static std::string ExportText(const std::string& key, const std::string& machine = "") {
    std::ostringstream out;
    platform::Status status = trvreg::Export(machine, key, out);
    EXPECT_TRUE(status.ok()) << status.message();
    return out.str();
  }
  static platform::Status ImportText(const std::string& text) {
    std::istringstream in(text);
    return trvreg::Import("", in);
  }
  // A tree with the awkward cases of names and values.
  static void Fixture() {
    using namespace std::string_view_literals;
    // The sv literals keep embedded and trailing NULs; a plain char literal would stop at the
    // first NUL.
    Set("HKCU\\App", "Language", platform::REG_SZ, "DE\0"sv);
    Set("HKCU\\App", "", platform::REG_SZ, "unnamed\0"sv);
    // The name holds a %, quotes and a newline; the data holds a tab, a literal "%41" and byte
    // 0xe4. The exported form is checked below.
    Set("HKCU\\App", "100% \"quoted\"\nnext", platform::REG_SZ, "tab\there %41 \xe4\0"sv);
    Set("HKCU\\App", "NextType", platform::REG_DWORD, "\x07\0\0\x80"sv);
    // A DWORD of one byte, shorter than the usual four.
    Set("HKCU\\App", "short", platform::REG_DWORD, "\x07"sv);
    // A REG_SZ without its terminating NUL, which export writes as hex(1) instead of sz.
    Set("HKCU\\App", "raw", platform::REG_SZ, "no zero"sv);
    Set("HKCU\\App", "blob", platform::REG_BINARY, "\0\xff"sv);
    Set("HKCU\\App", "empty", platform::REG_BINARY, ""sv);
    // Type 7 is given as a bare number.
    Set("HKCU\\App", "multi", 7, "a\0b\0\0"sv);
    // A subkey name with a space and brackets, in lower case, to check how subkeys are ordered
    // against "A".
    Set("HKCU\\App\\Agents\\b [x]", "Path", platform::REG_SZ, "/srv/docs\0"sv);
    Set("HKCU\\App\\Agents\\A", "Enable", platform::REG_DWORD, "\1\0\0\0"sv);
  }

  trvtest::Sandbox sandbox_;
  std::string dir_;
};

TEST_F(TrvregTest, ExportImportRoundTrip) {
  Fixture();
  std::string exported = ExportText("HKCU\\App");
  // "%" becomes %25, '"' becomes %22, newline %0a, tab %09, byte 0xe4 %e4, and the sz's trailing
  // NUL is not written.
  EXPECT_NE(exported.find("\"100%25 %22quoted%22%0anext\" = sz \"tab%09here %2541 %e4\"\n"),
            std::string::npos)
      << exported;
  EXPECT_NE(exported.find("\"raw\" = hex(1) 6e6f207a65726f\n"), std::string::npos);
  // Bytes 07 00 00 80 read little-endian are 0x80000007, which is 2147483655.
  EXPECT_NE(exported.find("\"NextType\" = dword 2147483655\n"), std::string::npos);
  EXPECT_LT(exported.find("[HKEY_CURRENT_USER\\App\\Agents\\A]"),
            exported.find("[HKEY_CURRENT_USER\\App\\Agents\\b [x]]"))
      << "subkeys in case-insensitive order";

  // After the whole tree is deleted and the text imported, a byte-equal re-export shows that every
  // odd value came back exactly.
  ASSERT_TRUE(trvreg::Delete("", "HKCU\\App", std::nullopt).ok());
  platform::Status imported = ImportText(exported);
  ASSERT_TRUE(imported.ok()) << imported.message();
  EXPECT_EQ(ExportText("HKCU\\App"), exported);
}

// Each text fails with its line number in the message. The final compare shows the import writes
// nothing unless the whole text is valid.
TEST_F(TrvregTest, MalformedImportChangesNothing) {
  Fixture();
  const std::string before = ExportText("HKCU");
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // Each text starts with good lines, so a partial write would show.
  constexpr Case kCases[] = {
      {"[HKCU\\New]\n\"a\" = dword 1\n\"b\" = binary 0g\n", "line 3: not a hex byte"},
      {"[HKCU\\New]\n\"a\" = dword 4294967296\n", "line 2: number out of range"},
      {"[HKCU\\New]\n[HKXX\\Other]\n", "line 2: unknown hive"},
      {"\"a\" = dword 1\n", "line 1: a value before the first [key] line"},
      {"[HKCU\\New\n", "line 1: a key line must end"},
      {"[HKCU\\New]\n\"a\" = qword 1\n", "line 2: unknown value kind"},
      {"[HKCU\\New]\n\"a\" = sz \"50%\"\n", "line 2: \"%\" must be followed"},
      {"[HKCU\\New]\n\"a = sz \"x\"\n", "line 2: expected \"=\""},
      {"[HKCU\\New]\n\"a\" = sz x\n", "line 2: a text must be one quoted string"},
      {"[HKCU\\New]\n[HKCU\\a\\\\b]\n", "line 2: not a key path"},
      {"[HKCU\\New]\n\"a\" = hex(x) 00\n", "line 2: not a value type"},
      {"[HKCU\\New]\nstray\n", "line 2: expected a [key] line"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    platform::Status status = ImportText(std::string(c.text));
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.message().find(c.error), std::string::npos) << status.message();
  }
  EXPECT_EQ(ExportText("HKCU"), before);
}

TEST_F(TrvregTest, ImportThatCannotWriteChangesNothing) {
  Fixture();
  // App\Agents\A stays readable, so the export below works, but it can no longer be written.
  ASSERT_EQ(platform::RegSetKeyPermissions(HKEY_CURRENT_USER, "App\\Agents\\A", true, false),
            platform::ERROR_SUCCESS);
  const std::string before = ExportText("HKCU");
  // The locked key comes last, after a section in HKLM and one in HKCU\App, so the earlier
  // sections' writes must be undone when it fails.
  platform::Status status = ImportText(
      "[HKLM\\Other]\n\"x\" = dword 1\n[HKCU\\App]\n\"Language\" = sz \"EN\"\n"
      "[HKCU\\App\\Agents\\A]\n\"Enable\" = dword 0\n");
  EXPECT_EQ(status.code(), platform::ERROR_ACCESS_DENIED) << status.message();
  EXPECT_EQ(ExportText("HKCU"), before);
  std::ostringstream out;
  EXPECT_FALSE(trvreg::Query("", "HKLM\\Other", out).ok()) << "the other hive is untouched too";
}

TEST_F(TrvregTest, QuerySetDelete) {
  Fixture();
  std::ostringstream out;
  // Key names match case-insensitively: "hkcu\APP" finds "App".
  ASSERT_TRUE(trvreg::Query("", "hkcu\\APP", out).ok());
  std::string text = out.str();
  // Query prints the unnamed value as "(unnamed)", a DWORD in decimal and hex, an unknown type as
  // "type N" followed by its hex bytes, and the subkeys after the values.
  for (std::string_view line :
       {"    Language    REG_SZ    DE\n", "    (unnamed)    REG_SZ    unnamed\n",
        "    NextType    REG_DWORD    2147483655 (0x80000007)\n",
        "    multi    type 7    6100620000\n", "  subkeys:\n    Agents\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }

  // Value names match case-insensitively too. A second delete of the same value reports
  // ERROR_FILE_NOT_FOUND.
  ASSERT_TRUE(trvreg::Delete("", "HKCU\\App", "language").ok());
  EXPECT_EQ(trvreg::Delete("", "HKCU\\App", "language").code(), platform::ERROR_FILE_NOT_FOUND);
  // Passing no value name deletes the key together with its subkeys.
  ASSERT_TRUE(trvreg::Delete("", "HKCU\\App\\Agents", std::nullopt).ok());
  EXPECT_EQ(ExportText("HKCU\\App").find("Agents"), std::string::npos);
  EXPECT_FALSE(trvreg::Delete("", "HKCU", std::nullopt).ok()) << "a whole hive stays";
  EXPECT_EQ(trvreg::Delete("", "HKCU\\Absent", std::nullopt).code(),
            platform::ERROR_FILE_NOT_FOUND);
}

TEST_F(TrvregTest, OtherMachine) {
  // An empty file hosts/dc1.db is enough to make machine "dc1" known. The export below reaches it
  // as "\\DC1", so leading backslashes and case do not matter.
  std::ofstream(dir_ + "/hosts/dc1.db").close();
  Set("HKLM\\System", "Schema Update Allowed", platform::REG_DWORD, std::string_view("\1\0\0\0", 4),
      "dc1");
  EXPECT_NE(ExportText("HKLM\\System", "\\\\DC1").find("dword 1"), std::string::npos);
  std::ostringstream out;
  // Each machine has its own store, so the local one lacks HKLM\System.
  EXPECT_EQ(trvreg::Query("", "HKLM\\System", out).code(), platform::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(trvreg::Query("nowhere", "HKLM\\System", out).code(), platform::ERROR_BAD_NETPATH);
  // A machine name that looks like a path is refused before any lookup.
  EXPECT_EQ(trvreg::Query("../registry", "HKLM", out).code(), platform::ERROR_INVALID_NAME);
}

TEST_F(TrvregTest, FailedExportKeepsTheOldFile) {
  Fixture();
  std::string file = dir_ + "/out.txt";
  // The file must hold exactly what Export writes to a stream.
  ASSERT_TRUE(trvreg::ExportToFile("", "HKCU\\App", file).ok());
  std::string first = (std::ostringstream() << std::ifstream(file).rdbuf()).str();
  EXPECT_EQ(first, ExportText("HKCU\\App"));

  // Now the key cannot be read, so the second export fails partway through the tree.
  ASSERT_EQ(platform::RegSetKeyPermissions(HKEY_CURRENT_USER, "App\\Agents\\A", false, true),
            platform::ERROR_SUCCESS);
  platform::Status status = trvreg::ExportToFile("", "HKCU\\App", file);
  EXPECT_EQ(status.code(), platform::ERROR_ACCESS_DENIED) << status.message();
  EXPECT_EQ((std::ostringstream() << std::ifstream(file).rdbuf()).str(), first);
  // Any temporary file next to the target would share the "out.txt" prefix and be counted here.
  size_t files = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir_)) {
    files += entry.path().filename().string().starts_with("out.txt");
  }
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

std::string FileText(const std::string& path) {
  return (std::ostringstream() << std::ifstream(path).rdbuf()).str();
}

// The file names in a folder.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(TrvregTest, ExportFileIsPrivateAndKeepsAReplacedFilesMode) {
  Fixture();
  namespace fs = std::filesystem;
  const std::string out = dir_ + "/out/";
  fs::create_directories(out);
  ASSERT_TRUE(trvreg::ExportToFile("", "HKCU\\App", out + "new.txt").ok());
  // A new export file is created with owner-only read and write.
  EXPECT_EQ(fs::status(out + "new.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(FileText(out + "new.txt"), ExportText("HKCU\\App"));

  std::ofstream(out + "shared.txt") << "old\n";
  fs::permissions(out + "shared.txt", fs::perms::owner_read | fs::perms::owner_write |
                                          fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(trvreg::ExportToFile("", "HKCU\\App", out + "shared.txt").ok());
  // Replacing an existing file keeps its earlier mode (0644 here), not 0600.
  EXPECT_EQ(fs::status(out + "shared.txt").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  EXPECT_EQ(Names(out), (std::vector<std::string>{"new.txt", "shared.txt"}));
}

// A link put where a temporary file might be made is never written through.
TEST_F(TrvregTest, ExportNeverWritesThroughALink) {
  Fixture();
  const std::string victim = dir_ + "/victim.txt";
  std::ofstream(victim) << "keep\n";
  const std::string file = dir_ + "/out.txt";
  // The name an export used to write first.
  ASSERT_EQ(symlink(victim.c_str(), (file + ".tmp-" + std::to_string(getpid())).c_str()), 0);
  ASSERT_TRUE(trvreg::ExportToFile("", "HKCU\\App", file).ok());
  EXPECT_EQ(FileText(victim), "keep\n");
  EXPECT_EQ(FileText(file), ExportText("HKCU\\App"));
}

// A disk that fills up (a file size limit in a child process) in the middle
// of a write: the call reports it, the store and files keep their earlier
// state, and the same call without the limit then succeeds.
TEST_F(TrvregTest, DiskFullFaults) {
  Fixture();
  // 1 MiB of data, well above the 256 KiB of headroom the child is given.
  const std::string big(1 << 20, 'b');
  const std::string file = dir_ + "/export.txt";
  std::ofstream(file) << "earlier export\n";
  struct Case {
    const char* name;
    std::function<platform::Status()> call;
    // The store reports a write it could not make, without telling why.
    uint32_t error;
  };
  // Store writes report ERROR_CANTWRITE, while a file export reports ERROR_DISK_FULL.
  const Case kCases[] = {
      {"set a large value",
       [&] {
         return trvreg::SetValue("", "HKCU\\App\\Big", "v", platform::REG_BINARY,
                                 Bytes(big.begin(), big.end()));
       },
       platform::ERROR_CANTWRITE},
      {"import a large text",
       [&] {
         return ImportText("[HKCU\\App\\Imported]\n\"Small\" = dword 1\n\"Big\" = sz \"" + big +
                           "\"\n");
       },
       platform::ERROR_CANTWRITE},
      {"export to a file", [&] { return trvreg::ExportToFile("", "HKCU", file); },
       platform::ERROR_DISK_FULL},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Taken again for each case, because the retry at the end of the previous case changed the
    // store.
    const std::string before = ExportText("HKCU");
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    // The limit is set only in the child, so the parent can still write to check the results.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // With SIGXFSZ ignored, going over the limit makes the write fail with an error instead of
      // killing the child.
      std::signal(SIGXFSZ, SIG_IGN);
      // Room for what the store and the folder hold now, not for 1 MB more.
      uintmax_t largest = 0;
      for (auto& entry : std::filesystem::directory_iterator(dir_)) {
        if (entry.is_regular_file()) largest = std::max(largest, entry.file_size());
      }
      struct rlimit limit;
      getrlimit(RLIMIT_FSIZE, &limit);
      // Headroom over the largest file: a 100 KiB store gets a 356 KiB limit, enough to grow a
      // little but not enough for 1 MiB.
      limit.rlim_cur = largest + (256 << 10);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
      platform::Status status = c.call();
      // Success becomes 0, which never equals an expected error, so a failed write reported as
      // success shows up in the check below.
      uint32_t code = status.ok() ? 0 : status.code();
      // Exit 2 marks a failed pipe write, as distinct from a reported code.
      _exit(write(report[1], &code, sizeof code) == sizeof code ? 0 : 2);
    }
    // With the write end closed here, read returns early if the child dies without writing,
    // instead of blocking.
    close(report[1]);
    uint32_t code = 0;
    ASSERT_EQ(read(report[0], &code, sizeof code), static_cast<ssize_t>(sizeof code));
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(code, c.error) << "0: a failed write reported as success";

    EXPECT_EQ(ExportText("HKCU"), before);
    // A process of its own opens the store afresh and reads the same.
    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
      std::ostringstream text;
      // Exit 0 only when a fresh export equals the one taken before the call.
      _exit(trvreg::Export("", "HKCU", text).ok() && text.str() == before ? 0 : 1);
    }
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(FileText(file), "earlier export\n");
    // The sandbox's own folders, the store and the export: nothing half written.
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"config", "data", "export.txt", "hosts",
                                                     "registry.db", "registry.db-shm",
                                                     "registry.db-wal", "run", "tmp"}));
    // Run without the limit, the same call now succeeds, so the failure left nothing in its way.
    platform::Status again = c.call();
    EXPECT_TRUE(again.ok()) << again.message();
    // Checks that export works again, then puts back the earlier text so the next case starts from
    // the same file.
    ASSERT_TRUE(trvreg::ExportToFile("", "HKCU", file).ok());
    std::ofstream(file) << "earlier export\n";
  }
}

}  // namespace
