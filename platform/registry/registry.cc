// The registry calls over the store: handles, key paths, rights, values.
#include "platform/registry.h"

#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "platform/error_codes.h"
#include "store.h"

namespace platform {

using registry_internal::Statement;
using registry_internal::Store;

// A handle as the functions hand it out: the store it was opened on, the id of its key's row, and
// the rights asked for when it was opened.
struct RegKey {
  // Null for the predefined hive handles: they mean the local store as
  // $TREVALO_REGISTRY names it at the time of each call.
  std::shared_ptr<Store> store;
  // Row id of the key in the keys table; for the hives, the fixed hive id.
  int64_t id;
  // Rights asked for at open time; Need compares them with each call's right, while the key's
  // current flags are re-read from the store on every call.
  uint32_t access;
};

namespace {

// KEY_READ (0x20019) is 0x20000 | 0x10 | 0x08 | 0x01, so this bit is counted with the read rights:
// asking KEY_READ on an unreadable key is refused even though nothing here uses the bit itself.
constexpr uint32_t kKeyNotify = 0x0010;
constexpr uint32_t kReadRights = KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | kKeyNotify;
constexpr uint32_t kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

// The array is indexed by id minus one, so its entries must stay listed in the order of their id
// values, starting at 1.
HKEY Predefined(int64_t id) {
  // Never destroyed: callers may use the hives from static destructors.
  static RegKey* hives = new RegKey[3]{{nullptr, registry_internal::kClassesRootId, KEY_ALL_ACCESS},
                                       {nullptr, registry_internal::kCurrentUserId, KEY_ALL_ACCESS},
                                       {nullptr, registry_internal::kLocalMachineId, KEY_ALL_ACCESS}};
  return &hives[id - 1];
}

// Compares addresses only, so a hive handle is recognised without taking the live-handle lock.
bool IsPredefined(HKEY key) {
  return key == HiveClassesRoot() || key == HiveCurrentUser() || key == HiveLocalMachine();
}

// Handles handed out and not yet closed, so that a closed or made-up handle
// is an error rather than a crash.
struct LiveHandles {
  std::mutex mutex;
  std::unordered_set<HKEY> handles;
};

// Never destroyed, like the hives, so handles can still be checked and closed from static
// destructors.
LiveHandles& Live() {
  static LiveHandles* live = new LiveHandles;
  return *live;
}

// The handle is registered before it is returned, so Resolve and RegCloseKey accept it at once.
HKEY NewHandle(std::shared_ptr<Store> store, int64_t id, uint32_t access) {
  HKEY key = new RegKey{std::move(store), id, access};
  LiveHandles& live = Live();
  std::lock_guard lock(live.mutex);
  live.handles.insert(key);
  return key;
}

// What a call works on: the store, the key and the rights of the handle.
struct Target {
  std::shared_ptr<Store> store;
  int64_t id = 0;
  uint32_t access = 0;
};

// Hive handles carry no store: each call resolves the local store afresh, so a changed
// $TREVALO_REGISTRY takes effect on the next call. Other handles are looked up under the lock and
// their fields copied while it is held; a concurrent RegCloseKey erases under the same lock before
// deleting, so the copy never reads a freed handle.
uint32_t Resolve(HKEY key, Target* target) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  if (IsPredefined(key)) {
    Result<std::shared_ptr<Store>> store = registry_internal::LocalStore();
    if (!store.ok()) return store.status().code();
    *target = {store.value(), key->id, key->access};
    return ERROR_SUCCESS;
  }
  LiveHandles& live = Live();
  std::lock_guard lock(live.mutex);
  if (!live.handles.contains(key)) return ERROR_INVALID_HANDLE;
  *target = {key->store, key->id, key->access};
  return ERROR_SUCCESS;
}

// Splits "a\b\c" into its names. An empty path is the key itself; one
// trailing "\" is allowed, other empty names are not.
uint32_t SplitPath(const std::string& path, std::vector<std::string>* names) {
  // An embedded zero byte would cut the name short in a C string, so it is refused outright.
  if (path.find('\0') != std::string::npos) return ERROR_INVALID_PARAMETER;
  std::string_view rest = path;
  // Examples: "a\b\" gives a, b; "" gives no names; "\" leaves nothing after the trailing
  // separator and is ERROR_BAD_PATHNAME; "a\\b" and "\a" hit an empty name in the loop.
  if (rest.ends_with('\\')) rest.remove_suffix(1);
  if (rest.empty()) return path.empty() ? ERROR_SUCCESS : ERROR_BAD_PATHNAME;
  while (true) {
    size_t end = rest.find('\\');
    std::string_view name = rest.substr(0, end);
    if (name.empty()) return ERROR_BAD_PATHNAME;
    names->emplace_back(name);
    if (end == std::string_view::npos) return ERROR_SUCCESS;
    rest.remove_prefix(end + 1);
  }
}

// One key's row as the calls need it; hive is set only by LoadKey, from a null parent column,
// while rows found through FindChild always have it false.
struct KeyRow {
  int64_t id = 0;
  bool readable = true;
  bool writable = true;
  bool hive = false;
};

// Whether the key's permission flags allow the rights asked for.
// The open key behind parent and the names of subkey's path below it.
uint32_t ResolvePath(HKEY parent, const std::string& subkey, Target* target,
                     std::vector<std::string>* names) {
  // Only the handle and the path's syntax are checked here; whether the key exists is settled
  // later inside the store transaction.
  if (uint32_t code = Resolve(parent, target); code != ERROR_SUCCESS) return code;
  return SplitPath(subkey, names);
}

// Only the categories asked for are checked: KEY_ALL_ACCESS (0xF003F) has both read and write
// bits, so it fails on a key that is either unreadable or unwritable.
bool Grants(const KeyRow& row, uint32_t access) {
  if ((access & kReadRights) != 0 && !row.readable) return false;
  if ((access & kWriteRights) != 0 && !row.writable) return false;
  return true;
}

// A call needing right on the key: the handle must have been opened with it
// and the key's flags must still allow it.
uint32_t Need(const Target& target, const KeyRow& row, uint32_t right) {
  return (target.access & right) != 0 && Grants(row, right) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

void ReadRow(const Statement& st, KeyRow* row) {
  *row = {st.Int(0), st.Int(1) != 0, st.Int(2) != 0, st.Int(3) == 0};
}

// The key a handle refers to; ERROR_KEY_DELETED once it is gone.
uint32_t LoadKey(Store& store, int64_t id, KeyRow* row) {
  Statement st = store.Prepare(
      "SELECT id, readable, writable, parent IS NOT NULL FROM keys WHERE id = ?");
  st.Bind(1, id);
  int rc = st.Step();
  if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
  if (rc != SQLITE_ROW) return st.Error(rc);
  ReadRow(st, row);
  return ERROR_SUCCESS;
}

uint32_t FindChild(Store& store, int64_t parent, const std::string& name, KeyRow* row) {
  Statement st = store.Prepare(
      "SELECT id, readable, writable, 1 FROM keys WHERE parent = ? AND name = ?");
  st.Bind(1, parent);
  st.Bind(2, name);
  int rc = st.Step();
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return st.Error(rc);
  ReadRow(st, row);
  return ERROR_SUCCESS;
}

// The key at names below the handle's key.
uint32_t Walk(Store& store, int64_t from, const std::vector<std::string>& names, KeyRow* row) {
  if (uint32_t code = LoadKey(store, from, row); code != ERROR_SUCCESS) return code;
  for (const std::string& name : names) {
    if (uint32_t code = FindChild(store, row->id, name, row); code != ERROR_SUCCESS) return code;
  }
  return ERROR_SUCCESS;
}

uint32_t InsertKey(Store& store, int64_t parent, const std::string& name, KeyRow* row) {
  Statement st = store.Prepare("INSERT INTO keys (parent, name) VALUES (?, ?)");
  st.Bind(1, parent);
  st.Bind(2, name);
  if (uint32_t code = st.Exec(); code != ERROR_SUCCESS) return code;
  Statement id = store.Prepare("SELECT last_insert_rowid()");
  int rc = id.Step();
  if (rc != SQLITE_ROW) return id.Error(rc);
  *row = {id.Int(0), true, true, false};
  return ERROR_SUCCESS;
}

// Copies a value's bytes under the size rules of RegQueryValue.
uint32_t CopyData(const uint8_t* bytes, uint32_t length, uint8_t* data, uint32_t* size) {
  if (data == nullptr) {
    if (size != nullptr) *size = length;
    return ERROR_SUCCESS;
  }
  if (*size < length) {
    *size = length;
    return ERROR_MORE_DATA;
  }
  if (length > 0) std::memcpy(data, bytes, length);
  *size = length;
  return ERROR_SUCCESS;
}

// No exception leaves the registry calls; the only one they can meet is
// running out of memory.
template <typename F>
uint32_t NoThrow(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return ERROR_OUTOFMEMORY;
  }
}

// Runs body(store, row) in one transaction on the key behind an open handle,
// once the key is found still there and the handle holds the right.
template <typename F>
uint32_t OnKey(HKEY key, Store::Mode mode, uint32_t right, F&& body) {
  return NoThrow([&] {
    Target target;
    if (uint32_t code = Resolve(key, &target); code != ERROR_SUCCESS) return code;
    Store& store = *target.store;
    return store.Run(mode, [&] {
      KeyRow row;
      if (uint32_t code = LoadKey(store, target.id, &row); code != ERROR_SUCCESS) return code;
      if (uint32_t code = Need(target, row, right); code != ERROR_SUCCESS) return code;
      return body(store, row);
    });
  });
}

// Runs body(store, row, same) in one writing transaction on parent\subkey,
// found by walking down from parent; same tells that subkey was empty, so the
// key is parent's own.
template <typename F>
uint32_t OnSubkey(HKEY parent, const std::string& subkey, F&& body) {
  return NoThrow([&] {
    Target target;
    std::vector<std::string> names;
    if (uint32_t code = ResolvePath(parent, subkey, &target, &names); code != ERROR_SUCCESS)
      return code;
    Store& store = *target.store;
    return store.Run(Store::Mode::kWrite, [&] {
      KeyRow row;
      if (uint32_t code = Walk(store, target.id, names, &row); code != ERROR_SUCCESS) return code;
      return body(store, row, names.empty());
    });
  });
}

// Recursive query yielding ?1 and every key below it at any depth; the statements below append
// their own SELECT or DELETE to it.
constexpr const char* kSubtree =
    "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
    "SELECT keys.id FROM keys JOIN tree ON keys.parent = tree.id) ";

// Deletes the key id with everything below it, or with keep_key only what is
// below it and its values. Every key concerned must be writable.
uint32_t DeleteSubtree(Store& store, int64_t id, bool keep_key) {
  // Function-local statics are built once, on first use, in a thread-safe way.
  static const std::string locked =
      std::string(kSubtree) + "SELECT count(*) FROM keys WHERE id IN tree AND writable = 0";
  static const std::string values =
      std::string(kSubtree) + "DELETE FROM \"values\" WHERE key IN tree";
  static const std::string keys =
      std::string(kSubtree) + "DELETE FROM keys WHERE id IN tree AND NOT (?2 AND id = ?1)";
  Statement check = store.Prepare(locked.c_str());
  check.Bind(1, id);
  int rc = check.Step();
  if (rc != SQLITE_ROW) return check.Error(rc);
  if (check.Int(0) != 0) return ERROR_ACCESS_DENIED;
  Statement drop_values = store.Prepare(values.c_str());
  drop_values.Bind(1, id);
  if (uint32_t code = drop_values.Exec(); code != ERROR_SUCCESS) return code;
  Statement drop_keys = store.Prepare(keys.c_str());
  drop_keys.Bind(1, id);
  drop_keys.Bind(2, keep_key ? 1 : 0);
  return drop_keys.Exec();
}

}  // namespace

