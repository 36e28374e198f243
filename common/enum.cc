// Listing agents, gateways and roots; agent and gateway records; new roots.
#include "trvcmn/enum.h"

#include <functional>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/registry.h"
#include "reg_key.h"
#include "trvcmn/config.h"

using platform::HKEY;

namespace {

// Subkey names are read into this many characters, NUL included.
constexpr uint32_t kNameCapacity = 255;

// Appends key + "\" + name for each subkey of key (created when absent),
// stopping at the first error: the end of the list, or a name that does not
// fit.
std::vector<std::string> ListSubkeys(const std::string& key) {
  std::vector<std::string> items;
  HKEY k = trvcmn::OpenOrCreateKey(key, HKEY_CURRENT_USER);
  if (k == nullptr) return items;
  char name[kNameCapacity];
  for (uint32_t index = 0;; ++index) {
    uint32_t size = kNameCapacity;
    if (platform::RegEnumKey(k, index, name, &size) != platform::ERROR_SUCCESS) break;
    items.push_back(key + "\\" + name);
  }
  trvcmn::CloseKey(k);
  return items;
}

// The first agent key, in enumeration order, whose "Type" is type; "" when
// none has it. Keys whose "Type" cannot be read are passed over.
std::string FindAgentKey(uint32_t type) {
  for (const std::string& agent : ListSubkeys(trvcmn::kAgentsKey)) {
    uint32_t agent_type = 0;
    if (GetRegValue(agent.c_str(), "Type", &agent_type) && agent_type == type) return agent;
  }
  return {};
}

bool KeyOpens(const std::string& key) {
  HKEY k = nullptr;
  if (platform::RegOpenKey(HKEY_CURRENT_USER, key, platform::KEY_READ, &k) !=
      platform::ERROR_SUCCESS) {
    return false;
  }
  platform::RegCloseKey(k);
  return true;
}

std::string RootKeyPath(const char* agent_key, uint32_t number) {
  return std::string(agent_key) + "\\Roots\\" + std::to_string(number);
}

// Runs body as one transaction of the store: a number read and the writes
// that hand it out happen together, so that two processes never hand out
// the same one. On failure nothing that body wrote stays, and the last error
// is body's or, when the store could not begin or commit, the store's.
bool InOneTransaction(const std::function<bool()>& body) {
  bool ran = false, done = false;
  uint32_t code = platform::RegRunTransaction(HKEY_CURRENT_USER, [&] {
    ran = true;
    done = body();
    if (done) return platform::ERROR_SUCCESS;
    // A failure that set no last error (a key that does not exist) must
    // still undo what body wrote.
    uint32_t error = platform::GetLastError();
    return error != platform::ERROR_SUCCESS ? error : platform::ERROR_GEN_FAILURE;
  });
  if (code != platform::ERROR_SUCCESS && (done || !ran)) platform::SetLastError(code);
  return code == platform::ERROR_SUCCESS;
}

}  // namespace

std::vector<std::string> EnumAgents(uint32_t* count) {
  std::vector<std::string> items = ListSubkeys(trvcmn::kAgentsKey);
  *count = static_cast<uint32_t>(items.size());
  return items;
}

std::vector<std::string> EnumGateways(uint32_t* count) {
  std::vector<std::string> items = ListSubkeys(trvcmn::kGatewaysKey);
  *count = static_cast<uint32_t>(items.size());
  return items;
}

std::vector<std::string> EnumRoots(uint32_t type) {
  std::string agent = FindAgentKey(type);
  if (agent.empty()) return {};
  return ListSubkeys(agent + "\\Roots");
}

int GetAgentData(const std::string& key, uint32_t* type, std::string& library, int* enable) {
  if (!GetRegValue(key.c_str(), "DLL", library)) return 0;
  // Most agents have their type: only handing one out needs the store's
  // write transaction.
  const bool typed = GetRegValue(key.c_str(), "Type", type) || InOneTransaction([&] {
    // Read again inside the transaction: another process may have given the
    // agent its type meanwhile.
    if (GetRegValue(key.c_str(), "Type", type)) return true;
    uint32_t next = 0;
    if (!GetRegValue(trvcmn::kAgentsKey, "NextType", &next)) return false;
    if (!SetRegValue(trvcmn::kAgentsKey, "NextType", next + 1)) return false;
    if (!SetRegValue(key.c_str(), "Type", next)) return false;
    *type = next;
    return true;
  });
  if (!typed) return 0;
  return GetRegValue(key.c_str(), "Enable", enable) ? 1 : 0;
}

int GetGatewayData(const std::string& key, uint32_t* type, std::string& library,
                   std::string& name) {
  if (!GetRegValue(key.c_str(), "DLL", library)) return 0;
  if (!GetRegValue(key.c_str(), "Type", type)) return 0;
  return GetRegValue(key.c_str(), "Name", name) ? 1 : 0;
}

int CreateNextRootKey(const char* agentKey, const std::string& path, std::string& rootKey) {
  const bool created = InOneTransaction([&] {
    uint32_t next = 0;
    if (!GetRegValue(agentKey, "NextRoot", &next)) {
      // Every registered agent should carry "NextRoot". One that does not
      // starts at 0, passing over roots that exist already so that no root's
      // "Path" is overwritten.
      while (KeyOpens(RootKeyPath(agentKey, next))) ++next;
    }
    rootKey = RootKeyPath(agentKey, next);
    // A "NextRoot" that cannot be raised would hand the same number out
    // again and a later root would overwrite this one: both or neither.
    return SetRegValue(rootKey.c_str(), "Path", path) &&
           SetRegValue(agentKey, "NextRoot", next + 1);
  });
  return created ? 1 : 0;
}
