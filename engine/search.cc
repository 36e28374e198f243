// Running a search: the filter from the query text, BM25 from the ranking
// words, totals exact up to a threshold, hits fetched a window at a time,
// ties newest first.
#include "search.h"

#include <algorithm>

#include "extract.h"
#include "match_count.h"
#include "platform/error_codes.h"
#include "stored_object.h"
#include "terms.h"
#include "text_sample.h"

namespace trvidx {
namespace {

// The first window holds a page of the front end; reading on past a window
// doubles the next one, up to kMaxWindow.
constexpr Xapian::doccount kPage = 10;
constexpr Xapian::doccount kMaxWindow = 1000;

// Totals up to this many hits are exact; above it the total is Xapian's
// estimate within its bounds. The client lists at most 200 hits, so every
// hit it can ask for exists, and the counts a person compares by eye (a few
// hundred) stay exact; counting stops after this many matches, whatever the
// collection's size, where counting every match grows with the collection.
constexpr Xapian::doccount kExactTotalUpTo = 1000;

}  // namespace

platform::Result<std::unique_ptr<Search>> Search::Start(std::string directory, ShardedIndex index,
                                                        std::string_view query,
                                                        std::string_view ranking) {
  // Words are matched as the index was made, whatever the configuration
  // says now.
  WordForms forms(WordSettingsOf(index));
  auto filter = ParseQueryText(index, forms, query);
  if (!filter.ok()) return filter.status();
  auto words = ParseRankingText(index, forms, ranking);
  if (!words.ok()) return words.status();
  std::unique_ptr<Search> search(new Search(std::move(directory), std::move(index), std::move(forms),
                                            std::move(filter.value()), std::move(words.value())));
  search->Run();
  return search;
}

Search::Search(std::string directory, ShardedIndex index, WordForms forms, Xapian::Query filter,
               std::vector<RankingWord> ranking)
    : directory_(std::move(directory)),
      index_(std::move(index)),
      forms_(std::move(forms)),
      filter_(std::move(filter)),
      ranking_(std::move(ranking)) {}

void Search::Run() {
  std::vector<Xapian::Query> parts;
  for (const RankingWord& w : ranking_) parts.push_back(w.query);
  Xapian::Query rank(Xapian::Query::OP_OR, parts.begin(), parts.end());
  if (filter_.empty()) {
    query_ = rank;
  } else {
    // The filter decides what matches but adds no weight; ranking words
    // only weigh.
    Xapian::Query filter(Xapian::Query::OP_SCALE_WEIGHT, filter_, 0.0);
    query_ = parts.empty() ? filter : Xapian::Query(Xapian::Query::OP_AND_MAYBE, filter, rank);
  }
  if (query_.empty()) return;
  enquire_ = std::make_unique<Xapian::Enquire>(db_);
  enquire_->set_query(query_);
  enquire_->set_weighting_scheme(Xapian::BM25Weight());
  // Over remote shards counting the total is a match of its own, two round
  // trips more: the first page's match looks at as many matches instead,
  // which its shards do side by side.
  Xapian::MSet first = Fill(0, kPage, index_.remote ? kExactTotalUpTo : 0);
  hit_terms_.emplace(query_, first, db_.get_doccount());
  total_ = TotalMatches(db_, query_, first, kExactTotalUpTo);
}

Xapian::Enquire& Search::Sorted() {
  if (!sorted_) {
    sorted_ = std::make_unique<Xapian::Enquire>(db_);
    sorted_->set_query(query_);
    sorted_->set_weighting_scheme(Xapian::BM25Weight());
    sorted_->set_sort_by_relevance_then_value(TieSlot(), true);
  }
  return *sorted_;
}

void Search::Fetch(Xapian::doccount index) {
  if (index >= window_first_ && index - window_first_ < window_.size()) return;
  bool reading_on = !window_.empty() && index == window_first_ + window_.size();
  Fill(index, reading_on ? std::min(2 * static_cast<Xapian::doccount>(window_.size()), kMaxWindow) : kPage);
}

Xapian::MSet Search::Fill(Xapian::doccount first, Xapian::doccount size, Xapian::doccount check_at_least) {
  window_first_ = first;
  window_.clear();
  if (ranking_.empty() || index_.remote) {
    // Every weight is 0: the order is the date's alone. Over remote shards
    // ties are ordered there from the start: a window whose edge they
    // cross would cost a second match, two round trips more.
    Xapian::MSet sorted = Sorted().get_mset(first, size, check_at_least);
    Take(sorted, 0, sorted.size());
    return sorted;
  }
  // One hit either side of the window shows whether a run of equal weights
  // crosses its edges; only then does the window depend on the dates of
  // hits outside it.
  Xapian::doccount before = first > 0 ? 1 : 0;
  Xapian::MSet matches = enquire_->get_mset(first - before, before + size + 1, check_at_least);
  Xapian::doccount end = std::min(matches.size(), before + size);
  bool cut_before = before == 1 && matches.size() > 1 && matches[0].get_weight() == matches[1].get_weight();
  bool cut_after = end > before && end < matches.size() &&
                   matches[end - 1].get_weight() == matches[end].get_weight();
  if (cut_before || cut_after) {
    Xapian::MSet sorted = Sorted().get_mset(first, size);
    Take(sorted, 0, sorted.size());
  } else {
    Take(matches, before, end);
    OrderTiesNewestFirst();
  }
  return matches;
}

void Search::Take(const Xapian::MSet& matches, Xapian::doccount begin, Xapian::doccount end) {
  matches_ = matches;
  window_.reserve(end - begin);
  for (Xapian::doccount i = begin; i < end; ++i) {
    Xapian::MSetIterator hit = matches[i];
    window_.push_back(WindowHit{*hit, hit.get_weight(), hit.get_percent(), std::nullopt});
  }
}

void Search::OrderTiesNewestFirst() {
  bool ties = false;
  for (size_t i = 1; i < window_.size() && !ties; ++i) ties = window_[i - 1].weight == window_[i].weight;
  if (!ties) return;
  // The same order as the sorted matcher: by weight, then by the tie
  // slot's bytes, descending.
  const unsigned slot = TieSlot();
  ReadWindow(0, window_.size());
  std::vector<std::pair<WindowHit, std::string>> keyed;
  keyed.reserve(window_.size());
  for (size_t i = 0; i < window_.size(); ++i) {
    // A hit whose weight no other has keeps its place: its key, a read of
    // its own, is not needed.
    const bool tied = (i > 0 && window_[i - 1].weight == window_[i].weight) ||
                      (i + 1 < window_.size() && window_[i + 1].weight == window_[i].weight);
    keyed.emplace_back(window_[i], tied ? window_[i].document->get_value(slot) : std::string());
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    if (a.first.weight != b.first.weight) return a.first.weight > b.first.weight;
    return a.second > b.second;
  });
  for (size_t i = 0; i < keyed.size(); ++i) window_[i] = keyed[i].first;
}

