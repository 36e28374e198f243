// The gateway table: every enabled gateway registered below the
// configuration root's "Gateways" key, with the operation table each one's
// library returned.
//
// A gateway is a plug-in library for programs outside the toolkit. It
// exports
//
//   extern "C" int initGateway(const char* key, const char* language,
//                              GATEWAY_VECTORS** vectors);
//
// key is the gateway's registry key below HKEY_CURRENT_USER, language the
// installation's language code. It sets *vectors to its table, which must
// stay valid until its DeInit has returned; its result is not examined.
#ifndef TREVALO_TRVCMN_GATEWAY_H_
#define TREVALO_TRVCMN_GATEWAY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "trvcmn/export.h"

extern "C" {

// Slot 17: called once when the table is destroyed; its result is not
// examined.
typedef int (*GATEWAY_DEINIT_FN)();

// The operation table a gateway returns: at least 17 slots. Slots 1 to 16
// belong to the gateway and its programs; the table calls none of them.
struct GATEWAY_VECTORS {
  void* slots[16];            // 1-16
  GATEWAY_DEINIT_FN DeInit;   // 17
};

typedef int (*GATEWAY_INIT_FN)(const char* key, const char* language, GATEWAY_VECTORS** vectors);

}  // extern "C"

static_assert(offsetof(GATEWAY_VECTORS, DeInit) == 16 * sizeof(void*), "DeInit is slot 17");

// One loaded gateway.
struct GATEWAY_ENTRY {
  void* module = nullptr;              // the loaded library
  GATEWAY_VECTORS* vectors = nullptr;  // the table initGateway returned
  uint32_t type = 0;                   // "Type"; 0 when the record has none
  std::string name;                    // "Name"; empty when the record has none
};

// Reports nothing and logs nothing: callers learn what was loaded from
// GetCount and GetIndex. Used by one thread at a time.
//
// Not copyable: a table owns its loaded libraries, which only one table
// may de-initialise and free.
class TRVCMN_EXPORT CGateway {
 public:
  // Loads every enabled gateway ("Enable" missing counts as enabled), in
  // the store's order of the keys; a gateway whose library does not load,
  // lacks initGateway or returns no table is skipped and takes no
  // position. Listing the gateways creates the "Gateways" key when absent.
  CGateway();
  // Loads the first gateway whose "Type" is type, enabled or not; an empty
  // table when there is none or it cannot be loaded.
  explicit CGateway(unsigned long type);
  // Calls each gateway's DeInit, then frees its library.
  ~CGateway();
  CGateway(const CGateway&) = delete;
  CGateway& operator=(const CGateway&) = delete;

  // The position of the first entry with that type, or GetCount() when no
  // entry has it.
  unsigned long GetIndex(unsigned long type);
  unsigned long GetCount();

  std::vector<GATEWAY_ENTRY> entries;  // packed from position 0
  uint32_t count;

 private:
  // Loads library for entry (its type and name already set); false when it
  // was skipped.
  bool LoadGateway(const std::string& key, const std::string& library, GATEWAY_ENTRY* entry);
};

#endif  // TREVALO_TRVCMN_GATEWAY_H_
