// The exact number of documents a query matches.
#ifndef TREVALO_ENGINE_MATCH_COUNT_H_
#define TREVALO_ENGINE_MATCH_COUNT_H_

#include <xapian.h>

namespace trvidx {

// Counts every match of query in db. A query that matches a union of plain
// terms (ORs of terms; AND_MAYBE matches what its first operand matches) is
// counted from the posting lists alone, without weighing a document; any
// other query is run through the matcher. May throw Xapian::Error and
// std::bad_alloc.
Xapian::doccount CountMatches(const Xapian::Database& db, const Xapian::Query& query);

}  // namespace trvidx

#endif  // TREVALO_ENGINE_MATCH_COUNT_H_
