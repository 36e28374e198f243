// The indexing operations of an agent: slots 1-3 and 11-19 of its
// AGENT_VECTORS, which the search client never calls. The indexer uses them
// to list the documents under each root of an agent, to tell which changed,
// and to read the properties and the text it puts into the index.
//
// Conventions shared by every slot here and by our agents' reading slots:
//   - results are system error codes: 0 for success, ERROR_NO_MORE_ITEMS
//     (259) at the end of an enumeration, ERROR_BAD_FORMAT (11) for a
//     document that holds no text worth indexing (binary data), and the code
//     of the failure otherwise (ERROR_FILE_NOT_FOUND 2, ERROR_ACCESS_DENIED 5,
//     ERROR_READ_FAULT 30, ERROR_INVALID_PARAMETER 87, ...);
//   - texts are zero-terminated; texts meant for people and for the index
//     (titles, subjects, authors, locations, body text) are CP1252; object
//     handles carry the agent's raw locator bytes;
//   - times are nanoseconds since 1970-01-01 UTC (int64_t);
//   - a slot an agent does not offer is null; callers test before calling.
// Every agent library built for this system follows these conventions.
#ifndef TREVALO_TRVCMN_AGENT_SLOTS_H_
#define TREVALO_TRVCMN_AGENT_SLOTS_H_

#include <cstddef>
#include <cstdint>

#include "trvcmn/object.h"

extern "C" {

// One document found by an enumeration. Everything it points to belongs to
// the enumeration and stays valid until the next EnumNext or EnumEnd.
struct AGENT_DOC_ENTRY {
  const OBJECT_HANDLE* handle;  // the document's handle (copy it to keep it)
  int64_t modified;             // last change; a new value means "read it again"
  uint64_t size;                // bytes of the stored document
  const char* location;         // where the document is, CP1252, for messages
};

// What the indexer stores for one document. Owned by the agent; released with
// FreeDocument. No pointer is null: absent texts are empty.
struct AGENT_DOCUMENT {
  const char* title;      // the document's own title, else its file name
  const char* subject;    // a description the document gives of itself
  const char* author;     // the author the document names
  const char* location;   // where the document is (for a file, its path)
  const char* extension;  // lower-case kind of the document ("txt", "html")
  int64_t date;           // the document's date (the file's modification time)
  int64_t modified;       // the same stamp as AGENT_DOC_ENTRY::modified
  const char* text;       // the text for the index, CP1252, textLength bytes
  size_t textLength;
  // Further fields the document names (a message's "from", "to", "cc"):
  // fieldCount pairs of texts, name then value, in fields; a name is
  // letters and digits, a value CP1252. fields is null when fieldCount is 0.
  const char* const* fields;
  size_t fieldCount;
};

// Slot 1. Starts listing the documents under one root of the agent: root is
// a root key as EnumRoots lists it (its "Path" names the location), or null
// for every root of the agent. *enumeration receives the agent's handle of
// the listing, to be ended with EnumEnd whatever happens.
typedef int (*AGENT_ENUM_BEGIN_FN)(const char* root, AGENT_COOKIE* enumeration);
// Slot 2. 0 and the next document in *entry; ERROR_NO_MORE_ITEMS when all
// were listed. Documents that cannot be listed are left out (and logged).
// AGENT_ENUM_INCOMPLETE when a part of the listing (a folder) could not be
// read: entry->handle then holds the bytes that begin the handle of every
// document that part holds, entry->location names it, and the next call goes
// on with the rest. The indexer keeps those documents as they are.
typedef int (*AGENT_ENUM_NEXT_FN)(AGENT_COOKIE enumeration, AGENT_DOC_ENTRY* entry);
// Slot 3. Ends the listing and releases everything it held.
typedef int (*AGENT_ENUM_END_FN)(AGENT_COOKIE enumeration);

// Slot 11. Reads what the index keeps of one document into a new record
// (*document, released with FreeDocument). ERROR_BAD_FORMAT for a document
// without text worth indexing; the agent logs why it skipped it.
typedef int (*AGENT_GET_DOCUMENT_FN)(const OBJECT_HANDLE* handle, AGENT_DOCUMENT** document);
// Slot 12. Releases a record of GetDocument; null is allowed.
typedef void (*AGENT_FREE_DOCUMENT_FN)(AGENT_DOCUMENT* document);
// Slot 13 is reserved and null.
// Slot 14. The location of a root (a root key as EnumRoots lists it), raw
// bytes with a zero byte, into buffer of size bytes; *needed gets the bytes
// needed including the zero byte, and ERROR_INSUFFICIENT_BUFFER (122) comes
// back when buffer is too small. The indexer watches this location.
typedef int (*AGENT_GET_ROOT_LOCATION_FN)(const char* root, char* buffer, unsigned long size,
                                          unsigned long* needed);
// Slot 15, AGENT_VECTORS::reserved[AGENT_SLOT_SET_CANCEL] (null when the
// agent does not offer it). Gives the agent a question to ask while it reads
// a document (GetDocument): once cancelled(context) answers nonzero, it stops
// within a fraction of a second, ends the programs it started for that
// document, and returns AGENT_ERROR_CANCELLED. A null cancelled withdraws the
// question. cancelled may be asked from any thread.
typedef int (*AGENT_CANCELLED_FN)(void* context);
typedef void (*AGENT_SET_CANCEL_FN)(AGENT_CANCELLED_FN cancelled, void* context);
// Slot 16, AGENT_VECTORS::reserved[AGENT_SLOT_CONCURRENT_READS] (null when
// the agent does not offer it). Nonzero when GetDocument and FreeDocument
// may run on several threads at once, each call on a handle and record of
// its own; the indexer then reads the agent's documents on all its workers.
// Without it, they are read on one thread, one at a time. Listing and the
// other slots are always called from one thread at a time.
typedef int (*AGENT_CONCURRENT_READS_FN)(void);
enum { AGENT_SLOT_SET_CANCEL = 0, AGENT_SLOT_CONCURRENT_READS = 1 };
// Slots 17-19 are reserved and null.

// Codes of the indexing slots beyond the common ones.
enum {
  AGENT_ERROR_TOO_LARGE = 223,    // ERROR_FILE_TOO_LARGE: past the agent's size limit
  AGENT_ENUM_INCOMPLETE = 299,    // ERROR_PARTIAL_COPY: see EnumNext
  AGENT_ERROR_CANCELLED = 1223,   // ERROR_CANCELLED: the indexer called the read off
  AGENT_ERROR_TIMEOUT = 1460,     // ERROR_TIMEOUT: reading took longer than the agent allows
};

// Information ids of our agents' GetInfo (reading slot 9).
enum {
  AGENT_INFO_SIZE = 1,      // info: uint64_t, bytes of the object
  AGENT_INFO_MODIFIED = 2,  // info: int64_t, last change in nanoseconds
};
// Seek origins of our agents' Seek (reading slot 7), as in lseek.
enum {
  AGENT_SEEK_BEGIN = 0,
  AGENT_SEEK_CURRENT = 1,
  AGENT_SEEK_END = 2,
};

}  // extern "C"

#endif  // TREVALO_TRVCMN_AGENT_SLOTS_H_
