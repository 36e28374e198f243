// The search functions of the index engine trvidx, linked by the client
// bridge under these unmangled names.
//
// Conventions for every function here:
//  - The result is 0 on success, else a system error code or one of the
//    engine codes below. No exception leaves the library.
//  - A search handle comes from IdxStartSearch and stays valid until
//    IdxEndSearch. An unknown or ended handle answers ERROR_INVALID_HANDLE (6)
//    and nothing is touched.
//  - Opening the index: missing or unopenable 110, corrupt 1358; no memory 8.
//  - Texts are CP1252 bytes.
//
// The query text is a boolean expression that filters; the ranking text
// orders the hits (BM25) and never removes one. With an empty query text the
// ranking words decide what matches; with both empty nothing matches.
//
// Query syntax (operators from loosest to tightest binding):
//   a OR b, a | b      either
//   a & b, a b         both (terms side by side without an operator: both)
//   a ~ b              near: a and b within 10 words of each other, in any
//                      order; operands are words, wildcards or phrases
//   !a                 not; "!a" alone is every document without a
//   (...)              grouping
//   "a b c"            phrase: the words next to each other, in this order
//   ab*, a*c, *        wildcard: "*" stands for any run of characters
//   name:value         field term; name:"a phrase" and name:ab* too. Any
//                      field an agent reports; names are case-insensitive
//   ptva:xx<hex>       the documents of the agent of that type
//   [dd/mm/yyyy-dd/mm/yyyy]  documents dated within these days (local
//                      time), both ends included; either end may be empty
// Words are runs of letters and digits, compared without regard to case;
// other characters inside a term split it into a phrase ("foo-bar").
//
// Hits come back by descending rank; hits of equal rank (all of them when no
// ranking word matches) newest first.
#ifndef TREVALO_TRVIDX_TRVIDX_H_
#define TREVALO_TRVIDX_TRVIDX_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "trvidx/export.h"
#include "trvidx/search_codes.h"

// Longest query or ranking text, in bytes, and deepest nesting of brackets
// that a search takes.
inline constexpr size_t IDX_MAX_TEXT_LENGTH = 65536;
inline constexpr int IDX_MAX_NESTING = 100;

// Engine codes of a query text that cannot be run: IDX_E_* in
// trvidx/search_codes.h.

// One word of the ranking text (a phrase counts as one word, its words joined
// by single spaces) and the number of hits of the search that hold it.
struct IDXHITWORDSSTRUCT {
  int32_t hits;
  int32_t reserved;  // not used
  int32_t status;    // 1: the index holds no such word; 0: it does
  std::string word;
};

// One hit, variable length, laid out as:
//   +0 int32 rank (0..100)   +4 int32 date, seconds since 1970-01-01 UTC
//   +8 uint32 agent type     +12..+28 uint32 lengths of title, subject,
//   author, location, text, each counting its NUL, 0 when absent
//   +32 uint32 object handle length L, its L bytes from +36, then the five
//   present texts back to back, NUL-terminated, in the order above.
struct PTVSEARCHRESULT {
  int32_t rank;
  int32_t date;
  uint32_t type;
  uint32_t titleLength;
  uint32_t subjectLength;
  uint32_t authorLength;
  uint32_t locationLength;
  uint32_t textLength;
  uint32_t handleLength;
  unsigned char data[4];  // handle bytes, then the texts; really longer
};
// The layout is a contract with every decoder of the record.
static_assert(offsetof(PTVSEARCHRESULT, rank) == 0);
static_assert(offsetof(PTVSEARCHRESULT, date) == 4);
static_assert(offsetof(PTVSEARCHRESULT, type) == 8);
static_assert(offsetof(PTVSEARCHRESULT, titleLength) == 12);
static_assert(offsetof(PTVSEARCHRESULT, subjectLength) == 16);
static_assert(offsetof(PTVSEARCHRESULT, authorLength) == 20);
static_assert(offsetof(PTVSEARCHRESULT, locationLength) == 24);
static_assert(offsetof(PTVSEARCHRESULT, textLength) == 28);
static_assert(offsetof(PTVSEARCHRESULT, handleLength) == 32);
static_assert(offsetof(PTVSEARCHRESULT, data) == 36);
static_assert(sizeof(PTVSEARCHRESULT) == 40);

extern "C" {

// Starts a search. On success *search and *hits are set: the exact number
// of hits up to 1,000, above it an estimate no lower than 1,000. A search with no hits is not kept: *search is then null and the
// caller need not end it.
TRVIDX_EXPORT uint32_t IdxStartSearch(void** search, const char* query, const char* ranking,
                                      unsigned long* hits);

// Fills up to capacity entries, one per ranking word, in the order of the
// ranking text; *count = entries filled. When capacity is too small: 122 and
// *count = entries needed, array untouched.
TRVIDX_EXPORT uint32_t IdxSearchEnumHitWords(void* search, IDXHITWORDSSTRUCT* words, int capacity,
                                             int* count);

// Writes hit number index (0-based) into buffer. 122 with *needed set when
// size is too small; 259 past the last hit.
TRVIDX_EXPORT uint32_t IdxGetAtSearchResult(unsigned long index, void* search,
                                            PTVSEARCHRESULT* buffer, unsigned long size,
                                            unsigned long* needed);

// Writes the hit that the last IdxGetAtSearchResult of this search asked for
// (after it answered 122), with the same results.
TRVIDX_EXPORT uint32_t IdxGetSearchResult(void* search, PTVSEARCHRESULT* buffer,
                                          unsigned long size, unsigned long* needed);

TRVIDX_EXPORT uint32_t IdxEndSearch(void* search);

// The engine's debug switch: when on, each search start is written to
// standard error (query, ranking, result, hits).
TRVIDX_EXPORT int IdxGetDebug();
TRVIDX_EXPORT void IdxSetDebug(int on);

}  // extern "C"

#endif  // TREVALO_TRVIDX_TRVIDX_H_
