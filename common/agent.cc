// CAgent: the table of configured agents, their libraries and operations.
#include "trvcmn/agent.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/last_error.h"
#include "platform/message_box.h"
#include "platform/module.h"
#include "platform/resources.h"
#include "trvcmn/config.h"
#include "trvcmn/enum.h"
#include "trvcmn/log.h"
#include "trvcmn/process_lookup.h"
#include "trvcmn_app.h"

namespace {

// String resources of the messages below.
enum : uint32_t {
  // Ids looked up by FormatMessage through LoadString. Each pattern takes the agent's key or name,
  // then the system error text where the caller passes one; kMsgBadSettings and kMsgInitFailed are
  // given the key alone.
  kMsgLoadFailed = 16,
  kMsgNoEntryPoint = 17,
  kMsgBadSettings = 18,
  kMsgInitFailed = 19,
  kMsgFreeFailed = 20,
  kMsgDeInitFailed = 21,
};

// Unit tag under which Report writes its log entries.
constexpr char kUnit[] = "AGNTLOAD";
// Symbol LoadAgent looks up in each agent library and calls as AGENT_INIT_FN.
constexpr char kEntryPoint[] = "initAgent";

// The system's text for the thread's current last error; empty when it has
// none.
std::string SystemErrorText() {
  std::string text;
  // Reads the last error as it stands at this call. Callers pass the result as an argument, so it
  // is taken before FormatMessage makes its own platform calls.
  GetSystemErrorString(static_cast<int>(platform::GetLastError()), &text);
  return text;
}

// Formats string resource id with text arguments.
std::string FormatMessage(uint32_t id, const std::string& a, const std::string& b = {}) {
  const std::string pattern = platform::LoadString(trvcmn::App().resources(), id);
  // A null buffer only measures. For example, a pattern "%s failed" with a = "X" gives n = 8.
  const int n = std::snprintf(nullptr, 0, pattern.c_str(), a.c_str(), b.c_str());
  // A negative count is a formatting failure; the unformatted pattern is shown instead.
  if (n < 0) return pattern;
  // One byte more than n for the terminating zero that snprintf writes.
  std::string text(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), pattern.c_str(), a.c_str(), b.c_str());
  // Drops that zero from the string's length.
  text.resize(static_cast<size_t>(n));
  return text;
}

// The failure report: logged while the debug switch is on, then shown to
// the user, who has to acknowledge it.
void Report(int line, const std::string& text) {
  if (CommonGetDebug()) {
    WriteLogEntry(kUnit, line, "%s", text.c_str());
  }
  std::string caption = platform::GetModuleFileName(nullptr);
  // When there is no slash, rfind gives npos and npos + 1 wraps to 0, so the whole name is kept.
  caption = caption.substr(caption.rfind('/') + 1);
  platform::MessageBox(nullptr, text, caption, platform::MB_OK | platform::MB_ICONEXCLAMATION);
}

// "xx" followed by the type in lower-case hex; for example, type 26 gives "xx1a". Sixteen bytes
// hold the longest 32-bit value plus the terminator.
std::string SourceIdOf(uint32_t type) {
  char text[16];
  std::snprintf(text, sizeof text, "xx%x", type);
  return text;
}

// The name is cleared first, so a failed read leaves it empty rather than keeping an older name.
void ReadName(const std::string& key, std::string* name) {
  std::string value;
  name->clear();
  if (GetRegValue(key.c_str(), "Name", value)) *name = value;
}

}  // namespace

// Thrown only after Report has shown the message, so a catcher need not report it again.
const char* CUserException::what() const noexcept {
  return "the user has been told what went wrong";
}

// Starts with an empty table; loaded stays 0 until one of the Load calls runs.
CAgent::CAgent() : count(0), nextSyntheticType(kFirstSyntheticAgentType), loaded(0) {}

CAgent::~CAgent() {
  for (unsigned long i = 0; i < entries.size(); ++i) {
    // Entries marked disabled are skipped; the loading paths leave those without a library.
    if (entries[i].enabled != 0) UnloadAgent(i);
  }
}

