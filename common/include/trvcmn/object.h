// Object handles, object strings and reading an object through its agent.
//
// Every indexed document (an object) belongs to one agent and is located by
// an OBJECT_HANDLE that only that agent understands. The object string is the
// handle's printable form, which travels through the front end's text
// interface and comes back from outside the process; decoding it therefore
// checks every character and length before anything is allocated.
//
// Object string: 16 + 2 * length upper-case hexadecimal digits, two per byte,
// high half-byte first: the type (4 bytes, least significant first), the
// handle's length (4 bytes, least significant first), then the data bytes.
// Type 3 with the handle AB 01 is "0300000002000000AB01".
#ifndef TREVALO_TRVCMN_OBJECT_H_
#define TREVALO_TRVCMN_OBJECT_H_

#include <cstdint>
#include <string>

#include "trvcmn/export.h"

extern "C" {

// An agent's locator of one object: length data bytes, opaque to everybody
// but the agent. Allocated with AllocObjectHandle, released with
// FreeObjectHandle.
struct OBJECT_HANDLE {
  uint32_t length;
  unsigned char data[];
};

// The agent's own handle of an open object.
typedef uintptr_t AGENT_COOKIE;
// What Open leaves in the cookie when the object cannot be opened.
#define AGENT_COOKIE_INVALID (~static_cast<AGENT_COOKIE>(0))

// An agent's seven object-reading operations, slots 4 to 10 of its
// AGENT_VECTORS. Results are the agent's own ints; see agent_slots.h for
// what our agents return.
typedef int (*AGENT_OPEN_FN)(AGENT_COOKIE* cookie, OBJECT_HANDLE* handle);
typedef int (*AGENT_READ_FN)(AGENT_COOKIE cookie, unsigned char* buffer, unsigned long size,
                             unsigned long* got);
typedef int (*AGENT_READ_ATTRIBUTES_FN)(AGENT_COOKIE cookie, long* out, unsigned char* buffer,
                                        unsigned long size, unsigned long* needed,
                                        unsigned long* count);
typedef int (*AGENT_SEEK_FN)(AGENT_COOKIE cookie, unsigned long origin, long offset);
typedef int (*AGENT_TELL_FN)(AGENT_COOKIE cookie, unsigned long* position);
typedef int (*AGENT_GET_INFO_FN)(AGENT_COOKIE cookie, unsigned long id, void* info);
typedef int (*AGENT_CLOSE_FN)(AGENT_COOKIE cookie);

struct READ_VECTORS {
  // 0 and a cookie when the object is reachable; otherwise nonzero and the
  // cookie set to AGENT_COOKIE_INVALID.
  AGENT_OPEN_FN Open;
  // 0 while data was delivered (*got bytes, at most size); nonzero once the
  // object is exhausted or cannot be read.
  AGENT_READ_FN Read;
  // With no buffer and size 0: *needed bytes and *count attributes. With a
  // buffer of that size: *count pairs of text pointers (name, value) at its
  // start, the texts stored behind them in the same buffer.
  AGENT_READ_ATTRIBUTES_FN ReadAttributes;
  AGENT_SEEK_FN Seek;
  AGENT_TELL_FN Tell;
  AGENT_GET_INFO_FN GetInfo;
  AGENT_CLOSE_FN Close;
};

// A connection made by rIoConnect: 15 pointer-sized words. Words 0-5 hold
// the rIo operations, each taking the connection (as an integer) first, so
// that a consumer handed only the connection can read the object.
enum {
  OBJCONN_CLOSE = 0,
  OBJCONN_READ = 1,
  OBJCONN_WRITE = 2,  // always 0: objects are read-only
  OBJCONN_SEEK = 3,
  OBJCONN_TELL = 4,
  OBJCONN_GET_INFO = 5,
  OBJCONN_OPEN = 6,  // always 0
  OBJCONN_TAG = 12,
  OBJCONN_VECTORS = 13,
  OBJCONN_COOKIE = 14,
  OBJCONN_WORDS = 15,
};
struct OBJECT_CONNECTION {
  uintptr_t words[OBJCONN_WORDS];
};
// The value of word 12 of every live connection.
#define OBJCONN_TAG_VALUE (static_cast<uintptr_t>(0x6F424A43u))
// What rIoConnect returns when the agent cannot open the object.
#define OBJCONN_FAILED (reinterpret_cast<OBJECT_CONNECTION*>(~static_cast<uintptr_t>(0)))
// What the rIo operations return for a value that is not a live connection.
#define RIO_NOT_CONNECTION (-4)

}  // extern "C"

// A handle of length bytes, data zeroed; null when memory is short.
TRVCMN_EXPORT OBJECT_HANDLE* AllocObjectHandle(uint32_t length);
// Releases a handle from AllocObjectHandle or ObjectStringToObject; null is
// allowed.
TRVCMN_EXPORT void FreeObjectHandle(OBJECT_HANDLE* handle);

// Appends the object string of type and handle to text.
TRVCMN_EXPORT void ObjectToObjectString(unsigned long type, OBJECT_HANDLE* handle,
                                        std::string& text);

// Decodes an object string. On success returns 1, sets *type and *handle to
// a new handle (release with FreeObjectHandle). A text that is null, shorter
// than its length field claims, longer, or holding anything but upper-case
// hexadecimal digits returns 0 with *handle null, *type untouched and the
// last error ERROR_INVALID_DATA.
TRVCMN_EXPORT int ObjectStringToObject(const char* text, unsigned long* type,
                                       OBJECT_HANDLE** handle);

// Opens handle through vectors (the address of slot 4 of the agent's
// AGENT_VECTORS). Returns a new connection, or OBJCONN_FAILED when Open
// failed and left the cookie invalid, or when the agent offers no Open or no
// Close. The caller keeps handle valid until rIoCloseObject.
TRVCMN_EXPORT OBJECT_CONNECTION* rIoConnect(OBJECT_HANDLE* handle, READ_VECTORS* vectors);

// Each returns the agent's result unchanged, ERROR_NOT_SUPPORTED for an
// operation the agent does not offer, or RIO_NOT_CONNECTION without calling
// the agent when connection is not a live connection.
TRVCMN_EXPORT int rIoReadObject(uintptr_t connection, unsigned char* buffer, unsigned long size,
                                unsigned long* got);
TRVCMN_EXPORT int rIoReadObjectAttributes(uintptr_t connection, long* out,
                                          unsigned char* buffer, unsigned long size,
                                          unsigned long* needed, unsigned long* count);
TRVCMN_EXPORT int rIoSeekObject(uintptr_t connection, unsigned short origin, long offset);
TRVCMN_EXPORT int rIoTellObject(uintptr_t connection, unsigned long* position);
TRVCMN_EXPORT int rIoGetInfoObject(uintptr_t connection, unsigned long id, void* info);
// Closes the object and frees the connection whatever the agent's Close
// answers; returns that answer.
TRVCMN_EXPORT int rIoCloseObject(uintptr_t connection);

#endif  // TREVALO_TRVCMN_OBJECT_H_
