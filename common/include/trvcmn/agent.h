// The agent table: every agent registered below the configuration root's
// "Agents" key, with the operation table of each one that is loaded.
//
// An agent is a plug-in library serving one kind of data source. Its
// library exports
//
//   extern "C" int initAgent(const char* key, AGENT_LOG_FN log,
//                            const char* language, AGENT_VECTORS** vectors,
//                            const char** name);
//
// key is the agent's registry key below HKEY_CURRENT_USER (its settings and
// "Roots" are below it), log is WriteToLog, language the installation's
// language code. It returns 0 and sets *vectors (valid until its DeInit has
// returned) and *name (copied at once), or nonzero for failure.
#ifndef TREVALO_TRVCMN_AGENT_H_
#define TREVALO_TRVCMN_AGENT_H_

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "trvcmn/agent_slots.h"
#include "trvcmn/export.h"
#include "trvcmn/object.h"

extern "C" {

// printf-style writer into the program's log file.
typedef void (*AGENT_LOG_FN)(const char* format, ...);

// Slot 20. The names of the fields the agent fills: count text pointers at
// the start of buffer (capacity bytes), the texts stored behind them. 0, or
// ERROR_INSUFFICIENT_BUFFER (122) with *needed set when buffer is too small.
typedef int (*AGENT_GET_FIELD_NAMES_FN)(char** buffer, unsigned long capacity,
                                        unsigned long* needed, unsigned long* count);
// Slot 21. Nonzero while the agent's own debug logging is on.
typedef int (*AGENT_GET_DEBUG_FN)();
// Slot 22. Switches the agent's debug logging.
typedef void (*AGENT_SET_DEBUG_FN)(int on);
// Slot 23. 0 when the agent released everything and its library may go.
typedef int (*AGENT_DEINIT_FN)();

// The operation table an agent returns: 23 slots in this order.
struct AGENT_VECTORS {
  AGENT_ENUM_BEGIN_FN EnumBegin;                     // 1
  AGENT_ENUM_NEXT_FN EnumNext;                       // 2
  AGENT_ENUM_END_FN EnumEnd;                         // 3
  READ_VECTORS read;                                 // 4-10
  AGENT_GET_DOCUMENT_FN GetDocument;                 // 11
  AGENT_FREE_DOCUMENT_FN FreeDocument;               // 12
  void* reserved13;                                  // 13, null
  AGENT_GET_ROOT_LOCATION_FN GetRootLocation;        // 14
  void* reserved[5];                                 // 15-19: see AGENT_SLOT_SET_CANCEL and on
  AGENT_GET_FIELD_NAMES_FN GetFieldNames;            // 20
  AGENT_GET_DEBUG_FN GetDebug;                       // 21
  AGENT_SET_DEBUG_FN SetDebug;                       // 22
  AGENT_DEINIT_FN DeInit;                            // 23
};

}  // extern "C"

// Agent libraries fill this table by position: every slot sits where its
// number says, one pointer each.
namespace trvcmn::agent_layout {
constexpr size_t Slot(int number) { return (number - 1) * sizeof(void*); }
static_assert(offsetof(AGENT_VECTORS, EnumBegin) == Slot(1));
static_assert(offsetof(AGENT_VECTORS, EnumNext) == Slot(2));
static_assert(offsetof(AGENT_VECTORS, EnumEnd) == Slot(3));
static_assert(offsetof(AGENT_VECTORS, read) == Slot(4));
static_assert(offsetof(AGENT_VECTORS, read.Open) == Slot(4));
static_assert(offsetof(AGENT_VECTORS, read.Read) == Slot(5));
static_assert(offsetof(AGENT_VECTORS, read.ReadAttributes) == Slot(6));
static_assert(offsetof(AGENT_VECTORS, read.Seek) == Slot(7));
static_assert(offsetof(AGENT_VECTORS, read.Tell) == Slot(8));
static_assert(offsetof(AGENT_VECTORS, read.GetInfo) == Slot(9));
static_assert(offsetof(AGENT_VECTORS, read.Close) == Slot(10));
static_assert(offsetof(AGENT_VECTORS, GetDocument) == Slot(11));
static_assert(offsetof(AGENT_VECTORS, FreeDocument) == Slot(12));
static_assert(offsetof(AGENT_VECTORS, reserved13) == Slot(13));
static_assert(offsetof(AGENT_VECTORS, GetRootLocation) == Slot(14));
static_assert(offsetof(AGENT_VECTORS, reserved) + AGENT_SLOT_SET_CANCEL * sizeof(void*) == Slot(15));
static_assert(offsetof(AGENT_VECTORS, reserved) + AGENT_SLOT_CONCURRENT_READS * sizeof(void*) == Slot(16));
static_assert(offsetof(AGENT_VECTORS, GetFieldNames) == Slot(20));
static_assert(offsetof(AGENT_VECTORS, GetDebug) == Slot(21));
static_assert(offsetof(AGENT_VECTORS, SetDebug) == Slot(22));
static_assert(offsetof(AGENT_VECTORS, DeInit) == Slot(23));
static_assert(sizeof(AGENT_VECTORS) == Slot(24), "23 pointer-sized slots");
}  // namespace trvcmn::agent_layout

