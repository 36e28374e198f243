// What the SAFEARRAY and VARIANT code of this folder share.
#ifndef TREVALO_PLATFORM_OLE_SAFEARRAY_INTERNAL_H_
#define TREVALO_PLATFORM_OLE_SAFEARRAY_INTERNAL_H_

#include "platform/ole.h"

namespace platform {

// One dimension, an element type we hold, and storage of that type's size.
bool WellFormedArray(const SAFEARRAY* array);

}  // namespace platform

#endif  // TREVALO_PLATFORM_OLE_SAFEARRAY_INTERNAL_H_
