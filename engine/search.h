// One running search: its own view of the index, the matches and the
// ranking words.
#ifndef TREVALO_ENGINE_SEARCH_H_
#define TREVALO_ENGINE_SEARCH_H_

#include <xapian.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"
#include "extract.h"
#include "query.h"
#include "shards.h"
#include "trvidx/trvidx.h"

namespace trvidx {

class Search {
 public:
  // Runs query and ranking (CP1252) against index, which the search keeps
  // for its whole life, so that every page comes from the same view.
  // May throw Xapian::Error and std::bad_alloc.
  static platform::Result<std::unique_ptr<Search>> Start(std::string directory, ShardedIndex index,
                                                         std::string_view query,
                                                         std::string_view ranking);

  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  Xapian::doccount total() const { return total_; }
  ShardedIndex& index() { return index_; }
  const std::string& directory() const { return directory_; }
  // Held by whoever calls the functions below: a search is used by one
  // thread at a time.
  std::mutex& mutex() { return mutex_; }

  // The functions below follow the contracts of trvidx.h and may throw
  // Xapian::Error and std::bad_alloc.
  uint32_t HitWords(IDXHITWORDSSTRUCT* words, int capacity, int* count);
  uint32_t Record(unsigned long index, PTVSEARCHRESULT* buffer, unsigned long size,
                  unsigned long* needed);
  uint32_t PendingRecord(PTVSEARCHRESULT* buffer, unsigned long size, unsigned long* needed);

 private:
  // One hit of the match window.
  struct WindowHit {
    Xapian::docid id;
    double weight;
    int32_t percent;
    std::optional<Xapian::Document> document;  // once read
  };

  Search(std::string directory, ShardedIndex index, WordForms forms, Xapian::Query filter,
         std::vector<RankingWord> ranking);
  void Run();
  uint32_t RecordFromView(unsigned long index, PTVSEARCHRESULT* buffer, unsigned long size,
                          unsigned long* needed);
  // Makes the match window hold hit index.
  void Fetch(Xapian::doccount index);
  // Fills the window with size hits from hit first on, the matcher looking
  // at check_at_least matches or more; returns a match set of the query
  // (for its bounds on the number of matches).
  Xapian::MSet Fill(Xapian::doccount first, Xapian::doccount size, Xapian::doccount check_at_least = 0);
  void Take(const Xapian::MSet& matches, Xapian::doccount begin, Xapian::doccount end);
  void OrderTiesNewestFirst();
  // Reads the documents of the window's hits from place begin to end that
  // have not been read, all at once.
  void ReadWindow(size_t begin, size_t end);
  // The value slot that orders hits of equal weight, newest first.
  unsigned TieSlot();
  Xapian::Enquire& Sorted();

  std::mutex mutex_;
  std::string directory_;
  ShardedIndex index_;
  Xapian::Database& db_ = index_.all;  // every shard
  WordForms forms_;                    // as the index was made
  Xapian::Query filter_;               // empty when the query text held no term
  std::vector<RankingWord> ranking_;
  Xapian::Query query_;
  std::optional<HitTerms> hit_terms_;  // set when query_ is not empty
  // By weight alone: the matcher can skip documents that cannot reach the
  // window. Ties are ordered here, or by sorted_ when they cross the
  // window's edge.
  std::unique_ptr<Xapian::Enquire> enquire_;
  std::unique_ptr<Xapian::Enquire> sorted_;  // by weight, then newest first
  // A match set of the query: it holds the frequencies of the query's
  // terms, which remote shards would otherwise answer one at a time.
  Xapian::MSet matches_;
  std::vector<WindowHit> window_;
  Xapian::doccount window_first_ = 0;
  Xapian::doccount total_ = 0;
  std::optional<unsigned long> pending_;  // index of the hit that did not fit
};

}  // namespace trvidx

#endif  // TREVALO_ENGINE_SEARCH_H_
