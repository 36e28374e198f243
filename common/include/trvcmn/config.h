// Configuration access: typed readers and writers over the configuration
// store, and the small process services every part of the search toolkit
// takes from trvcmn (host directory, language, help file, existence tests,
// the debug switch).
//
// Conventions of this family:
//  - Readers and writers return 1 on success and 0 on failure. A failing
//    store call leaves its code as the thread's last error
//    (platform::GetLastError); a key that does not exist makes a reader
//    return 0 without touching the last error.
//  - Key paths are below a hive, separated by "\"; the short overloads work
//    in HKEY_CURRENT_USER. Names are NUL-terminated texts; no pointer may be
//    null.
//  - Numbers are 32-bit store numbers (REG_DWORD). A number reader copies at
//    most 4 bytes of whatever is stored, whatever its type, and overwrites
//    only as many bytes of the output as the value holds.
//  - Outputs are assigned only on success, except where a function says
//    otherwise.
#ifndef TREVALO_TRVCMN_CONFIG_H_
#define TREVALO_TRVCMN_CONFIG_H_

#include <cstdint>
#include <string>

#include "platform/registry.h"
#include "trvcmn/export.h"

namespace trvcmn {

// The configuration root below HKEY_CURRENT_USER and its well-known keys.
inline constexpr char kConfigRoot[] = "SOFTWARE\\Korvane\\Trevalo Search\\Corvisk\\1.0";
inline constexpr char kAgentsKey[] = "SOFTWARE\\Korvane\\Trevalo Search\\Corvisk\\1.0\\Agents";
inline constexpr char kGatewaysKey[] = "SOFTWARE\\Korvane\\Trevalo Search\\Corvisk\\1.0\\Gateways";

}  // namespace trvcmn

// Number readers in the given hive.
TRVCMN_EXPORT int GetRegValue(platform::HKEY hive, const char* key, const char* value,
                              uint32_t* out);
TRVCMN_EXPORT int GetRegValue(platform::HKEY hive, const char* key, const char* value, int* out);
// Text reader in the given hive: the stored bytes up to the first NUL.
TRVCMN_EXPORT int GetRegValue(platform::HKEY hive, const char* key, const char* value,
                              std::string& out);

// The same in HKEY_CURRENT_USER.
TRVCMN_EXPORT int GetRegValue(const char* key, const char* value, std::string& out);
TRVCMN_EXPORT int GetRegValue(const char* key, const char* value, uint32_t* out);
TRVCMN_EXPORT int GetRegValue(const char* key, const char* value, int* out);

// Raw reader in HKEY_CURRENT_USER. When the value needs more than capacity
// bytes it returns 0 without a last error and *size holds the size needed;
// on success *size is the number of bytes stored in buffer.
TRVCMN_EXPORT int GetRegValue(const char* key, const char* value, unsigned char* buffer,
                              uint32_t capacity, uint32_t* size);

// Writers in HKEY_CURRENT_USER; the key and its missing parents are created.
// A text is stored as REG_SZ with its terminating NUL.
TRVCMN_EXPORT int SetRegValue(const char* key, const char* value, const std::string& text);
TRVCMN_EXPORT int SetRegValue(const char* key, const char* value, uint32_t number);
TRVCMN_EXPORT int SetRegValue(const char* key, const char* value, int number);
TRVCMN_EXPORT int SetRegValue(const char* key, const char* value, const unsigned char* data,
                              uint32_t size);

// 1 unless opening the key for reading fails with ERROR_FILE_NOT_FOUND: a
// key that exists but may not be read counts as existing. Key first, hive
// second.
TRVCMN_EXPORT int RegKeyExists(const char* key, platform::HKEY hive);

// The directory of the host program (the process's executable, not
// trvcmn), without a trailing "/": 1 on success. When the path cannot be
// had, 0 and *out untouched; when it holds no "/", 0 and *out the full path.
TRVCMN_EXPORT int GetAppPath(std::string* out);

// The installation's language code ("Language" of the configuration root),
// read once when trvcmn is loaded; "" when absent, never null. The text
// belongs to trvcmn and lives as long as it is loaded.
TRVCMN_EXPORT const char* GetLanguage();

// The help file: host directory + "/zeruzovoru" + language code (unless it
// is exactly "EN") + ".hlp", built once when trvcmn is loaded. Owned by
// trvcmn, like GetLanguage's text.
TRVCMN_EXPORT const char* GetHelpFilePath();

// 1 when path names a directory that could be made the current directory
// (it exists and may be searched), else 0. The current directory is never
// changed.
TRVCMN_EXPORT int DirectoryExists(const char* path);

// 1 when path names a file (not a directory) that can be opened for reading.
TRVCMN_EXPORT int FileExists(const char* path);

// The indexer program to start: "zeruzovoru" in the host program's
// directory when FileExists says it is there (an installation keeps its
// programs together), else the bare name, to be searched along PATH.
TRVCMN_EXPORT std::string IndexerProgram();

// The process-wide debug switch: 0 when trvcmn is loaded. While it is on,
// the agent table logs its failures as well as showing them.
TRVCMN_EXPORT void CommonSetDebug(int on);
TRVCMN_EXPORT int CommonGetDebug();

#endif  // TREVALO_TRVCMN_CONFIG_H_