// Keeps a broken entry listed under a fresh type from the counter, different for each failure of
// this object, since the counter is never reset. Its name comes from the store because no agent
// gave one. The library, sourceId and root fields keep what was set before.
void CAgent::FailEntry(AGENT_ENTRY& entry) {
  entry.type = nextSyntheticType++;
  ReadName(entry.key, &entry.name);
  entry.enabled = 0;
  entry.module = nullptr;
  entry.vectors = nullptr;
}

void CAgent::Load() {
  // A table loaded before gives its agents back first, so that no library
  // stays loaded without an entry.
  for (unsigned long i = 0; i < entries.size(); ++i) {
    if (entries[i].enabled != 0) UnloadAgent(i);
  }
  loaded = 1;
  uint32_t n = 0;
  // Each key names one configured agent; the count written to n is not used here.
  const std::vector<std::string> keys = EnumAgents(&n);
  // Resets every entry to its default, dropping names and pointers left from an earlier table.
  entries.assign(keys.size(), AGENT_ENTRY{});
  // The total includes broken and disabled entries.
  count = static_cast<uint32_t>(entries.size());
  for (unsigned long i = 0; i < entries.size(); ++i) {
    AGENT_ENTRY& entry = entries[i];
    const std::string& key = keys[i];
    uint32_t type = 0;
    std::string library;
    int enable = 0;
    // Unreadable settings are reported, and the entry is kept under a synthetic type.
    if (!GetAgentData(key, &type, library, &enable)) {
      Report(__LINE__, FormatMessage(kMsgBadSettings, key));
      entry.key = key;
      FailEntry(entry);
      continue;
    }
    // The settings go into the entry before LoadAgent, which reads the library and key from it.
    entry.key = key;
    entry.type = type;
    entry.library = library;
    entry.sourceId = SourceIdOf(type);
    // Any nonzero value counts as enabled here and is kept as read, 2 for example.
    entry.enabled = enable;
    GetAgentRoot(type, &entry.root);
    // A disabled agent's library is not loaded; its name is read from the store.
    if (enable == 0) {
      ReadName(key, &entry.name);
      continue;
    }
    // After a failed load, the configured type is replaced by a synthetic one, so GetIndexTotal no
    // longer finds the entry under the configured type.
    if (LoadAgent(i) != 1) FailEntry(entry);
  }
}

// Builds a table of exactly one entry for the given type. Returns 1 only when that agent is
// enabled and loaded; otherwise returns 0 and the entry may stay at its defaults.
int CAgent::Load(unsigned long type) {
  for (unsigned long i = 0; i < entries.size(); ++i) {
    if (entries[i].enabled != 0) UnloadAgent(i);
  }
  loaded = 1;
  entries.assign(1, AGENT_ENTRY{});
  count = 1;
  uint32_t n = 0;
  const std::vector<std::string> keys = EnumAgents(&n);
  int result = 0;
  // Keys are read in order until the first match. Unreadable settings on any key read before the
  // match are reported and then throw; keys after the match are never read.
  for (const std::string& key : keys) {
    uint32_t agent_type = 0;
    std::string library;
    int enable = 0;
    if (!GetAgentData(key, &agent_type, library, &enable)) {
      Report(__LINE__, FormatMessage(kMsgBadSettings, key));
      throw CUserException();
    }
    if (agent_type != type) continue;
    AGENT_ENTRY& entry = entries[0];
    entry.key = key;
    entry.type = agent_type;
    entry.library = library;
    entry.sourceId = SourceIdOf(agent_type);
    entry.enabled = enable;
    GetAgentRoot(agent_type, &entry.root);
    if (enable != 0) {
      // Unlike Load(), a failed load keeps the configured type and only marks the entry disabled.
      if (LoadAgent(0) == 1) {
        result = 1;
      } else {
        entry.enabled = 0;
      }
    }
    break;
  }
  return result;
}

