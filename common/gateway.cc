// CGateway: the table of enabled gateways and their operation tables.
#include "trvcmn/gateway.h"

#include "platform/module.h"
#include "trvcmn/config.h"
#include "trvcmn/enum.h"

namespace {

constexpr char kEntryPoint[] = "initGateway";

// The gateway's library, type and name; a missing "Type" leaves 0, a
// missing "Name" an empty name. The library is tried even without them.
std::string ReadRecord(const std::string& key, GATEWAY_ENTRY* entry) {
  std::string library;
  if (!GetGatewayData(key, &entry->type, library, entry->name)) {
    // The record is read in order and stops at the first value missing:
    // a name stored after a missing type is read on its own.
    if (entry->name.empty()) GetRegValue(key.c_str(), "Name", entry->name);
  }
  return library;
}

}  // namespace

CGateway::CGateway() : count(0) {
  uint32_t listed = 0;
  const std::vector<std::string> keys = EnumGateways(&listed);
  entries.reserve(keys.size());
  for (const std::string& key : keys) {
    int enable = 1;
    if (GetRegValue(key.c_str(), "Enable", &enable) && enable == 0) continue;
    GATEWAY_ENTRY entry;
    const std::string library = ReadRecord(key, &entry);
    if (LoadGateway(key, library, &entry)) entries.push_back(std::move(entry));
  }
  count = static_cast<uint32_t>(entries.size());
}

CGateway::CGateway(unsigned long type) : count(0) {
  uint32_t listed = 0;
  for (const std::string& key : EnumGateways(&listed)) {
    GATEWAY_ENTRY entry;
    const std::string library = ReadRecord(key, &entry);
    if (entry.type != type) continue;
    if (LoadGateway(key, library, &entry)) entries.push_back(std::move(entry));
    break;
  }
  count = static_cast<uint32_t>(entries.size());
}

CGateway::~CGateway() {
  for (uint32_t i = 0; i < count; ++i) {
    GATEWAY_ENTRY& entry = entries[i];
    if (entry.vectors->DeInit) (void)entry.vectors->DeInit();
    platform::FreeLibrary(static_cast<platform::HMODULE>(entry.module));
  }
}

bool CGateway::LoadGateway(const std::string& key, const std::string& library, GATEWAY_ENTRY* entry) {
  if (library.empty()) return false;
  platform::HMODULE module = platform::LoadLibrary(library);
  if (module == nullptr) return false;
  auto init = platform::GetProc<GATEWAY_INIT_FN>(module, kEntryPoint);
  GATEWAY_VECTORS* vectors = nullptr;
  if (init != nullptr) (void)init(key.c_str(), GetLanguage(), &vectors);
  // Without a table the gateway can be neither used nor de-initialised.
  if (vectors == nullptr) {
    platform::FreeLibrary(module);
    return false;
  }
  entry->module = module;
  entry->vectors = vectors;
  return true;
}

unsigned long CGateway::GetIndex(unsigned long type) {
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i].type == type) return i;
  }
  return count;
}

unsigned long CGateway::GetCount() { return count; }
