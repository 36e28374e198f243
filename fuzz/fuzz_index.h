// A small in-memory index for the engine's parser fuzzers: words, field
// terms, source tags and dates, so that wildcards expand and open date
// ranges find their bounds; and running a parsed query on it.
#ifndef TREVALO_FUZZ_FUZZ_INDEX_H_
#define TREVALO_FUZZ_FUZZ_INDEX_H_

#include <xapian.h>

namespace fuzz {

const Xapian::Database& FuzzIndex();

// Runs query on FuzzIndex() as a search would. A query that the parser
// accepted but Xapian refuses is a fault: printed, then abort().
void RunOnIndex(const Xapian::Query& query);

}  // namespace fuzz

#endif  // TREVALO_FUZZ_FUZZ_INDEX_H_
