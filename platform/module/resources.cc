// String resources: the active resource library first, the built-in table
// after.
#include "platform/resources.h"

#include <algorithm>
#include <cstddef>

#include "platform/error_codes.h"
#include "platform/last_error.h"

namespace platform {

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

bool ResourceSource::Use(HMODULE module) {
  auto entry = GetProc<ResourceEntryFn>(module, kResourceEntryPoint);
  if (!entry) return false;  // last error set by the lookup
  const TrevaloResourceTable* table = entry();
  if (!table) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  active_ = table;
  module_ = module;
  return true;
}

const StringResource* ResourceSource::FindString(uint32_t id) const {
  if (active_) {
    if (const StringResource* row = platform::FindString(*active_, id)) return row;
  }
  return built_in_ ? platform::FindString(*built_in_, id) : nullptr;
}

std::string LoadString(const ResourceSource& source, uint32_t id) {
  const StringResource* row = source.FindString(id);
  if (!row) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return {};
  }
  return row->text;
}

}  // namespace platform