extern "C" {

typedef int (*AGENT_INIT_FN)(const char* key, AGENT_LOG_FN log, const char* language,
                             AGENT_VECTORS** vectors, const char** name);

}  // extern "C"

// Types from this value up are given to agents that failed to load; they
// never name a registered agent.
inline constexpr uint32_t kFirstSyntheticAgentType = 10000;

// One configured agent.
struct AGENT_ENTRY {
  std::string key;       // full key path below HKEY_CURRENT_USER
  uint32_t type = 0;     // "Type", or a synthetic type after a failure
  int enabled = 0;       // "Enable" as read; 0 after a failure
  void* module = nullptr;            // the loaded library, when loaded
  AGENT_VECTORS* vectors = nullptr;  // its operations, when loaded
  std::string sourceId;  // "xx" + type in lower-case hex: the index's tag
  std::string name;      // display name
  std::string root;      // key path of the agent's first root
  std::string library;   // the agent library ("DLL")
};

// Thrown by CAgent::Load(type) after the user has been told what went wrong;
// callers catch it and need not report anything more.
class TRVCMN_EXPORT CUserException : public std::exception {
 public:
  const char* what() const noexcept override;
};

// The table of configured agents. Failures while loading are shown in a
// message box and, while CommonGetDebug() is on, logged under "AGNTLOAD".
// Used by one thread at a time; message boxes block the calling thread.
//
// Not copyable: a table owns its loaded libraries, which only one table
// may de-initialise and free.
class TRVCMN_EXPORT CAgent {
 public:
  CAgent();
  // De-initialises every agent whose enabled is not 0 and frees its library.
  ~CAgent();
  CAgent(const CAgent&) = delete;
  CAgent& operator=(const CAgent&) = delete;

  // Builds the table of all registered agents, loading every enabled one.
  // An agent that fails keeps its entry, disabled, under a synthetic type.
  void Load();
  // Builds a table of one entry for type: 1 when that agent was found,
  // enabled and loaded, else 0. Throws CUserException when an agent's
  // settings cannot be read (the user has been told).
  int Load(unsigned long type);

  // 1 and the position of the first entry of type whose enabled is exactly
  // 1; else 0 and *index untouched.
  int GetIndexEnabled(unsigned long type, unsigned long* index);
  // 1 and the position of the first entry of type; else 0.
  int GetIndexTotal(unsigned long type, unsigned long* index);
  // Entries whose enabled is exactly 1.
  unsigned long GetCountEnabled();
  unsigned long GetCountTotal();
  // Loads (enable 1) or unloads (0) the agent of type and stores the new
  // state in its "Enable"; nothing happens for an unknown type or when the
  // state is already enable, and nothing is written when loading fails.
  void SetEnable(unsigned long type, int enable);

  std::vector<AGENT_ENTRY> entries;
  uint32_t count;
  uint32_t nextSyntheticType;
  int loaded;

 private:
  int LoadAgent(unsigned long position);
  void UnloadAgent(unsigned long position);
  void GetAgentRoot(unsigned long type, std::string* root);
  void FailEntry(AGENT_ENTRY& entry);
};

#endif  // TREVALO_TRVCMN_AGENT_H_
