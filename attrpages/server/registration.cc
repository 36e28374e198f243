// Writing and deleting a page server's registry keys.
#include "registration.h"

#include "platform/error_codes.h"
#include "platform/guid.h"

namespace attrpages {

using namespace platform;

namespace {

void WriteKey(const std::string& path, const std::string& value) {
  HKEY key = nullptr;
  // A key that cannot be created or opened is skipped without reporting.
  if (RegCreateKey(HKEY_CLASSES_ROOT, path, KEY_ALL_ACCESS, &key, nullptr) != ERROR_SUCCESS) return;
  // The size counts the terminating NUL of the string.
  RegSetValue(key, "", REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
              static_cast<uint32_t>(value.size() + 1));
  RegCloseKey(key);
}

std::string ClassKey(const PageServerConstants& server) { return "CLSID\\" + GuidToString(server.clsid); }

}  // namespace

void WriteServerKeys(const PageServerConstants& server, const std::string& module_file) {
  const std::string clsid = GuidToString(server.clsid);
  const std::string class_key = ClassKey(server);
  const std::string independent = server.version_independent_prog_id;
  const std::string prog_id = server.prog_id;
  const struct {
    std::string key;
    std::string value;
  } kKeys[] = {
      {class_key, server.description},
      {class_key + "\\InprocServer32", module_file},
      {class_key + "\\ProgID", prog_id},
      {class_key + "\\VersionIndependentProgID", independent},
      {independent, server.description},
      {independent + "\\CLSID", clsid},
      {independent + "\\CurVer", prog_id},
      {prog_id, server.description},
      {prog_id + "\\CLSID", clsid},
  };
  // Keys are written in array order, each independently of whether the earlier ones succeeded.
  for (const auto& entry : kKeys) WriteKey(entry.key, entry.value);
}

void DeleteServerKeys(const PageServerConstants& server) {
  DeleteKeyTree(HKEY_CLASSES_ROOT, ClassKey(server));
  DeleteKeyTree(HKEY_CLASSES_ROOT, server.version_independent_prog_id);
  // The three deletions ignore each other's results, so a missing tree does not stop the others.
  DeleteKeyTree(HKEY_CLASSES_ROOT, server.prog_id);
}

uint32_t DeleteKeyTree(HKEY parent, const std::string& subkey) {
  HKEY key = nullptr;
  // A key that cannot be opened, including one that does not exist, returns that error.
  uint32_t rc = RegOpenKey(parent, subkey, KEY_ALL_ACCESS, &key);
  if (rc != ERROR_SUCCESS) return rc;
  for (;;) {
    char name[256];
    uint32_t size = sizeof name;
    // Always reads index 0, because each deleted subkey lets the next one take its place. The loop
    // therefore ends only on ERROR_NO_MORE_ITEMS or on an error.
    rc = RegEnumKey(key, 0, name, &size);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    // Any error from enumeration or from a child tree closes the key and is returned without
    // deleting the parent.
    if (rc == ERROR_SUCCESS) rc = DeleteKeyTree(key, name);
    if (rc != ERROR_SUCCESS) {
      RegCloseKey(key);
      return rc;
    }
  }
  RegCloseKey(key);
  // The key itself is deleted only after it has been emptied.
  return RegDeleteKey(parent, subkey);
}

}  // namespace attrpages
