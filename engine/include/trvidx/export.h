// TRVIDX_EXPORT marks what trvidx.so exports; everything else stays hidden.
#ifndef TREVALO_TRVIDX_EXPORT_H_
#define TREVALO_TRVIDX_EXPORT_H_

#define TRVIDX_EXPORT __attribute__((visibility("default")))

#endif  // TREVALO_TRVIDX_EXPORT_H_
