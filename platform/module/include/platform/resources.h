// Resources of a deliverable: string tables, dialog templates, menus and
// icons, held as constant tables (resource_templates.h).
//
// Each deliverable keeps its built-in English tables under
// resources/<deliverable>/. A language resource library (for example
// PTV_CMNDE.so, trvjclientDE.so) exports the same tables under the same
// numbers through one C entry point:
//
//   extern "C" const TrevaloResourceTable* TrevaloResources(void);
//
// A ResourceSource answers from the active resource library first and from
// the built-in tables after, so a translation may leave rows out.
//
// Example (a deliverable):
//   constexpr StringResource kStrings[] = {{422, "Trevalo Search Lindor 97 Indexer"}};
//   constexpr TrevaloResourceTable kBuiltIn = MakeResourceTable(kStrings);
//   ResourceSource resources(&kBuiltIn);
//   if (HMODULE de = LoadLibrary("trvjclientDE")) resources.Use(de);
//   std::string caption = LoadString(resources, 422);
//
// Example (a language library, one .cc):
//   constexpr StringResource kStrings[] = {{422, "Trevalo Search Lindor 97 Indizierer"}};
//   constexpr TrevaloResourceTable kTable = MakeResourceTable(kStrings);
//   TREVALO_RESOURCE_EXPORT const TrevaloResourceTable* TrevaloResources() { return &kTable; }
#ifndef TREVALO_PLATFORM_RESOURCES_H_
#define TREVALO_PLATFORM_RESOURCES_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/module.h"
#include "platform/resource_templates.h"

// One row of a string table. Text in the deliverable's 8-bit code page
// (CP1252), NUL-terminated. Rows are sorted by id, ids unique.
struct StringResource {
  uint32_t id;
  const char* text;
};

// What a resource library hands out. Plain C layout: it crosses a library
// boundary. `size` is sizeof the table as its library was built, so that
// fields added at the end are read only when present.
struct TrevaloResourceTable {
  uint32_t size;
  const StringResource* strings;
  size_t string_count;
  const platform::DialogTemplate* dialogs;
  size_t dialog_count;
  const platform::MenuTemplate* menus;
  size_t menu_count;
  const platform::IconResource* icons;
  size_t icon_count;
};

#define TREVALO_RESOURCE_EXPORT extern "C" __attribute__((visibility("default")))

namespace platform {

// The entry point every resource library exports.
inline constexpr char kResourceEntryPoint[] = "TrevaloResources";
using ResourceEntryFn = const TrevaloResourceTable* (*)();

// True when rows are sorted by id and ids are unique: static_assert it.
constexpr bool StringsSorted(std::span<const StringResource> rows) {
  for (size_t i = 1; i < rows.size(); ++i) {
    if (rows[i - 1].id >= rows[i].id) return false;
  }
  return true;
}

template <size_t N>
constexpr TrevaloResourceTable MakeResourceTable(const StringResource (&strings)[N]) {
  return TrevaloResourceTable{sizeof(TrevaloResourceTable), strings, N, nullptr, 0, nullptr, 0, nullptr, 0};
}

// Any of the spans may be empty.
constexpr TrevaloResourceTable MakeResourceTable(std::span<const StringResource> strings,
                                                 std::span<const DialogTemplate> dialogs,
                                                 std::span<const MenuTemplate> menus = {},
                                                 std::span<const IconResource> icons = {}) {
  return TrevaloResourceTable{sizeof(TrevaloResourceTable), strings.data(), strings.size(),
                              dialogs.data(), dialogs.size(), menus.data(), menus.size(),
                              icons.data(), icons.size()};
}

// The row with that id in a table, or null.
const StringResource* FindString(const TrevaloResourceTable& table, uint32_t id);
// The dialog, menu or icon a table holds under that number or name, or null.
const DialogTemplate* FindDialog(const TrevaloResourceTable& table, ResourceRef ref);
const MenuTemplate* FindMenu(const TrevaloResourceTable& table, ResourceRef ref);
const IconResource* FindIcon(const TrevaloResourceTable& table, ResourceRef ref);

// The table a loaded library exports (TrevaloResources), or null with the
// last error set (ERROR_PROC_NOT_FOUND, ERROR_INVALID_DATA). For the
// templates a module handle names (a page description's instance, say).
const TrevaloResourceTable* ModuleResources(HMODULE module);

// Where a deliverable's resources come from: the active resource library
// (none at first), then the built-in table. Not thread-safe while Use/Reset
// run; lookups from several threads at once are fine.
class ResourceSource {
 public:
  // REQUIRES: built_in (may be null: no built-in resources) outlives this.
  explicit ResourceSource(const TrevaloResourceTable* built_in) : built_in_(built_in) {}

  // Makes module the active resource library. The caller keeps ownership of
  // module and keeps it loaded while it is in use. Fails with
  // ERROR_PROC_NOT_FOUND (module exports no TrevaloResources) or
  // ERROR_INVALID_DATA (it returns null); the previous source stays then.
  bool Use(HMODULE module);
  // Back to the built-in table alone.
  void Reset() { active_ = nullptr; module_ = nullptr; }

  HMODULE module() const { return module_; }
  const StringResource* FindString(uint32_t id) const;
  // Null with ERROR_RESOURCE_NAME_NOT_FOUND (1814) when neither holds it.
  const DialogTemplate* FindDialog(ResourceRef ref) const;
  const MenuTemplate* FindMenu(ResourceRef ref) const;
  const IconResource* FindIcon(ResourceRef ref) const;

 private:
  const TrevaloResourceTable* built_in_;
  const TrevaloResourceTable* active_ = nullptr;
  HMODULE module_ = nullptr;
};

// The text of string resource id; empty with ERROR_RESOURCE_NAME_NOT_FOUND
// as last error when neither the active library nor the built-in table
// holds it.
std::string LoadString(const ResourceSource& source, uint32_t id);

}  // namespace platform

#endif  // TREVALO_PLATFORM_RESOURCES_H_
