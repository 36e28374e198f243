// The schema extension run and its steps. Every step returns a result code
// (negative = failure) and releases what it bound on every path.
#ifndef TREVALO_SCHEMAEXT_SCHEMA_RUN_H_
#define TREVALO_SCHEMAEXT_SCHEMA_RUN_H_

#include <span>
#include <string>

#include "platform/adsi.h"
#include "schema_definitions.h"

namespace schemaext {

using platform::ComPtr;
using platform::HRESULT;

// Exit status of the run (documented in the README and in --help).
enum ExitStatus : int {
  kExitComplete = 0,       // every step done, nothing failed
  kExitWithFailures = 1,   // every step done, something failed (see output)
  kExitEndedEarly = 2,     // the run ended before creating anything
  kExitUsage = 64,         // called with arguments it does not take
};

// Finds the schema master's DNS host name and binds its schema container.
// Hands out nothing unless the last bind succeeded.
HRESULT FindSchemaMaster(std::u16string* host, ComPtr<platform::IADs>* container);

// 0: the user may create attribute and class schema objects; 1: not.
HRESULT CheckSchemaRights(platform::IADs* container);

// 0: the schema master accepts schema updates; 1: left as it was; negative:
// its registry cannot be reached or read. Asks through the presenter.
HRESULT EnsureSchemaWriteable(const std::u16string& host);

// Searches the container's children for each probe in turn until the first
// conflict, which sets *conflict and *name.
HRESULT CheckNamingConflicts(platform::IADs* container, std::span<const ConflictProbe> probes, bool* conflict,
                             std::u16string* name);

// Whether any creation failed; each failure is reported as it happens.
bool CreateAttributeDefinitions(platform::IDirectoryObject* container);
bool CreateClassDefinitions(platform::IDirectoryObject* container);

// Asks the schema master to reload its schema (schemaUpdateNow on its root DSE).
HRESULT RefreshSchemaCache(const std::u16string& host);

// 0 on success, 1 on failure (reported).
int AttachAuxiliaryClass(std::u16string_view class_name, const std::u16string& class_path);

// A failing row fetch of the conflict check is tried this many times in all.
inline constexpr int kRowFetchAttempts = 3;

struct RunOptions {
  // Where the closing prompt reads its key. Without a terminal there the run
  // ends without waiting.
  int key_fd = 0;
};

// The whole run, from COM initialisation to the closing prompt.
int RunSchemaExtension(const RunOptions& options);

}  // namespace schemaext

#endif  // TREVALO_SCHEMAEXT_SCHEMA_RUN_H_
