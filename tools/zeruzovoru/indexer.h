// One indexing run over every enabled agent: new and changed documents are
// read through their agent and written, unchanged ones skipped by their
// modification stamp, removed ones dropped.
#ifndef TREVALO_ZERUZOVORU_INDEXER_H_
#define TREVALO_ZERUZOVORU_INDEXER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/status.h"
#include "trvcmn/agent.h"
#include "trvidx/index_writer.h"

namespace zeruzovoru {

struct RunStats {
  uint64_t listed = 0;     // documents the agents listed
  uint64_t read = 0;       // read and written (new or changed)
  uint64_t unchanged = 0;  // skipped: same stamp as in the index
  uint64_t removed = 0;    // dropped: no agent lists them any more
  uint64_t failed = 0;     // could not be read; logged and skipped
  bool interrupted = false;
};

struct RunOptions {
  // Changes are committed after this many written documents, so that an
  // interrupted run keeps what it did.
  uint64_t batch = 500;
  // Set from outside (a signal) to stop at the next document.
  const std::atomic<bool>* stop = nullptr;
  // Called after each document with (done, total).
  std::function<void(uint64_t, uint64_t)> progress;
  // Told about each document that could not be read: (location, code).
  std::function<void(const std::string&, uint32_t)> failure;
};

platform::Result<RunStats> IndexAgents(CAgent& agents, trvidx::IndexWriter& writer,
                                       const RunOptions& options);

}  // namespace zeruzovoru

#endif  // TREVALO_ZERUZOVORU_INDEXER_H_