HKEY HiveClassesRoot() { return Predefined(registry_internal::kClassesRootId); }
HKEY HiveCurrentUser() { return Predefined(registry_internal::kCurrentUserId); }
HKEY HiveLocalMachine() { return Predefined(registry_internal::kLocalMachineId); }

uint32_t RegCreateKey(HKEY parent, const std::string& subkey, uint32_t access, HKEY* result,
                      bool* created) {
  // The outputs are reset first, so any failure leaves *result null and *created false.
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  if (created != nullptr) *created = false;
  return NoThrow([&] {
    Target target;
    std::vector<std::string> names;
    if (uint32_t code = ResolvePath(parent, subkey, &target, &names); code != ERROR_SUCCESS)
      return code;
    Store& store = *target.store;
    KeyRow row;
    bool made = false;
    uint32_t code = store.Run(Store::Mode::kWrite, [&] {
      made = false;
      if (uint32_t code = LoadKey(store, target.id, &row); code != ERROR_SUCCESS) return code;
      // Once one level has been inserted, every level after it is new too, so made ends up telling
      // whether the final key was created.
      for (size_t i = 0; i < names.size(); ++i) {
        KeyRow child;
        uint32_t code = FindChild(store, row.id, names[i], &child);
        if (code == ERROR_FILE_NOT_FOUND) {
          // Creating below the handle's own key takes the handle's right too.
          bool allowed = row.writable && (i > 0 || (target.access & KEY_CREATE_SUB_KEY) != 0);
          if (!allowed) return ERROR_ACCESS_DENIED;
          code = InsertKey(store, row.id, names[i], &child);
          made = true;
        }
        if (code != ERROR_SUCCESS) return code;
        row = child;
      }
      // Checked against the final key's flags only; the rights asked for here are not compared
      // with the parent handle's own rights.
      return Grants(row, access) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    });
    if (code != ERROR_SUCCESS) return code;
    *result = NewHandle(target.store, row.id, access);
    if (created != nullptr) *created = made;
    return ERROR_SUCCESS;
  });
}

