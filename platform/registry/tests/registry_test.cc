/*
 * Exercises the registry calls from the outside against the SQLite store, comparing each result
 * code, name, order and byte with what the store should keep. The RegistryTest fixture gives each
 * test sandbox paths and records every handle opened through its helpers so TearDown can close
 * them. The helpers wrap the common calls with fixed 4-byte DWORD buffers and with loops that
 * enumerate until the first failure. The later tests run the store under threads, forked writers
 * and a writer killed mid-transaction, then check the database with plain SQLite and through the
 * registry.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/error_codes.h"
#include "trvtest/sandbox.h"

namespace {

using namespace platform;
using Bytes = std::vector<uint8_t>;

// Every test works in a store of its own in a fresh folder.
class RegistryTest : public testing::Test {
 protected:
  // The paths come from the sandbox; db_ is later opened directly with SQLite to check the file
  // the registry calls wrote, and hosts_ is the folder machine store files are placed in.
  void SetUp() override {
    dir_ = sandbox_.dir();
    db_ = sandbox_.Path("registry.db");
    hosts_ = sandbox_.Path("hosts");
  }
  void TearDown() override {
    // Every handle recorded by Create and by a successful Open is closed here, so tests need not
    // close them themselves.
    for (HKEY key : open_) RegCloseKey(key);
  }

  HKEY Create(const std::string& path, HKEY parent = HKEY_CURRENT_USER) {
    HKEY key = nullptr;
    // EXPECT rather than ASSERT because gtest's ASSERT macros only compile in functions returning
    // void; after a failure the test goes on with a null handle.
    EXPECT_EQ(RegCreateKey(parent, path, KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS) << path;
    open_.push_back(key);
    return key;
  }
  uint32_t Open(const std::string& path, uint32_t access, HKEY* key,
                HKEY parent = HKEY_CURRENT_USER) {
    // Only a handle that actually opened is recorded, so TearDown never closes one the call did
    // not hand out.
    uint32_t code = RegOpenKey(parent, path, access, key);
    if (code == ERROR_SUCCESS) open_.push_back(*key);
    return code;
  }
  static uint32_t SetDword(HKEY key, const std::string& name, uint32_t value) {
    // The DWORD goes in as its four bytes in host order; the size is passed as given, and nothing
    // checks it against the type.
    return RegSetValue(key, name, REG_DWORD, reinterpret_cast<const uint8_t*>(&value), 4);
  }
  static uint32_t GetDword(HKEY key, const std::string& name, uint32_t* value) {
    // size is in-out: 4 bytes of room going in; a null type pointer asks for the data only.
    uint32_t size = 4;
    return RegQueryValue(key, name, nullptr, reinterpret_cast<uint8_t*>(value), &size);
  }
  static std::vector<std::string> Subkeys(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    // Indexes count up from 0 until the first failure, which must be ERROR_NO_MORE_ITEMS; size is
    // reset each round because a successful call writes the name length back into it.
    for (uint32_t i = 0;; ++i) {
      uint32_t size = sizeof name;
      uint32_t code = RegEnumKey(key, i, name, &size);
      if (code != ERROR_SUCCESS) {
        EXPECT_EQ(code, ERROR_NO_MORE_ITEMS);
        return names;
      }
      // On success size holds the name length without its terminating zero, e.g. 4 for "Name", as
      // SizesAndMoreData checks.
      names.emplace_back(name, size);
    }
  }
  static std::vector<std::string> ValueNames(HKEY key) {
    std::vector<std::string> names;
    std::string name;
    // Unlike Subkeys, any failure silently ends the list, so an error shows only as a short list.
    for (uint32_t i = 0; RegEnumValue(key, i, &name, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i) {
      names.push_back(name);
    }
    return names;
  }

  trvtest::Sandbox sandbox_;
  std::string dir_, db_, hosts_;
  std::vector<HKEY> open_;
};

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepIt) {
  // Both spellings land on one row because keys.name is COLLATE NOCASE under UNIQUE (parent,
  // name); the first spelling, "MyApp", is the one kept and enumerated.
  HKEY app = Create("Software\\MyApp");
  bool created = true;
  HKEY again = nullptr;
  ASSERT_EQ(
      RegCreateKey(HKEY_CURRENT_USER, "SOFTWARE\\myapp", KEY_ALL_ACCESS, &again, &created),
      ERROR_SUCCESS);
  open_.push_back(again);
  EXPECT_FALSE(created);
  HKEY software = nullptr;
  ASSERT_EQ(Open("software", KEY_READ, &software), ERROR_SUCCESS);
  EXPECT_EQ(Subkeys(software), std::vector<std::string>{"MyApp"});

  ASSERT_EQ(SetDword(app, "NextType", 1), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(again, "NEXTTYPE", 2), ERROR_SUCCESS);  // the same value
  uint32_t value = 0;
  EXPECT_EQ(GetDword(app, "nexttype", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, 2u);
  // The value keeps the spelling it was created with, although its data now comes from the
  // "NEXTTYPE" write.
  EXPECT_EQ(ValueNames(app), std::vector<std::string>{"NextType"});
}

TEST_F(RegistryTest, SubkeysInCaseInsensitiveOrderValuesInCreationOrder) {
  HKEY key = Create("Order");
  for (const char* name : {"beta", "_under", "Alpha", "gamma", "Zeta", "ALPHA2", "delta"}) {
    // Upper-cased, "ALPHA" is a prefix of "ALPHA2", so CompareAsciiUpper falls through to the
    // length difference 5 - 6 = -1 and Alpha comes first; '_' is 0x5F and 'Z' is 0x5A, which puts
    // _under last.
    Create(std::string("Order\\") + name);
  }
  // "_" sorts after the letters because names are compared in upper case.
  EXPECT_EQ(Subkeys(key), (std::vector<std::string>{"Alpha", "ALPHA2", "beta", "delta", "gamma",
                                                    "Zeta", "_under"}));

  // Values enumerate by seq: z, a, M and "" get seq in that order, the "A" write replaces a in
  // place, and deleting M then writing m gives a new last seq, hence z, a, "", m.
  for (const char* name : {"z", "a", "M", ""}) ASSERT_EQ(SetDword(key, name, 0), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "A", 1), ERROR_SUCCESS);  // replacing keeps the place
  ASSERT_EQ(RegDeleteValue(key, "m"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "m", 2), ERROR_SUCCESS);  // a new value goes last
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"z", "a", "", "m"}));
}

TEST_F(RegistryTest, ValuesKeepTypeAndRawBytes) {
  struct Case {
    const char* name;
    uint32_t type;
    std::string_view bytes;
  };
  using namespace std::string_view_literals;
  // Each case is read back twice, by name and by position; the position matches because values
  // enumerate in creation order, the order of this array.
  constexpr Case kCases[] = {
      {"text", REG_SZ, "abc\0"sv},
      {"unterminated", REG_SZ, "abc"sv},
      {"number", REG_DWORD, "\x2a\0\0\0"sv},
      {"short number", REG_DWORD, "\x01"sv},  // readers do not check types
      {"bytes", REG_BINARY, "\0\xff\x80\0"sv},
      {"empty", REG_BINARY, ""sv},
      {"other type", 7, "a\0b\0\0"sv},
      {"largest type", 0xFFFFFFFF, "x"sv},
      {"cp1252 \xe4", REG_SZ, "\xe4\xf6\xfc\0"sv},
  };
  HKEY key = Create("Types");
  for (const Case& c : kCases) {
    // The store binds the bytes as a blob, and an empty one as a zero-length blob so the NOT NULL
    // data column accepts it.
    ASSERT_EQ(RegSetValue(key, c.name, c.type, reinterpret_cast<const uint8_t*>(c.bytes.data()),
                          c.bytes.size()),
              ERROR_SUCCESS);
  }
  uint32_t index = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // 16 bytes holds the largest case, 5 bytes; size is reset before the second read because the
    // first wrote the value's length into it.
    uint8_t data[16] = {};
    uint32_t type = 0, size = sizeof data;
    ASSERT_EQ(RegQueryValue(key, c.name, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(std::string_view(reinterpret_cast<char*>(data), size), c.bytes);

    std::string name;
    size = sizeof data;
    ASSERT_EQ(RegEnumValue(key, index++, &name, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(std::string_view(reinterpret_cast<char*>(data), size), c.bytes);
  }
}

TEST_F(RegistryTest, SizesAndMoreData) {
  HKEY key = Create("Sizes");
  const uint8_t bytes[5] = {1, 2, 3, 4, 5};
  ASSERT_EQ(RegSetValue(key, "five", REG_BINARY, bytes, 5), ERROR_SUCCESS);

  uint32_t size = 0, type = 0;
  // With a null data pointer the call only reports the size, 5, and the type.
  EXPECT_EQ(RegQueryValue(key, "five", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(type, REG_BINARY);

  uint8_t small[4] = {9, 9, 9, 9};
  size = 4;
  // A 4-byte buffer for 5 bytes fails with ERROR_MORE_DATA, writes the needed 5 into size and
  // leaves the buffer untouched.
  EXPECT_EQ(RegQueryValue(key, "five", nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(small[0], 9) << "nothing is copied when the value does not fit";

  uint8_t exact[5] = {};
  size = 5;
  EXPECT_EQ(RegQueryValue(key, "five", nullptr, exact, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(exact[4], 5);

  size = 4;
  // Enumeration reports the same way: value 0 is "five", which needs 5 bytes.
  EXPECT_EQ(RegEnumValue(key, 0, nullptr, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(RegQueryValue(key, "absent", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegEnumValue(key, 1, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  Create("Sizes\\Name");
  char name[8];
  size = 4;  // "Name" needs 5 with its zero
  // For key names the size counts the terminating zero when the buffer is too small (5) but not on
  // success (4); the 5 written back here is exactly enough for the retry.
  EXPECT_EQ(RegEnumKey(key, 0, name, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(RegEnumKey(key, 0, name, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_STREQ(name, "Name");
  size = sizeof name;
  EXPECT_EQ(RegEnumKey(key, 1, name, &size), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, CreateTellsWhetherItCreated) {
  struct Case {
    const char* path;
    bool created;
  };
  constexpr Case kCases[] = {
      {"A\\B\\C", true},   // parents made on the way
      {"a\\b\\c", false},  // the same key
      {"A\\B", false},     // a parent made by the first call
      {"A\\B\\D\\", true}, // a trailing separator is allowed
      {"", false},         // the hive itself
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    HKEY key = nullptr;
    // created starts as the opposite of the expected answer, so a call that never writes the flag
    // fails the check.
    bool created = !c.created;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, c.path, KEY_ALL_ACCESS, &key, &created),
              ERROR_SUCCESS);
    EXPECT_EQ(created, c.created);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  }
}

TEST_F(RegistryTest, BadPathsAndHandles) {
  struct Case {
    std::string path;
    uint32_t code;
  };
  // The embedded NUL case is built with an explicit length of 10, since constructing from the
  // plain literal would stop at the zero and leave just "Nul".
  const Case kCases[] = {
      {"\\Leading", ERROR_BAD_PATHNAME},
      {"Two\\\\Separators", ERROR_BAD_PATHNAME},
      {"\\", ERROR_BAD_PATHNAME},
      {std::string("Nul\0Inside", 10), ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, c.path, KEY_ALL_ACCESS, &key, nullptr), c.code);
    // A refused create must leave the out handle null.
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, c.path, KEY_READ, &key), c.code);
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Closed", KEY_ALL_ACCESS, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The handle is stale now: closing it again and writing through it both give
  // ERROR_INVALID_HANDLE, like a null handle.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SetDword(key, "x", 1), ERROR_INVALID_HANDLE);
  EXPECT_EQ(SetDword(nullptr, "x", 1), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Absent", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegSetValue(HKEY_CURRENT_USER, std::string("a\0b", 3), REG_SZ, nullptr, 0),
            ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, DeleteRules) {
  HKEY parent = Create("Del\\Parent");
  Create("Del\\Parent\\Child\\Grandchild");
  ASSERT_EQ(SetDword(parent, "v", 1), ERROR_SUCCESS);

  // RegDeleteKey refuses a key that has a subkey; the failed call leaves Child in place.
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Del\\Parent"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Subkeys(parent), std::vector<std::string>{"Child"});
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Del\\Absent"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED) << "a hive stays";
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Del\\Absent"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValue(parent, "absent"), ERROR_FILE_NOT_FOUND);

  // Emptying a key keeps the key.
  ASSERT_EQ(RegDeleteTree(parent, ""), ERROR_SUCCESS);
  EXPECT_TRUE(Subkeys(parent).empty());
  EXPECT_TRUE(ValueNames(parent).empty());
  ASSERT_EQ(SetDword(parent, "v", 1), ERROR_SUCCESS);

  // A handle whose key another handle deleted.
  HKEY leaf = Create("Del\\Parent\\Leaf");
  // The path differs from the created one only in case and still names the same key.
  ASSERT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "DEL\\parent\\leaf"), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(leaf, "v", 1), ERROR_KEY_DELETED);
  uint32_t value;
  EXPECT_EQ(GetDword(leaf, "v", &value), ERROR_KEY_DELETED);
  HKEY child = nullptr;
  EXPECT_EQ(RegCreateKey(leaf, "Child", KEY_ALL_ACCESS, &child, nullptr), ERROR_KEY_DELETED);
  // Even when a key of the same name comes back.
  Create("Del\\Parent\\Leaf");
  // Key ids come from AUTOINCREMENT and are never reused, so the recreated Leaf gets a new id and
  // the old handle still refers to the deleted one.
  EXPECT_EQ(SetDword(leaf, "v", 1), ERROR_KEY_DELETED);

  Create("Del\\Parent\\Sub\\Deep");
  ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Del\\Parent"), ERROR_SUCCESS);
  // Deleting the tree took Parent with Child, Leaf, Sub and Deep, so the handle from Create is
  // deleted too and Del is left with no subkeys.
  EXPECT_EQ(SetDword(parent, "v", 1), ERROR_KEY_DELETED);
  HKEY del = nullptr;
  ASSERT_EQ(Open("Del", KEY_READ, &del), ERROR_SUCCESS);
  EXPECT_TRUE(Subkeys(del).empty());
}

TEST_F(RegistryTest, PermissionFlagsDenyAccess) {
  Create("Perm\\ReadOnly");
  Create("Perm\\WriteOnly");
  Create("Perm\\Closed");
  // The two flags are readable then writable, as the cases below bear out: ReadOnly opens for
  // KEY_READ but not for KEY_SET_VALUE.
  ASSERT_EQ(RegSetKeyPermissions(HKEY_CURRENT_USER, "Perm\\ReadOnly", true, false), ERROR_SUCCESS);
  ASSERT_EQ(RegSetKeyPermissions(HKEY_CURRENT_USER, "Perm\\WriteOnly", false, true),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetKeyPermissions(HKEY_CURRENT_USER, "Perm\\Closed", false, false), ERROR_SUCCESS);

  struct Case {
    const char* path;
    uint32_t access;
    uint32_t code;
  };
  // Access 0 asks for no right, so even the key with both flags off opens.
  constexpr Case kCases[] = {
      {"Perm\\ReadOnly", KEY_READ, ERROR_SUCCESS},
      {"Perm\\ReadOnly", KEY_READ | KEY_WRITE, ERROR_ACCESS_DENIED},
      {"Perm\\ReadOnly", KEY_SET_VALUE, ERROR_ACCESS_DENIED},
      {"Perm\\WriteOnly", KEY_WRITE, ERROR_SUCCESS},
      {"Perm\\WriteOnly", KEY_QUERY_VALUE, ERROR_ACCESS_DENIED},
      {"Perm\\Closed", KEY_ENUMERATE_SUB_KEYS, ERROR_ACCESS_DENIED},
      {"Perm\\Closed", 0, ERROR_SUCCESS},
  };
  // Each case is tried by open and by create of the existing key; create must apply the same flags
  // although it makes nothing.
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.access));
    HKEY key = nullptr;
    EXPECT_EQ(Open(c.path, c.access, &key), c.code);
    bool created = true;
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, c.path, c.access, &key, &created), c.code);
    // Only the handle from create is closed here; one from a successful Open is already in open_
    // for TearDown.
    if (key != nullptr) RegCloseKey(key);
  }

  HKEY read_only = nullptr;
  ASSERT_EQ(Open("Perm\\ReadOnly", KEY_READ, &read_only), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(read_only, "v", 1), ERROR_ACCESS_DENIED) << "handle opened for reading";
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Perm\\ReadOnly\\Sub", KEY_READ, &sub, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "Perm\\ReadOnly"), ERROR_ACCESS_DENIED);
  // A tree with one locked key is not deleted at all.
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, "Perm"), ERROR_ACCESS_DENIED);
  HKEY perm = nullptr;
  ASSERT_EQ(Open("Perm", KEY_READ, &perm), ERROR_SUCCESS);
  // All three locked keys are still there after the refused tree delete; Later is created only
  // after this check.
  EXPECT_EQ(Subkeys(perm).size(), 3u);

  // Taking a right away applies to handles already open.
  HKEY open_key = Create("Perm\\Later");
  ASSERT_EQ(RegSetKeyPermissions(HKEY_CURRENT_USER, "Perm\\Later", true, false), ERROR_SUCCESS);
  // Later was opened with KEY_ALL_ACCESS by Create; the write still fails once its writable flag
  // is cleared.
  EXPECT_EQ(SetDword(open_key, "v", 1), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, TransactionIsAllOrNothing) {
  HKEY key = Create("Batch");
  // Returning an error from the body undoes everything it did, the value and the subkey alike, so
  // nothing shows afterwards.
  uint32_t code = RegRunTransaction(key, [&] {
    EXPECT_EQ(SetDword(key, "first", 1), ERROR_SUCCESS);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKey(key, "Sub", KEY_ALL_ACCESS, &sub, nullptr), ERROR_SUCCESS);
    RegCloseKey(sub);
    return ERROR_INVALID_DATA;
  });
  EXPECT_EQ(code, ERROR_INVALID_DATA);
  EXPECT_TRUE(ValueNames(key).empty());
  EXPECT_TRUE(Subkeys(key).empty());

  // Both handles belong to the local store, so the writes through key fall inside this
  // transaction.
  code = RegRunTransaction(HKEY_CURRENT_USER, [&] {
    EXPECT_EQ(SetDword(key, "first", 1), ERROR_SUCCESS);
    // A failing call inside leaves nothing of itself but keeps the rest.
    EXPECT_EQ(RegDeleteValue(key, "absent"), ERROR_FILE_NOT_FOUND);
    return SetDword(key, "second", 2);
  });
  EXPECT_EQ(code, ERROR_SUCCESS);
  // Both values exist in creation order; the failed delete did not undo "first".
  EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"first", "second"}));
}

TEST_F(RegistryTest, RemoteStores) {
  // A machine's store exists once someone has set it up.
  std::ofstream(hosts_ + "/schemamaster.db").close();
  HKEY remote = nullptr;
  // No SchemaMaster.db exists, so MachineStore retries with the lower-cased name and finds
  // schemamaster.db; the empty file opens without create and gets the schema because its
  // user_version reads 0.
  ASSERT_EQ(RegConnectRegistry("\\\\SchemaMaster", HKEY_LOCAL_MACHINE, &remote), ERROR_SUCCESS);
  HKEY params = Create("System\\Parameters", remote);
  ASSERT_EQ(SetDword(params, "Schema Update Allowed", 1), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(remote), ERROR_SUCCESS);

  HKEY local = nullptr;
  // The key exists only in the machine's store; the local HKEY_LOCAL_MACHINE does not see it.
  EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "System\\Parameters", KEY_READ, &local),
            ERROR_FILE_NOT_FOUND);
  // Reconnecting after the close finds the same file, now holding the value written above.
  ASSERT_EQ(RegConnectRegistry("schemamaster", HKEY_LOCAL_MACHINE, &remote), ERROR_SUCCESS);
  open_.push_back(remote);
  HKEY again = nullptr;
  ASSERT_EQ(Open("system\\parameters", KEY_READ, &again, remote), ERROR_SUCCESS);
  uint32_t value = 0;
  EXPECT_EQ(GetDword(again, "schema update allowed", &value), ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);

  struct Case {
    const char* machine;
    uint32_t code;
  };
  // Names are checked after two leading backslashes are dropped: two backslashes then ..\registry
  // become ..\registry, which holds a backslash, and two backslashes alone become an empty name;
  // both are refused before any path is built.
  constexpr Case kCases[] = {
      {"unknown", ERROR_BAD_NETPATH},
      {"\\\\unknown", ERROR_BAD_NETPATH},
      {"..", ERROR_INVALID_NAME},
      {"../registry", ERROR_INVALID_NAME},
      {"\\\\..\\registry", ERROR_INVALID_NAME},
      {"hosts/x", ERROR_INVALID_NAME},
      {"\\\\", ERROR_INVALID_NAME},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.machine);
    HKEY key = nullptr;
    EXPECT_EQ(RegConnectRegistry(c.machine, HKEY_LOCAL_MACHINE, &key), c.code);
    EXPECT_EQ(key, nullptr);
  }
  // Without the hosts variable MachineStore has no folder to look in, so even the existing machine
  // gives ERROR_BAD_NETPATH.
  unsetenv("TREVALO_REGISTRY_HOSTS");
  EXPECT_EQ(RegConnectRegistry("schemamaster", HKEY_LOCAL_MACHINE, &local), ERROR_BAD_NETPATH);
  // An empty machine name is expected to succeed and give a handle, closed at once.
  ASSERT_EQ(RegConnectRegistry("", HKEY_CURRENT_USER, &local), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(local), ERROR_SUCCESS);
}

TEST_F(RegistryTest, StoreLocationAndDamage) {
  // With TREVALO_REGISTRY unset and XDG_CONFIG_HOME absolute, LocalStorePath picks
  // $XDG_CONFIG_HOME/trevalo/registry.db and creates the folders on the way with mode 0700.
  unsetenv("TREVALO_REGISTRY");
  setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
  ASSERT_EQ(SetDword(HKEY_CURRENT_USER, "v", 1), ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/config/trevalo/registry.db"));

  std::string damaged = dir_ + "/damaged.db";
  // 8192 bytes of 'x' are not a SQLite database; SQLite reports SQLITE_NOTADB, which
  // ErrorFromSqlite maps to ERROR_REGISTRY_CORRUPT, and a store that fails to open is not cached.
  std::ofstream(damaged) << std::string(8192, 'x');
  setenv("TREVALO_REGISTRY", damaged.c_str(), 1);
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, "v", 1), ERROR_REGISTRY_CORRUPT);
  // A folder cannot be opened as a database: SQLITE_CANTOPEN maps to ERROR_CANTOPEN unless errno
  // is EACCES, EPERM or EROFS.
  setenv("TREVALO_REGISTRY", dir_.c_str(), 1);  // a folder, not a file
  EXPECT_EQ(SetDword(HKEY_CURRENT_USER, "v", 1), ERROR_CANTOPEN);
}

TEST_F(RegistryTest, ThreadsShareAStore) {
  constexpr int kThreads = 4, kWrites = 100;
  // Each thread writes 100 values to a key of its own; Store::Run holds the store's recursive
  // mutex for a whole transaction, so the threads take turns on the one connection.
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      HKEY key = nullptr;
      ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, "Threads\\T" + std::to_string(t), KEY_ALL_ACCESS,
                             &key, nullptr),
                ERROR_SUCCESS);
      for (int i = 0; i < kWrites; ++i) {
        ASSERT_EQ(SetDword(key, "v" + std::to_string(i), i), ERROR_SUCCESS);
      }
      RegCloseKey(key);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    HKEY key = nullptr;
    ASSERT_EQ(Open("Threads\\T" + std::to_string(t), KEY_READ, &key), ERROR_SUCCESS);
    // Each key must hold all 100 values; a lost or failed write shows as a short count.
    EXPECT_EQ(ValueNames(key).size(), static_cast<size_t>(kWrites));
  }
}

// Adds one to Counter\n in one transaction: a lost write shows as a short count.
uint32_t Increment(HKEY key) {
  // The read and the write must be one transaction: if another writer slipped in between, both
  // would store the same n + 1. A missing n counts as 0.
  return RegRunTransaction(key, [key] {
    uint32_t n = 0, size = 4;
    uint32_t code = RegQueryValue(key, "n", nullptr, reinterpret_cast<uint8_t*>(&n), &size);
    if (code != ERROR_SUCCESS && code != ERROR_FILE_NOT_FOUND) return code;
    ++n;
    return RegSetValue(key, "n", REG_DWORD, reinterpret_cast<const uint8_t*>(&n), 4);
  });
}

TEST_F(RegistryTest, TwoProcessesLoseNoWrite) {
  constexpr int kProcesses = 2, kRounds = 150;
  // When a child reaches the store cache, the new pid makes CachedStore park the parent's
  // connections unclosed and open its own; an inherited Store refuses every Run with
  // ERROR_INVALID_HANDLE.
  Create("Counter");  // the parent has the store open across fork()
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      HKEY key = nullptr;
      bool ok = RegOpenKey(HKEY_CURRENT_USER, "Counter", KEY_ALL_ACCESS, &key) == ERROR_SUCCESS;
      for (int i = 0; ok && i < kRounds; ++i) {
        ok = Increment(key) == ERROR_SUCCESS &&
             SetDword(key, "p" + std::to_string(p) + "_" + std::to_string(i), i) == ERROR_SUCCESS;
      }
      // _exit ends the child without static destructors or the test framework's exit handlers; the
      // exit status alone tells the parent whether every call succeeded.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  HKEY key = nullptr;
  ASSERT_EQ(Open("Counter", KEY_READ, &key), ERROR_SUCCESS);
  uint32_t n = 0;
  ASSERT_EQ(GetDword(key, "n", &n), ERROR_SUCCESS);
  // 2 × 150 = 300 increments; the value list holds the 300 per-round values plus n itself, 301.
  EXPECT_EQ(n, static_cast<uint32_t>(kProcesses * kRounds));
  EXPECT_EQ(ValueNames(key).size(), static_cast<size_t>(kProcesses * kRounds + 1));
}

TEST_F(RegistryTest, KilledWriterLeavesConsistentStore) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(ready[0]);
    // Each round adds a key with two values and counts it, all in one go.
    HKEY root = nullptr;
    if (RegCreateKey(HKEY_CURRENT_USER, "Killed", KEY_ALL_ACCESS, &root, nullptr) != 0) _exit(1);
    for (uint32_t i = 0;; ++i) {
      uint32_t code = RegRunTransaction(root, [&] {
        HKEY key = nullptr;
        std::string name = "K" + std::to_string(i);
        // The 4096-byte pad makes each round a bigger write, so the kill is more likely to land
        // inside one.
        std::string big(4096, 'x');
        uint32_t code = RegCreateKey(root, name, KEY_ALL_ACCESS, &key, nullptr);
        if (code == ERROR_SUCCESS) code = SetDword(key, "a", i);
        if (code == ERROR_SUCCESS) {
          code = RegSetValue(key, "pad", REG_BINARY, reinterpret_cast<const uint8_t*>(big.data()),
                             big.size());
        }
        if (code == ERROR_SUCCESS) code = SetDword(key, "b", i);
        RegCloseKey(key);
        if (code == ERROR_SUCCESS) code = SetDword(root, "count", i + 1);
        return code;
      });
      if (code != ERROR_SUCCESS) _exit(2);
      // The signal goes after round 20 commits, so at least 21 rounds are in; the loop never ends
      // by itself and any failure exits with a code, not a signal.
      if (i == 20 && write(ready[1], "r", 1) != 1) _exit(3);
    }
  }
  close(ready[1]);
  char byte;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  // A short wait lets the child get further into its loop before the kill.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended on its own: " << status;

  sqlite3* db = nullptr;
  // The file is checked through a plain SQLite connection, apart from the registry's cached store.
  ASSERT_EQ(sqlite3_open(db_.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* check = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(db);

  HKEY root = nullptr;
  ASSERT_EQ(Open("Killed", KEY_ALL_ACCESS, &root), ERROR_SUCCESS);
  uint32_t count = 0;
  ASSERT_EQ(GetDword(root, "count", &count), ERROR_SUCCESS);
  std::vector<std::string> keys = Subkeys(root);
  // count and each round's key are written in the same transaction, so after the kill both are
  // there or neither is.
  ASSERT_EQ(keys.size(), count) << "every counted round is whole, no other is there";
  for (const std::string& name : keys) {
    HKEY key = nullptr;
    ASSERT_EQ(Open(name, KEY_READ, &key, root), ERROR_SUCCESS);
    // Each surviving key has its three values in creation order.
    EXPECT_EQ(ValueNames(key), (std::vector<std::string>{"a", "pad", "b"})) << name;
  }
  EXPECT_EQ(SetDword(root, "after", 1), ERROR_SUCCESS) << "the store is usable again";
}

}  // namespace
