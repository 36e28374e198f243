// One configuration store: a SQLite database holding keys and values, used
// by the threads of a process through one connection.
#ifndef TREVALO_PLATFORM_REGISTRY_STORE_H_
#define TREVALO_PLATFORM_REGISTRY_STORE_H_

#include <sqlite3.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace platform::registry_internal {

// Maps a SQLite result code (and the system errno behind it, 0 if none) to
// the system error code a registry caller sees.
uint32_t ErrorFromSqlite(int rc, int system_errno);

// Fixed ids of the hive rows, created with the schema.
inline constexpr int64_t kClassesRootId = 1;
inline constexpr int64_t kCurrentUserId = 2;
inline constexpr int64_t kLocalMachineId = 3;

// A prepared statement borrowed from its store's cache; reset when it goes
// out of scope. A statement that failed to prepare reports that failure
// from Step().
class Statement final {
 public:
  // in_use: the cache's flag to clear when done; null for a statement of
  // our own, finalized when done.
  Statement(sqlite3* db, sqlite3_stmt* stmt, int prepare_rc, bool* in_use)
      : db_(db), stmt_(stmt), prepare_rc_(prepare_rc), in_use_(in_use) {}
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Bind(int index, int64_t value);
  void Bind(int index, std::string_view text);
  void BindBlob(int index, const uint8_t* data, uint32_t size);

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  // Step() for a statement that returns no rows: a system error code.
  uint32_t Exec();
  // The system error code for rc, a failed Step() result.
  uint32_t Error(int rc) const;

  int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) const;
  const uint8_t* Blob(int column) const;
  uint32_t Size(int column) const { return sqlite3_column_bytes(stmt_, column); }
  // Rows changed by the last Step() of a writing statement.
  int Changes() const { return sqlite3_changes(db_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  int prepare_rc_;
  bool* in_use_;
};

class Store final {
 public:
  // Opens the database at path. With create, a missing file is created;
  // without, it is ERROR_FILE_NOT_FOUND. The schema is added when absent.
  static Result<std::shared_ptr<Store>> Open(const std::string& path, bool create);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  enum class Mode { kRead = 0, kWrite = 1 };

  // Runs body as one transaction (a write transaction takes the store's
  // write lock first, waiting for other processes). Called while this thread
  // already runs a transaction on the store, body becomes a savepoint of it.
  // A body result other than ERROR_SUCCESS undoes what body did. Other
  // threads of the process wait until the transaction ends.
  uint32_t Run(Mode mode, const std::function<uint32_t()>& body);

  // REQUIRES: called inside body of Run() on this thread.
  Statement Prepare(const char* sql);

  const std::string& path() const { return path_; }

 private:
  Store(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}
  Status Setup();
  uint32_t Begin(Mode mode);
  int ExecSql(const char* sql);

  std::string path_;
  sqlite3* db_;
  pid_t owner_pid_ = 0;
  std::recursive_mutex mutex_;
  int depth_ = 0;  // nesting of Run() on the thread holding mutex_
  struct CachedStatement {
    sqlite3_stmt* stmt = nullptr;
    bool in_use = false;
  };
  // Keyed by the SQL literal's address: every statement text is a constant.
  std::map<const char*, CachedStatement> statements_;
};

// The local store: $TREVALO_REGISTRY, else
// ${XDG_CONFIG_HOME:-~/.config}/trevalo/registry.db, opened once per process.
Result<std::shared_ptr<Store>> LocalStore();

// The store of another machine, $TREVALO_REGISTRY_HOSTS/<machine>.db. A
// machine name may start with two backslashes. ERROR_BAD_NETPATH when there
// is no such store; ERROR_INVALID_NAME for a name that is not one file name.
Result<std::shared_ptr<Store>> MachineStore(const std::string& machine);

}  // namespace platform::registry_internal

#endif  // TREVALO_PLATFORM_REGISTRY_STORE_H_