uint32_t RegOpenKey(HKEY parent, const std::string& subkey, uint32_t access, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  return NoThrow([&] {
    Target target;
    std::vector<std::string> names;
    if (uint32_t code = ResolvePath(parent, subkey, &target, &names); code != ERROR_SUCCESS)
      return code;
    Store& store = *target.store;
    KeyRow row;
    uint32_t code = store.Run(Store::Mode::kRead, [&] {
      // With an empty subkey Walk only loads parent's own key, giving a second handle to it; a
      // deleted parent gives ERROR_KEY_DELETED.
      if (uint32_t code = Walk(store, target.id, names, &row); code != ERROR_SUCCESS) return code;
      return Grants(row, access) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
    });
    if (code != ERROR_SUCCESS) return code;
    *result = NewHandle(target.store, row.id, access);
    return ERROR_SUCCESS;
  });
}

uint32_t RegCloseKey(HKEY key) {
  if (key == nullptr) return ERROR_INVALID_HANDLE;
  // Hive handles are static and never registered, so closing one is a no-op.
  if (IsPredefined(key)) return ERROR_SUCCESS;
  {
    LiveHandles& live = Live();
    std::lock_guard lock(live.mutex);
    // A second close of the same handle finds nothing to erase and is refused here.
    if (live.handles.erase(key) == 0) return ERROR_INVALID_HANDLE;
  }
  // Deleted outside the lock: the handle is no longer in the set, so no other call can reach it.
  delete key;
  return ERROR_SUCCESS;
}

