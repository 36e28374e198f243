// String resources: the active resource library first, the built-in table
// after.
#include "platform/resources.h"

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <span>

#include "platform/error_codes.h"
#include "platform/last_error.h"

namespace platform {

// Binary search with lower_bound, so rows must be sorted by id. The size check needs the whole
// string_count field inside the library's built size. A row with a null text counts as missing.
const StringResource* FindString(const TrevaloResourceTable& table, uint32_t id) {
  // A table from a library built before `strings` existed has nothing to offer.
  if (table.size < offsetof(TrevaloResourceTable, string_count) + sizeof(size_t) || !table.strings) {
    return nullptr;
  }
  const StringResource* end = table.strings + table.string_count;
  const StringResource* row = std::lower_bound(
      table.strings, end, id, [](const StringResource& r, uint32_t key) { return r.id < key; });
  return row != end && row->id == id && row->text ? row : nullptr;
}

namespace {

// A field past the table's own size was not there when its library was built.
bool Holds(const TrevaloResourceTable& table, size_t count_offset) {
  // The count field must lie wholly inside the built size. Its pointer comes just before it in the
  // layout, so it is then present too.
  return table.size >= count_offset + sizeof(size_t);
}

// A named ref compares names case-insensitively, and a row with a null name never matches it. A
// numbered ref never matches id 0, so a template with id 0 can be found only by name.
bool Matches(ResourceRef ref, uint32_t id, const char* name) {
  if (ref.name) return name && strcasecmp(ref.name, name) == 0;
  return id != 0 && id == ref.id;
}

// Templates are few per deliverable: a scan is all it takes.
template <typename T>
const T* Find(const T* rows, size_t count, ResourceRef ref) {
  if (!rows) return nullptr;
  // Linear scan: when ids or names repeat, the first row in table order wins.
  for (const T& row : std::span(rows, count)) {
    if (Matches(ref, row.id, row.name)) return &row;
  }
  return nullptr;
}

// Asks the active table first and the built-in one only on a miss. The last error is set only when
// both miss; a hit leaves it as it was.
template <typename T>
const T* FindIn(const TrevaloResourceTable* active, const TrevaloResourceTable* built_in, ResourceRef ref,
                const T* (*find)(const TrevaloResourceTable&, ResourceRef)) {
  const T* row = active ? find(*active, ref) : nullptr;
  if (!row && built_in) row = find(*built_in, ref);
  if (!row) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return row;
}

}  // namespace

const DialogTemplate* FindDialog(const TrevaloResourceTable& table, ResourceRef ref) {
  if (!Holds(table, offsetof(TrevaloResourceTable, dialog_count))) return nullptr;
  return Find(table.dialogs, table.dialog_count, ref);
}

const MenuTemplate* FindMenu(const TrevaloResourceTable& table, ResourceRef ref) {
  if (!Holds(table, offsetof(TrevaloResourceTable, menu_count))) return nullptr;
  return Find(table.menus, table.menu_count, ref);
}

const IconResource* FindIcon(const TrevaloResourceTable& table, ResourceRef ref) {
  if (!Holds(table, offsetof(TrevaloResourceTable, icon_count))) return nullptr;
  return Find(table.icons, table.icon_count, ref);
}

// A null or unlisted module fails inside GetProcAddress with ERROR_INVALID_HANDLE. The returned
// table's size is not checked here; the Find functions check it per field.
const TrevaloResourceTable* ModuleResources(HMODULE module) {
  auto entry = GetProc<ResourceEntryFn>(module, kResourceEntryPoint);
  if (!entry) return nullptr;  // last error set by the lookup
  const TrevaloResourceTable* table = entry();
  if (!table) SetLastError(ERROR_INVALID_DATA);
  return table;
}

// On failure, active_ and module_ keep their previous values, so the earlier library stays in use.
bool ResourceSource::Use(HMODULE module) {
  const TrevaloResourceTable* table = ModuleResources(module);
  if (!table) return false;
  active_ = table;
  module_ = module;
  return true;
}

// Unlike FindDialog and its siblings, this sets no last error on a miss; LoadString sets it.
const StringResource* ResourceSource::FindString(uint32_t id) const {
  if (active_) {
    if (const StringResource* row = platform::FindString(*active_, id)) return row;
  }
  return built_in_ ? platform::FindString(*built_in_, id) : nullptr;
}

const DialogTemplate* ResourceSource::FindDialog(ResourceRef ref) const {
  return FindIn<DialogTemplate>(active_, built_in_, ref, &platform::FindDialog);
}

const MenuTemplate* ResourceSource::FindMenu(ResourceRef ref) const {
  return FindIn<MenuTemplate>(active_, built_in_, ref, &platform::FindMenu);
}

const IconResource* ResourceSource::FindIcon(ResourceRef ref) const {
  return FindIn<IconResource>(active_, built_in_, ref, &platform::FindIcon);
}

std::string LoadString(const ResourceSource& source, uint32_t id) {
  const StringResource* row = source.FindString(id);
  if (!row) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return {};
  }
  // Copies the text into the string, so the result does not depend on the library staying loaded.
  return row->text;
}

}  // namespace platform
