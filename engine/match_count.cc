// Match counts: exact ones from the posting lists where the query allows
// it, else from the matcher told to look at every document; totals that
// stop counting at a threshold.
#include "match_count.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace trvidx {
namespace {

// Adds the terms of query to terms when it matches a union of plain terms
// (OR and SYNONYM of terms, AND_MAYBE of such a union, or nothing); false
// for anything else.
bool CollectUnionTerms(const Xapian::Query& query, std::vector<std::string>* terms) {
  switch (query.get_type()) {
    case Xapian::Query::LEAF_TERM:
      terms->push_back(*query.get_terms_begin());
      return true;
    case Xapian::Query::LEAF_MATCH_NOTHING:
      return true;
    case Xapian::Query::OP_AND_MAYBE:
      // Matches what its first operand matches; the others only weigh.
      return CollectUnionTerms(query.get_subquery(0), terms);
    case Xapian::Query::OP_OR:
    case Xapian::Query::OP_SYNONYM:
      for (size_t i = 0; i < query.get_num_subqueries(); ++i)
        if (!CollectUnionTerms(query.get_subquery(i), terms)) return false;
      return true;
    default:
      return false;
  }
}

// The number of documents holding at least one of terms (sorted, unique),
// with their frequencies from matches.
Xapian::doccount CountUnion(const Xapian::Database& db, const std::vector<std::string>& terms,
                            const Xapian::MSet& matches) {
  if (terms.size() == 1) return matches.get_termfreq(terms[0]);
  uint64_t postings = 0;
  for (const std::string& t : terms) postings += matches.get_termfreq(t);
  Xapian::docid last = db.get_lastdocid();
  if (last / 64 + 1 <= postings) {
    // Dense: one bit per document is cheaper than sorting the postings.
    std::vector<uint64_t> seen(last / 64 + 1);
    Xapian::doccount count = 0;
    for (const std::string& t : terms) {
      for (auto it = db.postlist_begin(t), end = db.postlist_end(t); it != end; ++it) {
        Xapian::docid id = *it;
        uint64_t bit = uint64_t{1} << (id % 64);
        if ((seen[id / 64] & bit) == 0) {
          seen[id / 64] |= bit;
          ++count;
        }
      }
    }
    return count;
  }
  std::vector<Xapian::docid> ids;
  ids.reserve(postings);
  for (const std::string& t : terms)
    for (auto it = db.postlist_begin(t), end = db.postlist_end(t); it != end; ++it) ids.push_back(*it);
  std::sort(ids.begin(), ids.end());
  return static_cast<Xapian::doccount>(std::unique(ids.begin(), ids.end()) - ids.begin());
}

}  // namespace

Xapian::doccount CountMatches(const Xapian::Database& db, const Xapian::Query& query,
                              const Xapian::MSet& matches) {
  std::vector<std::string> terms;
  if (CollectUnionTerms(query, &terms)) {
    std::sort(terms.begin(), terms.end());
    terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
    return terms.empty() ? 0 : CountUnion(db, terms, matches);
  }
  Xapian::Enquire counter(db);
  counter.set_query(query);
  counter.set_weighting_scheme(Xapian::BoolWeight());
  return counter.get_mset(0, 0, db.get_doccount()).get_matches_estimated();
}

Xapian::doccount TotalMatches(const Xapian::Database& db, const Xapian::Query& query,
                              const Xapian::MSet& page, Xapian::doccount up_to) {
  // The bounds meet when the matcher knows the count (a single word, every
  // match seen). A lower bound of up_to or more (an OR with a word that
  // frequent) needs no counting at all, as with Xapian's own defaults.
  Xapian::MSet matches = page;
  if (matches.get_matches_lower_bound() != matches.get_matches_upper_bound() &&
      matches.get_matches_lower_bound() < up_to) {
    // Whether more than up_to match: the matcher looks at no more than that
    // many, unweighed.
    Xapian::Enquire counter(db);
    counter.set_query(query);
    counter.set_weighting_scheme(Xapian::BoolWeight());
    matches = counter.get_mset(0, 0, up_to);
  }
  Xapian::doccount lower = matches.get_matches_lower_bound(), upper = matches.get_matches_upper_bound();
  if (lower == upper) return lower;
  if (lower < up_to) return CountMatches(db, query, page);  // the matcher could not bound it
  return std::clamp(matches.get_matches_estimated(), lower, upper);
}

}  // namespace trvidx
