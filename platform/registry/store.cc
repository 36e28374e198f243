// The SQLite side of the configuration store: opening, schema, transactions,
// error mapping and the per-process cache of open stores.
//
// Schema (format 1, PRAGMA user_version):
//   keys(id, parent, name, readable, writable)  one row per key; the hives are
//       rows 1..3 with no parent; ids are never reused, so a handle to a
//       deleted key can tell that it was deleted.
//   "values"(key, name, type, data, seq)        seq orders a key's values by
//       creation; replacing a value keeps its place.
// Names compare with SQLite's NOCASE (ASCII letters only).
#include "store.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/error_codes.h"
#include "platform/last_error.h"

namespace platform::registry_internal {
namespace {

constexpr int kBusyTimeoutMs = 10000;
// Attempts at taking the write lock, each waiting kBusyTimeoutMs.
constexpr int kBeginAttempts = 3;
constexpr int kSchemaVersion = 1;
// Stores kept open without a handle before unused ones are closed.
constexpr size_t kCachedStores = 8;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER,
  name TEXT NOT NULL COLLATE NOCASE,
  readable INTEGER NOT NULL DEFAULT 1,
  writable INTEGER NOT NULL DEFAULT 1,
  UNIQUE (parent, name));
CREATE TABLE IF NOT EXISTS "values" (
  key INTEGER NOT NULL,
  name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  seq INTEGER NOT NULL,
  UNIQUE (key, name));
INSERT OR IGNORE INTO keys (id, parent, name) VALUES
  (1, NULL, 'HKEY_CLASSES_ROOT'), (2, NULL, 'HKEY_CURRENT_USER'), (3, NULL, 'HKEY_LOCAL_MACHINE');
PRAGMA user_version = 1;
)sql";

// Subkeys enumerate in the order of their names with ASCII letters folded to
// upper case, the order the original platform keeps.
int CompareAsciiUpper(void*, int size_a, const void* a, int size_b, const void* b) {
  auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
  const auto* pa = static_cast<const unsigned char*>(a);
  const auto* pb = static_cast<const unsigned char*>(b);
  for (int i = 0; i < size_a && i < size_b; ++i) {
    int d = upper(pa[i]) - upper(pb[i]);
    if (d != 0) return d;
  }
  return size_a - size_b;
}

struct FileId {
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId&) const = default;
};

bool IdentifyFile(const std::string& path, FileId* id) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  *id = {st.st_dev, st.st_ino};
  return true;
}

// Open stores by path. A store stays open for the life of the process, so
// that the hive handles do not reopen the database on every call. The cache
// is never destroyed: other libraries' static destructors may still use it.
struct Cache {
  struct Entry {
    std::shared_ptr<Store> store;
    FileId file;
  };
  std::mutex mutex;
  pid_t pid = 0;
  std::map<std::string, Entry> stores;
  // Connections inherited over fork(): a child must neither use nor close
  // them, so they are parked here for good.
  std::vector<std::map<std::string, Entry>> inherited;
};

Cache& TheCache() {
  static Cache* cache = new Cache;
  return *cache;
}

Result<std::shared_ptr<Store>> CachedStore(const std::string& path, bool create) {
  Cache& cache = TheCache();
  std::lock_guard lock(cache.mutex);
  if (cache.pid != getpid()) {
    if (!cache.stores.empty()) cache.inherited.push_back(std::move(cache.stores));
    cache.stores.clear();
    cache.pid = getpid();
  }
  FileId file;
  bool exists = IdentifyFile(path, &file);
  auto it = cache.stores.find(path);
  // A database file removed or replaced behind our back is a new store.
  if (it != cache.stores.end() && exists && it->second.file == file) return it->second.store;
  if (it != cache.stores.end()) cache.stores.erase(it);
  // A process that goes through many stores (a test suite, a tool walking
  // machines) closes those no handle uses any more, to keep its descriptors.
  if (cache.stores.size() >= kCachedStores) {
    std::erase_if(cache.stores,
                  [](const auto& entry) { return entry.second.store.use_count() == 1; });
  }
  Result<std::shared_ptr<Store>> opened = Store::Open(path, create);
  if (!opened.ok()) return opened;
  if (IdentifyFile(path, &file)) cache.stores[path] = {opened.value(), file};
  return opened;
}

Status MakeDirectories(const std::string& dir) {
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    std::string part = dir.substr(0, pos);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return ErrnoStatus(errno, "cannot create " + part);
    }
  }
  return Status();
}

Result<std::string> LocalStorePath() {
  if (const char* path = std::getenv("TREVALO_REGISTRY"); path != nullptr && *path != '\0') {
    return std::string(path);
  }
  std::string base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    base = xdg;
  } else {
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
      home = env;
    } else {
      struct passwd pw, *found = nullptr;
      char buffer[4096];
      if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) != 0 || found == nullptr) {
        return Status::Error(ERROR_PATH_NOT_FOUND, "no home directory for the configuration store");
      }
      home = found->pw_dir;
    }
    base = home + "/.config";
  }
  std::string dir = base + "/trevalo";
  if (Status made = MakeDirectories(dir); !made.ok()) return made;
  return dir + "/registry.db";
}

}  // namespace

