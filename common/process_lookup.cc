// Process lookup over the process list, and system error texts.
#include "trvcmn/process_lookup.h"

#include <strings.h>

#include <atomic>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/process.h"
#include "platform/system_messages.h"

namespace {

// Lookups run while this is set. Unlike a table of bound functions that
// outlives its release, a lookup after the release finds nothing instead of
// calling through a forgotten address.
std::atomic<bool> lookups_ready{false};

// The program name as lookups compare it: cut before its last "."; empty
// when it has none.
std::string NameWithoutExtension(const std::string& program) {
  size_t dot = program.rfind('.');
  return dot == std::string::npos ? std::string() : program.substr(0, dot);
}

}  // namespace

void GetProcHandleFromNameInit() { lookups_ready.store(true); }

void GetProcHandleFromNameDeinit() { lookups_ready.store(false); }

void* GetProcHandleFromName(const std::string& name) {
  if (!lookups_ready.load()) return nullptr;
  for (const platform::ProcessEntry& entry : platform::ListProcesses()) {
    if (strcasecmp(NameWithoutExtension(entry.name).c_str(), name.c_str()) != 0) continue;
    platform::Result<platform::Process> process = platform::Process::Open(entry.pid);
    if (process.ok()) return new platform::Process(std::move(process).value());
  }
  return nullptr;
}

void CloseProcHandle(void* handle) { delete static_cast<platform::Process*>(handle); }

int GetSystemErrorString(int code, std::string* text) {
  const char* message = platform::SystemMessageText(static_cast<uint32_t>(code));
  if (message == nullptr) {
    text->clear();
    platform::SetLastError(platform::ERROR_MR_MID_NOT_FOUND);
    return static_cast<int>(platform::ERROR_MR_MID_NOT_FOUND);
  }
  *text = message;
  return 0;
}
