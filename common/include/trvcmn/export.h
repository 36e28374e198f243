// TRVCMN_EXPORT marks what trvcmn.so exports; everything else stays hidden.
#ifndef TREVALO_TRVCMN_EXPORT_H_
#define TREVALO_TRVCMN_EXPORT_H_

#define TRVCMN_EXPORT __attribute__((visibility("default")))

#endif  // TREVALO_TRVCMN_EXPORT_H_