uint32_t RegDeleteKey(HKEY parent, const std::string& subkey) {
  // With an empty subkey the row is parent's own key, so the key behind the handle itself is
  // deleted and later calls through that handle give ERROR_KEY_DELETED.
  return OnSubkey(parent, subkey, [&](Store& store, const KeyRow& row, bool) {
    if (row.hive || !row.writable) return ERROR_ACCESS_DENIED;
    Statement children = store.Prepare("SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
    children.Bind(1, row.id);
    int rc = children.Step();
    if (rc == SQLITE_ROW) return ERROR_ACCESS_DENIED;
    if (rc != SQLITE_DONE) return children.Error(rc);
    return DeleteSubtree(store, row.id, false);
  });
}

uint32_t RegDeleteTree(HKEY parent, const std::string& subkey) {
  return OnSubkey(parent, subkey, [&](Store& store, const KeyRow& row, bool same) {
    // An empty subkey empties the key behind the handle, hive included, but keeps its row.
    bool keep_key = same;
    if (!keep_key && row.hive) return ERROR_ACCESS_DENIED;
    return DeleteSubtree(store, row.id, keep_key);
  });
}

uint32_t RegQueryValue(HKEY key, const std::string& name, uint32_t* type, uint8_t* data,
                       uint32_t* size) {
  // A buffer without a capacity cannot be checked, so it is refused before the store is touched.
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  return OnKey(key, Store::Mode::kRead, KEY_QUERY_VALUE, [&](Store& store, const KeyRow& row) {
    Statement st = store.Prepare("SELECT type, data FROM \"values\" WHERE key = ? AND name = ?");
    st.Bind(1, row.id);
    st.Bind(2, name);
    int rc = st.Step();
    if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW) return st.Error(rc);
    if (type != nullptr) *type = static_cast<uint32_t>(st.Int(0));
    const uint8_t* bytes = st.Blob(1);
    return CopyData(bytes, st.Size(1), data, size);
  });
}

