// trvcmn's own access to the built-in character tables and to installing
// the active vectors (done once, while the library starts).
#ifndef TREVALO_COMMON_CTYPE8_STATE_H_
#define TREVALO_COMMON_CTYPE8_STATE_H_

#include "trvcmn/ctype8.h"

namespace trvcmn {

// The built-in CP1252 class table (pointer at the entry of byte 0).
const unsigned char* BuiltinClassTable();

void InstallBuiltinVectors();
// Makes all eight entries of a language library active.
void InstallLanguageVectors(const LANG_VECTORS& vectors);

}  // namespace trvcmn

#endif  // TREVALO_COMMON_CTYPE8_STATE_H_
