// Running a search: the filter from the query text, BM25 from the ranking
// words, exact totals, hits fetched a window at a time.
#include "search.h"

#include <algorithm>

#include "platform/error_codes.h"
#include "stored_object.h"
#include "terms.h"

namespace trvidx {
namespace {

// Hits fetched at a time: a page of the front end, with room to spare.
constexpr Xapian::doccount kWindow = 20;

}  // namespace

platform::Result<std::unique_ptr<Search>> Search::Start(std::string directory, Xapian::Database db,
                                                        std::string_view query,
                                                        std::string_view ranking) {
  auto filter = ParseQueryText(db, query);
  if (!filter.ok()) return filter.status();
  auto words = ParseRankingText(db, ranking);
  if (!words.ok()) return words.status();
  std::unique_ptr<Search> search(new Search(std::move(directory), std::move(db), std::move(filter.value()), std::move(words.value())));
  search->Run();
  return search;
}

Search::Search(std::string directory, Xapian::Database db, Xapian::Query filter,
               std::vector<RankingWord> ranking)
    : directory_(std::move(directory)),
      db_(std::move(db)), filter_(std::move(filter)), ranking_(std::move(ranking)) {}

void Search::Run() {
  std::vector<Xapian::Query> parts;
  for (const RankingWord& w : ranking_) parts.push_back(w.query);
  Xapian::Query rank(Xapian::Query::OP_OR, parts.begin(), parts.end());
  Xapian::Query query;
  if (filter_.empty()) {
    query = rank;
  } else {
    // The filter decides what matches but adds no weight; ranking words
    // only weigh.
    Xapian::Query filter(Xapian::Query::OP_SCALE_WEIGHT, filter_, 0.0);
    query = parts.empty() ? filter : Xapian::Query(Xapian::Query::OP_AND_MAYBE, filter, rank);
  }
  enquire_ = std::make_unique<Xapian::Enquire>(db_);
  enquire_->set_query(query);
  enquire_->set_weighting_scheme(Xapian::BM25Weight());
  // Hits of equal weight (all of them when no ranking word is present):
  // newest first.
  enquire_->set_sort_by_relevance_then_value(kDateSlot, true);
  if (query.empty()) return;
  window_first_ = 0;
  window_ = enquire_->get_mset(0, kWindow, db_.get_doccount());
  total_ = window_.get_matches_estimated();
}

void Search::Fetch(Xapian::doccount index) {
  if (index >= window_first_ && index < window_first_ + window_.size()) return;
  window_first_ = index;
  window_ = enquire_->get_mset(index, kWindow, db_.get_doccount());
}

uint32_t Search::HitWords(IDXHITWORDSSTRUCT* words, int capacity, int* count) {
  if (capacity < 0 || static_cast<size_t>(capacity) < ranking_.size()) {
    *count = static_cast<int>(ranking_.size());
    return platform::ERROR_INSUFFICIENT_BUFFER;
  }
  Xapian::Enquire counter(db_);
  for (size_t i = 0; i < ranking_.size(); ++i) {
    const RankingWord& w = ranking_[i];
    Xapian::doccount hits = 0;
    if (w.held) {
      counter.set_query(filter_.empty() ? w.query : Xapian::Query(Xapian::Query::OP_FILTER, w.query, filter_));
      hits = counter.get_mset(0, 0, db_.get_doccount()).get_matches_estimated();
    }
    words[i].hits = static_cast<int32_t>(std::min<Xapian::doccount>(hits, INT32_MAX));
    words[i].reserved = 0;
    words[i].status = w.held ? 0 : 1;
    words[i].word = w.display;
  }
  *count = static_cast<int>(ranking_.size());
  return 0;
}

uint32_t Search::Record(unsigned long index, PTVSEARCHRESULT* buffer, unsigned long size,
                        unsigned long* needed) {
  try {
    return RecordFromView(index, buffer, size, needed);
  } catch (const Xapian::DatabaseModifiedError&) {
    // The writer has moved on by more than one commit since this search
    // began, and the old view is gone: continue on the newest one.
    db_.reopen();
    window_ = Xapian::MSet();
    return RecordFromView(index, buffer, size, needed);
  }
}

uint32_t Search::RecordFromView(unsigned long index, PTVSEARCHRESULT* buffer, unsigned long size,
                                unsigned long* needed) {
  pending_.reset();
  if (index >= total_) return platform::ERROR_NO_MORE_ITEMS;
  Fetch(static_cast<Xapian::doccount>(index));
  Xapian::MSetIterator hit = window_[static_cast<Xapian::doccount>(index) - window_first_];
  std::optional<StoredObject> object = DecodeStoredObject(hit.get_document().get_data());
  if (!object) return platform::ERROR_INTERNAL_DB_CORRUPTION;
  size_t need = RecordSize(*object);
  *needed = need;
  if (buffer == nullptr || size < need) {
    pending_ = index;
    return platform::ERROR_INSUFFICIENT_BUFFER;
  }
  WriteRecord(*object, hit.get_percent(), buffer);
  return 0;
}

uint32_t Search::PendingRecord(PTVSEARCHRESULT* buffer, unsigned long size, unsigned long* needed) {
  if (!pending_) return platform::ERROR_INVALID_PARAMETER;
  return Record(*pending_, buffer, size, needed);
}

}  // namespace trvidx