uint32_t ErrorFromSqlite(int rc, int system_errno) {
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE: return ERROR_SUCCESS;
    case SQLITE_BUSY:                                   // still locked by another process
    case SQLITE_LOCKED: return ERROR_LOCK_VIOLATION;    // after the busy timeout
    case SQLITE_NOMEM: return ERROR_OUTOFMEMORY;
    case SQLITE_READONLY:                               // file or directory not writable
    case SQLITE_PERM:
    case SQLITE_AUTH: return ERROR_ACCESS_DENIED;
    case SQLITE_CORRUPT:                                // damaged, or not a store at all
    case SQLITE_NOTADB:
    case SQLITE_FORMAT: return ERROR_REGISTRY_CORRUPT;
    case SQLITE_FULL: return ERROR_DISK_FULL;
    case SQLITE_TOOBIG: return ERROR_INVALID_PARAMETER;  // a value past SQLite's size limit
    case SQLITE_CANTOPEN:
      if (system_errno == EACCES || system_errno == EPERM || system_errno == EROFS) {
        return ERROR_ACCESS_DENIED;
      }
      return ERROR_CANTOPEN;
    case SQLITE_IOERR:
      if (rc == SQLITE_IOERR_NOMEM) return ERROR_OUTOFMEMORY;
      if (system_errno == ENOSPC || system_errno == EDQUOT) return ERROR_DISK_FULL;
      if (rc == SQLITE_IOERR_READ || rc == SQLITE_IOERR_SHORT_READ) return ERROR_CANTREAD;
      return ERROR_CANTWRITE;
    default: return ERROR_GEN_FAILURE;
  }
}

// --- Statement --------------------------------------------------------------

Statement::~Statement() {
  if (stmt_ == nullptr) return;
  if (in_use_ == nullptr) {
    sqlite3_finalize(stmt_);
  } else {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *in_use_ = false;
  }
}

void Statement::Bind(int index, int64_t value) {
  if (stmt_ != nullptr) sqlite3_bind_int64(stmt_, index, value);
}

void Statement::Bind(int index, std::string_view text) {
  if (stmt_ != nullptr) sqlite3_bind_text(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT);
}

void Statement::BindBlob(int index, const uint8_t* data, uint32_t size) {
  if (stmt_ == nullptr) return;
  // A null pointer would bind NULL, not an empty value.
  if (size == 0) {
    sqlite3_bind_zeroblob(stmt_, index, 0);
  } else {
    sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT);
  }
}

int Statement::Step() { return stmt_ == nullptr ? prepare_rc_ : sqlite3_step(stmt_); }

uint32_t Statement::Exec() {
  int rc = Step();
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? ERROR_SUCCESS : Error(rc);
}

uint32_t Statement::Error(int rc) const { return ErrorFromSqlite(rc, sqlite3_system_errno(db_)); }

std::string Statement::Text(int column) const {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return text == nullptr ? std::string() : std::string(text, sqlite3_column_bytes(stmt_, column));
}

const uint8_t* Statement::Blob(int column) const {
  return static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
}

// --- Store ------------------------------------------------------------------

Result<std::shared_ptr<Store>> Store::Open(const std::string& path, bool create) {
  if (!create && access(path.c_str(), F_OK) != 0) {
    return ErrnoStatus(errno, "no store at " + path);
  }
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    uint32_t code = ErrorFromSqlite(rc, db == nullptr ? 0 : sqlite3_system_errno(db));
    std::string why = db == nullptr ? "out of memory" : sqlite3_errmsg(db);
    sqlite3_close(db);
    return Status::Error(code, "cannot open " + path + ": " + why);
  }
  std::shared_ptr<Store> store(new Store(path, db));
  store->owner_pid_ = getpid();
  if (Status set_up = store->Setup(); !set_up.ok()) return set_up;
  return store;
}

Store::~Store() {
  for (auto& [sql, entry] : statements_) sqlite3_finalize(entry.stmt);
  // A connection inherited over fork() belongs to the parent.
  if (owner_pid_ == getpid()) sqlite3_close(db_);
}

