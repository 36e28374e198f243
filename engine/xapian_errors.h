// The system code of a failure the engine caught: one map for searching and
// indexing alike.
#ifndef TREVALO_ENGINE_XAPIAN_ERRORS_H_
#define TREVALO_ENGINE_XAPIAN_ERRORS_H_

#include <cstdint>

namespace trvidx {

// The code of the exception being handled. Call only inside a catch block.
// A damaged index is ERROR_INTERNAL_DB_CORRUPTION; any other database
// failure (opening, locking, reading or writing it, or reaching a remote
// shard) ERROR_OPEN_FAILED;
// memory ERROR_NOT_ENOUGH_MEMORY; anything else ERROR_GEN_FAILURE.
uint32_t CodeOfCaughtFailure();

}  // namespace trvidx

#endif  // TREVALO_ENGINE_XAPIAN_ERRORS_H_