uint32_t RegSetValue(HKEY key, const std::string& name, uint32_t type, const uint8_t* data,
                     uint32_t size) {
  if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
  if (name.find('\0') != std::string::npos) return ERROR_INVALID_PARAMETER;
  // The new seq is one more than the key's largest, 1 for a key without values: with seq 1 and 2
  // present a new value gets 3, and a replaced one keeps its seq because the conflict clause
  // updates only type and data.
  return OnKey(key, Store::Mode::kWrite, KEY_SET_VALUE, [&](Store& store, const KeyRow& row) {
    // A replaced value keeps its name's case and its place in the order.
    Statement st = store.Prepare(
        "INSERT INTO \"values\" (key, name, type, data, seq) VALUES (?1, ?2, ?3, ?4, "
        "(SELECT coalesce(max(seq), 0) + 1 FROM \"values\" WHERE key = ?1)) "
        "ON CONFLICT (key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    st.Bind(1, row.id);
    st.Bind(2, name);
    st.Bind(3, static_cast<int64_t>(type));
    st.BindBlob(4, data, size);
    return st.Exec();
  });
}

uint32_t RegDeleteValue(HKEY key, const std::string& name) {
  return OnKey(key, Store::Mode::kWrite, KEY_SET_VALUE, [&](Store& store, const KeyRow& row) {
    Statement st = store.Prepare("DELETE FROM \"values\" WHERE key = ? AND name = ?");
    st.Bind(1, row.id);
    st.Bind(2, name);
    if (uint32_t code = st.Exec(); code != ERROR_SUCCESS) return code;
    // Deleting a name that is not there changes no row and is reported as not found.
    return st.Changes() == 0 ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
  });
}

uint32_t RegEnumKey(HKEY key, uint32_t index, char* name, uint32_t* name_size) {
  if (name == nullptr || name_size == nullptr) return ERROR_INVALID_PARAMETER;
  // Each call runs its own query and transaction, so keys created or deleted between calls can
  // shift the indexes.
  return OnKey(key, Store::Mode::kRead, KEY_ENUMERATE_SUB_KEYS, [&](Store& store, const KeyRow& row) {
    Statement st = store.Prepare(
        "SELECT name FROM keys WHERE parent = ? ORDER BY name COLLATE ASCII_UPPER LIMIT 1 "
        "OFFSET ?");
    st.Bind(1, row.id);
    st.Bind(2, static_cast<int64_t>(index));
    int rc = st.Step();
    if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW) return st.Error(rc);
    std::string found = st.Text(0);
    uint32_t length = found.size();
    // The capacity counts the zero: for "Foo", *name_size 3 gives ERROR_MORE_DATA with 4, nothing
    // copied; with 4 it copies "Foo\0" and sets *name_size to 3.
    if (length + 1 > *name_size) {
      *name_size = length + 1;
      return ERROR_MORE_DATA;
    }
    std::memcpy(name, found.data(), length);
    name[length] = '\0';
    *name_size = length;
    return ERROR_SUCCESS;
  });
}

