// The trvreg commands over the registry calls.
#include "commands.h"

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "exchange_format.h"
#include "platform/error_codes.h"
#include "platform/registry.h"
#include "replace_file.h"

namespace trvreg {

using platform::HKEY;
using platform::Result;
using platform::Status;

namespace {

struct KeyCloser {
  // Deleter that lets unique_ptr close a registry handle when it goes out of scope.
  void operator()(platform::RegKey* key) const { platform::RegCloseKey(key); }
};
// Closing a predefined hive handle does nothing, so one type serves for all.
using KeyHandle = std::unique_ptr<platform::RegKey, KeyCloser>;

// The handle of path's hive in the chosen store.
Result<KeyHandle> OpenHive(const std::string& machine, const KeyPath& path) {
  // With no machine named, the predefined hive handle itself is used.
  if (machine.empty()) return KeyHandle(path.hive);
  HKEY hive = nullptr;
  uint32_t code = platform::RegConnectRegistry(machine, path.hive, &hive);
  // A remote hive handle comes from connecting to that machine; KeyHandle closes it.
  if (code != platform::ERROR_SUCCESS) return RegError(code, "cannot reach machine " + machine);
  return KeyHandle(hive);
}

// Runs body as one transaction on the store of hive and reports its failure,
// or the store's own.
Status InTransaction(HKEY hive, const std::function<Status()>& body) {
  // The body's Status is kept apart because it carries the message. Its code, returned to
  // RegRunTransaction, makes the transaction report failure. The store's own code is reported only
  // when the body succeeded.
  Status failure;
  uint32_t code = platform::RegRunTransaction(hive, [&] {
    failure = body();
    return failure.ok() ? platform::ERROR_SUCCESS : failure.code();
  });
  if (!failure.ok()) return failure;
  if (code != platform::ERROR_SUCCESS) return RegError(code, "cannot use the store");
  return Status();
}

Result<KeyHandle> OpenKey(HKEY hive, const KeyPath& path, uint32_t access) {
  HKEY key = nullptr;
  uint32_t code = platform::RegOpenKey(hive, path.subkey, access, &key);
  if (code != platform::ERROR_SUCCESS) return RegError(code, "cannot open " + Escape(path.Full()));
  return KeyHandle(key);
}

Status ReadValues(HKEY key, const KeyPath& path, std::vector<ValueEntry>* values) {
  // Two calls per value: the first, with a null buffer, only learns the size; the second fills a
  // buffer of that size. A value of size 0 keeps empty data and skips the second call. Enumeration
  // ends at ERROR_NO_MORE_ITEMS.
  for (uint32_t i = 0;; ++i) {
    ValueEntry value;
    uint32_t size = 0;
    uint32_t code = platform::RegEnumValue(key, i, &value.name, &value.type, nullptr, &size);
    if (code == platform::ERROR_SUCCESS && size > 0) {
      value.data.resize(size);
      code = platform::RegEnumValue(key, i, &value.name, &value.type, value.data.data(), &size);
    }
    if (code == platform::ERROR_NO_MORE_ITEMS) return Status();
    if (code != platform::ERROR_SUCCESS) {
      return RegError(code, "cannot read the values of " + Escape(path.Full()));
    }
    values->push_back(std::move(value));
  }
}

Status ReadSubkeys(HKEY key, const KeyPath& path, std::vector<std::string>* names) {
  // A 256-byte buffer is reused for every name. On ERROR_MORE_DATA it grows to the size reported
  // and the same index is read again once.
  std::vector<char> buffer(256);
  for (uint32_t i = 0;; ++i) {
    uint32_t size = buffer.size();
    uint32_t code = platform::RegEnumKey(key, i, buffer.data(), &size);
    if (code == platform::ERROR_MORE_DATA) {
      buffer.resize(size);
      code = platform::RegEnumKey(key, i, buffer.data(), &size);
    }
    if (code == platform::ERROR_NO_MORE_ITEMS) return Status();
    if (code != platform::ERROR_SUCCESS) {
      return RegError(code, "cannot list the subkeys of " + Escape(path.Full()));
    }
    names->emplace_back(buffer.data(), size);
  }
}

KeyPath Child(const KeyPath& path, const std::string& name) {
  KeyPath child = path;
  // Under the hive root the child's subkey is just the name; otherwise it is joined with a
  // backslash, for example "A\\B" and "C" give "A\\B\\C".
  child.subkey = path.subkey.empty() ? name : path.subkey + "\\" + name;
  return child;
}

std::string ShowData(const ValueEntry& value) {
  const Bytes& data = value.data;
  if (value.type == platform::REG_SZ) {
    std::string text(data.begin(), data.end());
    // String data is cut at its first NUL.
    return Escape(text.substr(0, text.find('\0')));
  }
  if (value.type == platform::REG_DWORD && data.size() == 4) {
    // A four-byte DWORD is read little-endian, so the bytes 2A 00 00 00 show as "42 (0x0000002a)".
    // A DWORD of any other length falls through to hex.
    uint32_t number = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", number);
    return std::to_string(number) + " (" + hex + ")";
  }
  return FormatHex(data.data(), data.size());
}

Status ExportTree(HKEY key, const KeyPath& path, std::ostream& out) {
  // Walks depth-first: the key's values come first, then a blank line, then each subkey in turn.
  // All subkey names are listed before any is opened, and the first failure stops the walk.
  KeyEntry entry{path, {}};
  if (Status read = ReadValues(key, path, &entry.values); !read.ok()) return read;
  WriteKeyEntry(out, entry);
  out << '\n';
  std::vector<std::string> names;
  if (Status listed = ReadSubkeys(key, path, &names); !listed.ok()) return listed;
  for (const std::string& name : names) {
    KeyPath child_path = Child(path, name);
    HKEY opened = nullptr;
    // Each subkey is opened relative to its parent's handle, by name alone.
    uint32_t code = platform::RegOpenKey(key, name, platform::KEY_READ, &opened);
    if (code != platform::ERROR_SUCCESS) {
      return RegError(code, "cannot open " + Escape(child_path.Full()));
    }
    KeyHandle child(opened);
    if (Status done = ExportTree(opened, child_path, out); !done.ok()) return done;
  }
  return Status();
}

}  // namespace

Status Query(const std::string& machine, std::string_view key, std::ostream& out) {
  Result<KeyPath> path = ParseKeyPath(key);
  if (!path.ok()) return path.status();
  Result<KeyHandle> hive = OpenHive(machine, path.value());
  if (!hive.ok()) return hive.status();
  std::vector<ValueEntry> values;
  std::vector<std::string> subkeys;
  // Values and subkeys are read in one transaction, and nothing is printed until both reads have
  // succeeded, so a failure leaves `out` untouched.
  Status read = InTransaction(hive->get(), [&] {
    Result<KeyHandle> opened = OpenKey(hive->get(), path.value(), platform::KEY_READ);
    if (!opened.ok()) return opened.status();
    Status status = ReadValues(opened->get(), path.value(), &values);
    return status.ok() ? ReadSubkeys(opened->get(), path.value(), &subkeys) : status;
  });
  if (!read.ok()) return read;
  out << Escape(path->Full()) << '\n';
  if (!values.empty()) out << "  values:\n";
  for (const ValueEntry& value : values) {
    out << "    " << (value.name.empty() ? "(unnamed)" : Escape(value.name)) << "    "
        << TypeName(value.type) << "    " << ShowData(value) << '\n';
  }
  if (!subkeys.empty()) out << "  subkeys:\n";
  for (const std::string& name : subkeys) out << "    " << Escape(name) << '\n';
  return Status();
}

Status SetValue(const std::string& machine, std::string_view key, const std::string& name,
                uint32_t type, const Bytes& data) {
  Result<KeyPath> path = ParseKeyPath(key);
  if (!path.ok()) return path.status();
  Result<KeyHandle> hive = OpenHive(machine, path.value());
  if (!hive.ok()) return hive.status();
  return InTransaction(hive->get(), [&]() -> Status {
    HKEY opened = nullptr;
    // RegCreateKey opens the key or creates it, together with any missing parents along the path,
    // inside the same transaction as the write.
    uint32_t code = platform::RegCreateKey(hive->get(), path->subkey, platform::KEY_SET_VALUE,
                                           &opened, nullptr);
    if (code != platform::ERROR_SUCCESS) {
      return RegError(code, "cannot create " + Escape(path->Full()));
    }
    KeyHandle handle(opened);
    code = platform::RegSetValue(opened, name, type, data.data(), data.size());
    if (code != platform::ERROR_SUCCESS) {
      return RegError(code, "cannot set " + Escape(path->Full()) + " \"" + Escape(name) + "\"");
    }
    return Status();
  });
}

Status Delete(const std::string& machine, std::string_view key,
              const std::optional<std::string>& name) {
  Result<KeyPath> path = ParseKeyPath(key);
  if (!path.ok()) return path.status();
  Result<KeyHandle> hive = OpenHive(machine, path.value());
  if (!hive.ok()) return hive.status();
  // Without a value name the whole key and its subtree are deleted, though never a hive root. With
  // a name, only that value is removed.
  if (!name) {
    if (path->subkey.empty()) {
      return Status::Error(platform::ERROR_ACCESS_DENIED,
                           "will not delete the whole hive " + path->hive_name);
    }
    uint32_t code = platform::RegDeleteTree(hive->get(), path->subkey);
    if (code != platform::ERROR_SUCCESS) {
      return RegError(code, "cannot delete " + Escape(path->Full()));
    }
    return Status();
  }
  Result<KeyHandle> opened = OpenKey(hive->get(), path.value(), platform::KEY_SET_VALUE);
  if (!opened.ok()) return opened.status();
  uint32_t code = platform::RegDeleteValue(opened->get(), *name);
  if (code != platform::ERROR_SUCCESS) {
    return RegError(code, "cannot delete " + Escape(path->Full()) + " \"" + Escape(*name) + "\"");
  }
  return Status();
}

Status Export(const std::string& machine, std::string_view key, std::ostream& out) {
  Result<KeyPath> path = ParseKeyPath(key);
  if (!path.ok()) return path.status();
  Result<KeyHandle> hive = OpenHive(machine, path.value());
  if (!hive.ok()) return hive.status();
  // The text is built in memory first, so `out` receives nothing when the read fails.
  std::ostringstream text;
  text << "# trvreg export\n\n";
  Status done = InTransaction(hive->get(), [&] {
    Result<KeyHandle> opened = OpenKey(hive->get(), path.value(), platform::KEY_READ);
    if (!opened.ok()) return opened.status();
    return ExportTree(opened->get(), path.value(), text);
  });
  if (!done.ok()) return done;
  out << text.str();
  out.flush();
  // The stream's state is checked after the flush, so a failed write is reported as
  // ERROR_WRITE_FAULT.
  if (!out) return Status::Error(platform::ERROR_WRITE_FAULT, "cannot write the export");
  return Status();
}

Status ExportToFile(const std::string& machine, std::string_view key, const std::string& path) {
  // The whole text first: a failed read touches no file.
  std::ostringstream text;
  if (Status done = Export(machine, key, text); !done.ok()) return done;
  return ReplaceFile(path, text.str());
}

Status Import(const std::string& machine, std::istream& in) {
  // The whole input is parsed before anything is written, so bad input changes nothing; an empty
  // input succeeds without touching any store.
  Result<std::vector<KeyEntry>> keys = ParseExchange(in);
  if (!keys.ok()) return keys.status();
  if (keys->empty()) return Status();
  // One handle per hive, all in the same store: the transaction covers them.
  std::map<HKEY, KeyHandle> hives;
  for (const KeyEntry& key : keys.value()) {
    if (hives.contains(key.path.hive)) continue;
    Result<KeyHandle> hive = OpenHive(machine, key.path);
    if (!hive.ok()) return hive.status();
    hives.emplace(key.path.hive, std::move(hive.value()));
  }
  // The transaction runs on the handle of the hive that sorts first in the map. Keys are created
  // and their values set in input order, and the first failure ends the body with its message.
  return InTransaction(hives.begin()->second.get(), [&]() -> Status {
    for (const KeyEntry& key : keys.value()) {
      HKEY opened = nullptr;
      uint32_t code = platform::RegCreateKey(hives.at(key.path.hive).get(), key.path.subkey,
                                             platform::KEY_SET_VALUE, &opened, nullptr);
      if (code != platform::ERROR_SUCCESS) {
        return RegError(code, "cannot create " + Escape(key.path.Full()));
      }
      KeyHandle handle(opened);
      for (const ValueEntry& value : key.values) {
        code = platform::RegSetValue(opened, value.name, value.type, value.data.data(),
                                     value.data.size());
        if (code != platform::ERROR_SUCCESS) {
          return RegError(code, "cannot set " + Escape(key.path.Full()) + " \"" +
                                    Escape(value.name) + "\"");
        }
      }
    }
    return Status();
  });
}

}  // namespace trvreg