// Returns 1 on success and 0 on failure, reporting each failure. The pointers are cleared first,
// so a failure leaves no stale table behind.
int CAgent::LoadAgent(unsigned long position) {
  AGENT_ENTRY& entry = entries[position];
  entry.module = nullptr;
  entry.vectors = nullptr;
  platform::HMODULE module = platform::LoadLibrary(entry.library);
  if (!module) {
    Report(__LINE__, FormatMessage(kMsgLoadFailed, entry.key, SystemErrorText()));
    return 0;
  }
  bool ok = false;
  auto init = platform::GetProc<AGENT_INIT_FN>(module, kEntryPoint);
  if (!init) {
    Report(__LINE__, FormatMessage(kMsgNoEntryPoint, entry.key, SystemErrorText()));
  } else {
    AGENT_VECTORS* vectors = nullptr;
    const char* name = nullptr;
    // An agent that answers 0 without its table could not be called: it
    // counts as one that failed to initialise.
    if (init(entry.key.c_str(), &WriteToLog, GetLanguage(), &vectors, &name) != 0 || !vectors) {
      Report(__LINE__, FormatMessage(kMsgInitFailed, entry.key));
    } else {
      entry.module = module;
      entry.vectors = vectors;
      // A null display name becomes empty.
      entry.name = name ? name : "";
      ok = true;
    }
  }
  if (ok) return 1;
  // On any failure, the library opened above is released again.
  if (!platform::FreeLibrary(module))
    Report(__LINE__, FormatMessage(kMsgFreeFailed, entry.name, SystemErrorText()));
  return 0;
}

// DeInit runs before the library is freed, since its code lives in that library. The enabled field
// is not touched; the callers set it.
void CAgent::UnloadAgent(unsigned long position) {
  AGENT_ENTRY& entry = entries[position];
  if (entry.vectors && entry.vectors->DeInit && entry.vectors->DeInit() != 0)
    Report(__LINE__, FormatMessage(kMsgDeInitFailed, entry.name, SystemErrorText()));
  if (entry.module && !platform::FreeLibrary(static_cast<platform::HMODULE>(entry.module)))
    Report(__LINE__, FormatMessage(kMsgFreeFailed, entry.name, SystemErrorText()));
  entry.module = nullptr;
  entry.vectors = nullptr;
}

void CAgent::GetAgentRoot(unsigned long type, std::string* root) {
  const std::vector<std::string> roots = EnumRoots(static_cast<uint32_t>(type));
  // An agent without roots has an empty root.
  root->clear();
  // Only the first root the store lists for the type is kept.
  if (!roots.empty()) *root = roots.front();
}

int CAgent::GetIndexEnabled(unsigned long type, unsigned long* index) {
  for (unsigned long i = 0; i < entries.size(); ++i) {
    // Only enabled == 1 matches; an entry enabled with 2 is passed over.
    if (entries[i].type == type && entries[i].enabled == 1) {
      *index = i;
      return 1;
    }
  }
  return 0;
}

int CAgent::GetIndexTotal(unsigned long type, unsigned long* index) {
  for (unsigned long i = 0; i < entries.size(); ++i) {
    // The first entry of the type, whatever its enabled value.
    if (entries[i].type == type) {
      *index = i;
      return 1;
    }
  }
  return 0;
}

unsigned long CAgent::GetCountEnabled() {
  unsigned long n = 0;
  for (const AGENT_ENTRY& entry : entries)
    if (entry.enabled == 1) ++n;
  return n;
}

// Set by the Load calls: every entry of the table, including broken and disabled ones.
unsigned long CAgent::GetCountTotal() { return count; }

void CAgent::SetEnable(unsigned long type, int enable) {
  unsigned long i = 0;
  // Unknown types and unchanged values are ignored.
  if (!GetIndexTotal(type, &i)) return;
  AGENT_ENTRY& entry = entries[i];
  if (entry.enabled == enable) return;
  if (enable == 1) {
    // An entry loaded under another enable value (2, say) keeps its
    // library rather than loading and initialising it a second time.
    if (!entry.vectors && LoadAgent(i) != 1) return;
    entry.enabled = 1;
    // The store is written only after the change has taken effect.
    SetRegValue(entry.key.c_str(), "Enable", uint32_t{1});
  } else {
    // Any value other than 1 disables. For example, SetEnable(type, 2) on an entry holding 1
    // unloads it and stores 0.
    UnloadAgent(i);
    entry.enabled = 0;
    SetRegValue(entry.key.c_str(), "Enable", uint32_t{0});
  }
}
