// The number of documents a query matches: exact, or exact up to a threshold.
#ifndef TREVALO_ENGINE_MATCH_COUNT_H_
#define TREVALO_ENGINE_MATCH_COUNT_H_

#include <xapian.h>

namespace trvidx {

// Counts every match of query in db. A query that matches a union of plain
// terms (ORs of terms; AND_MAYBE matches what its first operand matches) is
// counted from the posting lists alone, without weighing a document, and a
// single term from the frequencies of matches, a match set of a query that
// holds query's terms; any other query is run through the matcher. May throw
// Xapian::Error and std::bad_alloc.
Xapian::doccount CountMatches(const Xapian::Database& db, const Xapian::Query& query,
                              const Xapian::MSet& matches);

// The total of query's matches, given a match set of its first page: exact
// when page's bounds meet or, counted without weighing, when at most up_to
// documents match; else Xapian's estimate within its bounds, at least up_to.
// May throw Xapian::Error and std::bad_alloc.
Xapian::doccount TotalMatches(const Xapian::Database& db, const Xapian::Query& query,
                              const Xapian::MSet& page, Xapian::doccount up_to);

}  // namespace trvidx

#endif  // TREVALO_ENGINE_MATCH_COUNT_H_