uint32_t RegEnumValue(HKEY key, uint32_t index, std::string* name, uint32_t* type,
                      uint8_t* data, uint32_t* size) {
  if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  return OnKey(key, Store::Mode::kRead, KEY_QUERY_VALUE, [&](Store& store, const KeyRow& row) {
    Statement st = store.Prepare(
        "SELECT name, type, data FROM \"values\" WHERE key = ? ORDER BY seq LIMIT 1 OFFSET ?");
    st.Bind(1, row.id);
    st.Bind(2, static_cast<int64_t>(index));
    int rc = st.Step();
    if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
    if (rc != SQLITE_ROW) return st.Error(rc);
    // The name is assigned whole; the std::string grows to fit, so no capacity applies to it.
    if (name != nullptr) *name = st.Text(0);
    if (type != nullptr) *type = static_cast<uint32_t>(st.Int(1));
    const uint8_t* bytes = st.Blob(2);
    return CopyData(bytes, st.Size(2), data, size);
  });
}

uint32_t RegConnectRegistry(const std::string& machine, HKEY hive, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  // Only a hive handle selects a hive here; its id is reused as the key id in the chosen store.
  if (hive == nullptr || !IsPredefined(hive)) return ERROR_INVALID_HANDLE;
  return NoThrow([&] {
    Result<std::shared_ptr<Store>> store = machine.empty()
                                               ? registry_internal::LocalStore()
                                               : registry_internal::MachineStore(machine);
    if (!store.ok()) return store.status().code();
    *result = NewHandle(store.value(), hive->id, KEY_ALL_ACCESS);
    return ERROR_SUCCESS;
  });
}

uint32_t RegSetKeyPermissions(HKEY parent, const std::string& subkey, bool readable,
                              bool writable) {
  // Both flags are written every time. Open handles see the change on their next call because
  // OnKey re-reads the row inside each transaction.
  return OnSubkey(parent, subkey, [&](Store& store, const KeyRow& row, bool) {
    Statement st = store.Prepare("UPDATE keys SET readable = ?, writable = ? WHERE id = ?");
    st.Bind(1, readable ? 1 : 0);
    st.Bind(2, writable ? 1 : 0);
    st.Bind(3, row.id);
    return st.Exec();
  });
}

uint32_t RegRunTransaction(HKEY key, const std::function<uint32_t()>& body) {
  if (!body) return ERROR_INVALID_PARAMETER;
  return NoThrow([&] {
    Target target;
    // Only the handle is checked; the key's row is not loaded, so a handle whose key was deleted
    // can still start a transaction on its store.
    if (uint32_t code = Resolve(key, &target); code != ERROR_SUCCESS) return code;
    return target.store->Run(Store::Mode::kWrite, body);
  });
}

}  // namespace platform
