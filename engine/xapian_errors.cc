// Mapping what the engine caught to system codes.
#include "xapian_errors.h"

#include <xapian.h>

#include <new>

#include "platform/error_codes.h"

namespace trvidx {

uint32_t CodeOfCaughtFailure() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return platform::ERROR_NOT_ENOUGH_MEMORY;
  } catch (const Xapian::DatabaseCorruptError&) {
    return platform::ERROR_INTERNAL_DB_CORRUPTION;
  } catch (const Xapian::DatabaseError&) {
    return platform::ERROR_OPEN_FAILED;
  } catch (const Xapian::NetworkError&) {
    // A remote shard refused, went silent past its timeout or hung up.
    return platform::ERROR_OPEN_FAILED;
  } catch (...) {
    return platform::ERROR_GEN_FAILURE;
  }
}

}  // namespace trvidx