Status Store::Setup() {
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  sqlite3_create_collation_v2(db_, "ASCII_UPPER", SQLITE_UTF8, nullptr, CompareAsciiUpper, nullptr);
  auto fail = [this](int rc, const char* what) {
    return Status::Error(ErrorFromSqlite(rc, sqlite3_system_errno(db_)),
                         std::string(what) + " " + path_ + ": " + sqlite3_errmsg(db_));
  };
  // Switching to WAL needs a moment alone with the file; other openers may
  // hold it briefly.
  int rc = SQLITE_OK;
  for (int attempt = 0; attempt < kBeginAttempts; ++attempt) {
    rc = ExecSql("PRAGMA journal_mode = WAL");
    if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) break;
  }
  if (rc != SQLITE_OK) return fail(rc, "cannot use");
  // A killed process cannot lose a committed write with NORMAL in WAL mode;
  // only a power cut may take the last commits, never consistency.
  if (rc = ExecSql("PRAGMA synchronous = NORMAL"); rc != SQLITE_OK) return fail(rc, "cannot use");

  uint32_t code = Run(Mode::kWrite, [this] {
    Statement version = Prepare("PRAGMA user_version");
    int rc = version.Step();
    if (rc != SQLITE_ROW) return version.Error(rc);
    int64_t found = version.Int(0);
    if (found == kSchemaVersion) return ERROR_SUCCESS;
    if (found != 0) return ERROR_REGISTRY_CORRUPT;  // a format this build does not know
    rc = ExecSql(kSchema);
    return ErrorFromSqlite(rc, sqlite3_system_errno(db_));
  });
  if (code != ERROR_SUCCESS) {
    return Status::Error(code, "cannot set up the store " + path_ + ": " + sqlite3_errmsg(db_));
  }
  return Status();
}

int Store::ExecSql(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

uint32_t Store::Begin(Mode mode) {
  const char* sql = mode == Mode::kWrite ? "BEGIN IMMEDIATE" : "BEGIN";
  int rc = SQLITE_OK;
  for (int attempt = 0; attempt < kBeginAttempts; ++attempt) {
    rc = ExecSql(sql);
    if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * (attempt + 1)));
  }
  return ErrorFromSqlite(rc, sqlite3_system_errno(db_));
}

uint32_t Store::Run(Mode mode, const std::function<uint32_t()>& body) {
  std::lock_guard lock(mutex_);
  // SQLite connections must not be used across fork().
  if (owner_pid_ != getpid()) return ERROR_INVALID_HANDLE;
  bool nested = depth_ > 0;
  if (nested) {
    if (int rc = ExecSql("SAVEPOINT call"); rc != SQLITE_OK) {
      return ErrorFromSqlite(rc, sqlite3_system_errno(db_));
    }
  } else if (uint32_t code = Begin(mode); code != ERROR_SUCCESS) {
    return code;
  }
  auto undo = [&] {
    --depth_;
    if (nested) {
      ExecSql("ROLLBACK TO call");
      ExecSql("RELEASE call");
    } else {
      ExecSql("ROLLBACK");
    }
  };
  ++depth_;
  uint32_t code;
  try {
    code = body();
  } catch (const std::bad_alloc&) {
    code = ERROR_OUTOFMEMORY;
  } catch (...) {
    undo();
    throw;
  }
  if (code != ERROR_SUCCESS) {
    undo();
    return code;
  }
  --depth_;
  int rc = ExecSql(nested ? "RELEASE call" : "COMMIT");
  if (rc != SQLITE_OK) {
    code = ErrorFromSqlite(rc, sqlite3_system_errno(db_));
    ExecSql(nested ? "ROLLBACK TO call" : "ROLLBACK");
    if (nested) ExecSql("RELEASE call");
  }
  return code;
}

Statement Store::Prepare(const char* sql) {
  auto it = statements_.find(sql);
  if (it != statements_.end() && !it->second.in_use) {
    it->second.in_use = true;
    return Statement(db_, it->second.stmt, SQLITE_OK, &it->second.in_use);
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) return Statement(db_, nullptr, rc, nullptr);
  // The same statement already in use further up the stack gets a private copy.
  if (it != statements_.end()) return Statement(db_, stmt, SQLITE_OK, nullptr);
  auto& entry = statements_[sql];
  entry = {stmt, true};
  return Statement(db_, stmt, SQLITE_OK, &entry.in_use);
}

Result<std::shared_ptr<Store>> LocalStore() {
  Result<std::string> path = LocalStorePath();
  if (!path.ok()) return path.status();
  return CachedStore(path.value(), true);
}

Result<std::shared_ptr<Store>> MachineStore(const std::string& machine) {
  std::string name = machine.starts_with("\\\\") ? machine.substr(2) : machine;
  // The name becomes part of a path: it must stay one file name in the folder.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    return Status::Error(ERROR_INVALID_NAME, "not a machine name: " + machine);
  }
  const char* hosts = std::getenv("TREVALO_REGISTRY_HOSTS");
  if (hosts == nullptr || *hosts == '\0') {
    return Status::Error(ERROR_BAD_NETPATH, "no store for machine " + name);
  }
  std::string path = std::string(hosts) + "/" + name + ".db";
  if (access(path.c_str(), F_OK) != 0) {
    // Host names are case-insensitive; stores are kept under lower-case names.
    std::string lower = name;
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
    path = std::string(hosts) + "/" + lower + ".db";
    if (access(path.c_str(), F_OK) != 0) {
      return Status::Error(ERROR_BAD_NETPATH, "no store for machine " + name);
    }
  }
  return CachedStore(path, false);
}

}  // namespace platform::registry_internal
