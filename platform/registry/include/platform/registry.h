// The configuration store: hives of keys and typed values, kept in one SQLite
// database per machine.
//
// The local store is $TREVALO_REGISTRY if set, else
// ${XDG_CONFIG_HOME:-~/.config}/trevalo/registry.db (created on first use).
// A remote machine's store is $TREVALO_REGISTRY_HOSTS/<machine>.db; a machine
// without a store fails like an unreachable one (ERROR_BAD_NETPATH).
//
// Key paths use "\" between names; an empty name in a path (a leading or
// doubled "\") is ERROR_BAD_PATHNAME, one trailing "\" is allowed. Key and
// value names are compared without regard to letter case and keep the case
// they were created with. Subkeys
// enumerate in case-insensitive name order (ASCII letters folded to upper
// case; other bytes compare as they are), values in creation order. Values
// keep their type and raw bytes; readers do not check types.
//
// Every call is one transaction: several processes may use one store at once
// without losing a write, and a killed process leaves a consistent store.
//
// A handle whose key was deleted (through any handle or process) gives
// ERROR_KEY_DELETED; a closed or null handle gives ERROR_INVALID_HANDLE. The
// functions may be called from several threads at once.
//
// All functions return a system error code (error_codes.h), ERROR_SUCCESS on
// success; they do not touch the thread's last error.
#ifndef TREVALO_PLATFORM_REGISTRY_H_
#define TREVALO_PLATFORM_REGISTRY_H_

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// An open key, or one of the predefined hive handles below. Keys opened by
// the functions here are released with RegCloseKey; hive handles need not be.
struct RegKey;
using HKEY = RegKey*;

HKEY HiveCurrentUser();
HKEY HiveLocalMachine();
HKEY HiveClassesRoot();
#define HKEY_CURRENT_USER (::platform::HiveCurrentUser())
#define HKEY_LOCAL_MACHINE (::platform::HiveLocalMachine())
#define HKEY_CLASSES_ROOT (::platform::HiveClassesRoot())

// clang-format off
inline constexpr uint32_t REG_NONE   = 0;
inline constexpr uint32_t REG_SZ     = 1;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD  = 4;

// Access rights asked for when a key is opened. A key whose permission flags
// (RegSetKeyPermissions) do not grant them fails with ERROR_ACCESS_DENIED.
inline constexpr uint32_t KEY_QUERY_VALUE        = 0x0001;
inline constexpr uint32_t KEY_SET_VALUE          = 0x0002;
inline constexpr uint32_t KEY_CREATE_SUB_KEY     = 0x0004;
inline constexpr uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr uint32_t KEY_READ               = 0x20019;
inline constexpr uint32_t KEY_WRITE              = 0x20006;
inline constexpr uint32_t KEY_ALL_ACCESS         = 0xF003F;
// clang-format on

// Opens parent\subkey, creating it and any missing parents when absent.
// *created tells whether the key itself was created (may be null).
uint32_t RegCreateKey(HKEY parent, const std::string& subkey, uint32_t access, HKEY* result,
                      bool* created);

// Opens an existing key: ERROR_FILE_NOT_FOUND when it does not exist.
// An empty subkey opens parent itself once more.
uint32_t RegOpenKey(HKEY parent, const std::string& subkey, uint32_t access, HKEY* result);

uint32_t RegCloseKey(HKEY key);

// Deletes parent\subkey, which must have no subkeys (ERROR_ACCESS_DENIED
// otherwise, as the original platform answers), with its values.
uint32_t RegDeleteKey(HKEY parent, const std::string& subkey);
// Deletes parent\subkey with all its subkeys and values; with an empty
// subkey, the subkeys and values of parent itself, keeping parent. Every key
// to be deleted must be writable, or nothing is deleted (ERROR_ACCESS_DENIED).
uint32_t RegDeleteTree(HKEY parent, const std::string& subkey);

// Reads a value. *type (may be null) gets its type. With data null only
// *size is set to the value's size. With data set and *size (the capacity)
// too small, nothing is copied, *size gets the size needed and the result
// is ERROR_MORE_DATA. On success *size is the number of bytes copied.
uint32_t RegQueryValue(HKEY key, const std::string& name, uint32_t* type, uint8_t* data,
                       uint32_t* size);

// Creates or replaces a value with the given type and raw bytes.
uint32_t RegSetValue(HKEY key, const std::string& name, uint32_t type, const uint8_t* data,
                     uint32_t size);

uint32_t RegDeleteValue(HKEY key, const std::string& name);

// The name of subkey number index in case-insensitive name order.
// *name_size is the capacity of name in characters, including the
// terminating zero; a name that does not fit gives ERROR_MORE_DATA and
// *name_size gets the capacity needed. On success *name_size is the length
// of the name without its zero. Past the last subkey: ERROR_NO_MORE_ITEMS.
uint32_t RegEnumKey(HKEY key, uint32_t index, char* name, uint32_t* name_size);

// The name, type and bytes of value number index in creation order, with the
// same size rules as RegEnumKey (name) and RegQueryValue (data).
uint32_t RegEnumValue(HKEY key, uint32_t index, std::string* name, uint32_t* type,
                      uint8_t* data, uint32_t* size);

// Opens the hive of another machine's store (see above). An empty machine
// name opens the local store.
uint32_t RegConnectRegistry(const std::string& machine, HKEY hive, HKEY* result);

// Sets who may read and write parent\subkey (taking effect at once, also
// for handles already open): an administrative call for
// setting up the store (and for tests of access denied). Reading covers
// querying values and enumerating; writing covers setting and deleting
// values and creating subkeys.
uint32_t RegSetKeyPermissions(HKEY parent, const std::string& subkey, bool readable,
                              bool writable);

// Runs body as one transaction on the store that key belongs to: the
// registry calls body makes on this thread through handles of that store
// either all take effect or, when body returns anything but ERROR_SUCCESS
// (or the process dies), none do. Other threads and processes see nothing
// of it until it ends; the store's other users wait meanwhile, so keep body
// short. Returns body's result, or the store's error when the transaction
// cannot be started or committed.
uint32_t RegRunTransaction(HKEY key, const std::function<uint32_t()>& body);

}  // namespace platform

#endif  // TREVALO_PLATFORM_REGISTRY_H_
