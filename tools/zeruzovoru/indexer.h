// One indexing run over every enabled agent: new and changed documents are
// read through their agent and written, unchanged ones skipped by their
// modification stamp, removed ones dropped.
#ifndef TREVALO_ZERUZOVORU_INDEXER_H_
#define TREVALO_ZERUZOVORU_INDEXER_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "trvcmn/agent.h"
#include "trvidx/index_writer.h"

namespace zeruzovoru {

// Why a document is not in the index, as the summary tells it.
enum class SkipReason { kNoText, kTooLarge, kTimedOut, kAccessDenied, kFailed };
inline constexpr std::array<std::string_view, 5> kSkipReasonNames = {
    "no text", "too large", "timed out", "access denied", "failed"};
SkipReason SkipReasonOf(uint32_t code);
// True for a failure that stays until the document changes (no text, too
// large, too slow, access denied, no extractor for its kind): the document
// is remembered with the reason and not read again until then.
bool Persistent(uint32_t code);

struct RunStats {
  uint64_t listed = 0;     // documents the agents listed
  uint64_t read = 0;       // read and written (new or changed)
  uint64_t unchanged = 0;  // in the index with the same stamp
  uint64_t removed = 0;    // dropped: no agent lists them any more
  // Not in the index, by reason: failed in this run, or remembered as
  // unreadable from an earlier one at the same stamp.
  std::array<uint64_t, kSkipReasonNames.size()> skipped{};
  uint64_t kept = 0;       // in parts of a listing that could not be read: left as they are
  bool interrupted = false;

  uint64_t Skipped() const;
};

struct RunOptions {
  // Changes are committed after this many written (or removed) documents,
  // so that an interrupted run keeps what it did.
  uint64_t batch = 500;
  // Where the run keeps its listing while it writes, in a file without a
  // name that only the user may read: the index's directory, which has room
  // for what the index holds (a temporary folder is often kept in memory).
  std::string listing_directory;
  // Threads that read documents and make their terms, while this thread
  // writes them in listing order; the index is the same whatever the
  // number. 0 counts as 1.
  unsigned workers = 1;
  // Set from outside (a signal) to stop: at the next document, and within
  // the one being read when its agent takes the question (slot 15).
  const std::atomic<bool>* stop = nullptr;
  // Called after each document with (done, total).
  std::function<void(uint64_t, uint64_t)> progress;
  // Told about each document that could not be read in this run:
  // (location, code).
  std::function<void(const std::string&, uint32_t)> failure;
};

// Changes are also committed after this much text written since the last
// commit: what the index holds in memory until a commit grows with the
// text, and this keeps it flat whether documents are small or large.
// A larger batch rewrites fewer index blocks per document at its commit
// and syncs less often, but builds larger trees of pending changes, and
// each MB of text budget costs about 9 MB more peak memory. On an index of
// 5,000 documents (about 6 kB of text each) twice this budget took the same
// time for 65% more peak memory, four times a third more CPU time.
inline constexpr uint64_t kBatchTextBytes = 1536 * 1024;
// Once the index holds this many documents, the budget is twice as much:
// commits of a larger index rewrite more blocks, fewer of them cached, and
// the larger batch pays. Side by side on 30,000 documents, it took 5-40%
// less time (three runs, beside other work) for 37% more peak memory, which
// stays flat however large the index grows.
inline constexpr uint64_t kLargeIndexDocuments = 20000;

// Documents read ahead of the one being written, per worker: what a run
// holds in memory at most, whatever the collection's size.
inline constexpr size_t kReadAheadPerWorker = 16;

platform::Result<RunStats> IndexAgents(CAgent& agents, trvidx::IndexWriter& writer,
                                       const RunOptions& options);

}  // namespace zeruzovoru

#endif  // TREVALO_ZERUZOVORU_INDEXER_H_