void Search::ReadWindow(size_t begin, size_t end) {
  std::vector<size_t> places;
  std::vector<Xapian::docid> ids;
  for (size_t i = begin; i < end; ++i) {
    if (window_[i].document) continue;
    places.push_back(i);
    ids.push_back(window_[i].id);
  }
  std::vector<Xapian::Document> documents = ReadDocuments(index_, ids);
  for (size_t i = 0; i < places.size(); ++i) window_[places[i]].document = std::move(documents[i]);
}

unsigned Search::TieSlot() {
  // An index made before documents had an order key falls back to the date,
  // hits of equal weight and date then staying in id order; asked only when
  // ties have to be ordered, and kept with the index, as it may take a round
  // trip to every shard.
  IndexFacts& facts = *index_.facts;
  std::lock_guard lock(facts.mutex);
  if (!facts.tie_slot) {
    std::vector<char> keyed(index_.shards.size());
    ForEachShard(index_, [&](size_t shard) {
      const Xapian::Database& db = index_.shards[shard];
      keyed[shard] = db.get_value_freq(kOrderSlot) == db.get_doccount();
    });
    facts.tie_slot = std::all_of(keyed.begin(), keyed.end(), [](char k) { return k != 0; }) ? kOrderSlot : kDateSlot;
  }
  return *facts.tie_slot;
}

uint32_t Search::HitWords(IDXHITWORDSSTRUCT* words, int capacity, int* count) {
  if (capacity < 0 || static_cast<size_t>(capacity) < ranking_.size()) {
    *count = static_cast<int>(ranking_.size());
    return platform::ERROR_INSUFFICIENT_BUFFER;
  }
  for (size_t i = 0; i < ranking_.size(); ++i) {
    const RankingWord& w = ranking_[i];
    const bool held = IsHeld(w, matches_);
    Xapian::doccount hits = 0;
    if (held) {
      hits = CountMatches(db_, filter_.empty() ? w.query : Xapian::Query(Xapian::Query::OP_FILTER, w.query, filter_),
                          matches_);
    }
    words[i].hits = static_cast<int32_t>(std::min<Xapian::doccount>(hits, INT32_MAX));
    words[i].reserved = 0;
    words[i].status = held ? 0 : 1;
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
    Reopen(index_);
    window_.clear();
    return RecordFromView(index, buffer, size, needed);
  }
}

uint32_t Search::RecordFromView(unsigned long index, PTVSEARCHRESULT* buffer, unsigned long size,
                                unsigned long* needed) {
  pending_.reset();
  if (index >= total_) return platform::ERROR_NO_MORE_ITEMS;
  Fetch(static_cast<Xapian::doccount>(index));
  // A view brought up to date may hold fewer hits than the search began with.
  if (index - window_first_ >= window_.size()) return platform::ERROR_NO_MORE_ITEMS;
  const size_t place = index - window_first_;
  // The documents of a page are read together: a page's records are asked
  // for one after another.
  if (!window_[place].document) ReadWindow(place, std::min<size_t>(window_.size(), place + kPage));
  const WindowHit& hit = window_[place];
  const Xapian::Document& document = *hit.document;
  std::optional<StoredObject> object = DecodeStoredObject(document.get_data());
  if (!object) return platform::ERROR_INTERNAL_DB_CORRUPTION;
  std::optional<std::string> sample = DecodeTextSample(document.get_value(kSampleSlot));
  if (!sample) return platform::ERROR_INTERNAL_DB_CORRUPTION;
  // The text shown is where the search's words are; the document's
  // beginning when they are not in its text (only in its title, say).
  if (std::string extract = MakeExtract(*sample, *hit_terms_, forms_); !extract.empty())
    object->summary = std::move(extract);
  size_t need = RecordSize(*object);
  *needed = need;
  if (buffer == nullptr || size < need) {
    pending_ = index;
    return platform::ERROR_INSUFFICIENT_BUFFER;
  }
  WriteRecord(*object, hit.percent, buffer);
  return 0;
}

uint32_t Search::PendingRecord(PTVSEARCHRESULT* buffer, unsigned long size, unsigned long* needed) {
  if (!pending_) return platform::ERROR_INVALID_PARAMETER;
  return Record(*pending_, buffer, size, needed);
}

}  // namespace trvidx
