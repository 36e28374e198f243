// An index made of shards: a stub file that lists local indexes
// ("auto PATH") and remote ones served by xapian-tcpsrv ("remote HOST:PORT").
// One search covers all of them.
#ifndef TREVALO_ENGINE_SHARDS_H_
#define TREVALO_ENGINE_SHARDS_H_

#include <xapian.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "word_forms.h"

namespace trvidx {

// Limits on a remote shard, in milliseconds.
struct ShardTimeouts {
  unsigned connect;  // to be connected
  unsigned answer;   // for each reply once connected
};

// The configuration's "ShardConnectTimeout" and "ShardTimeout", else 10 s
// and 30 s.
ShardTimeouts ConfiguredShardTimeouts();

// Whether path is a stub file rather than an index directory.
bool IsShardList(const std::string& path);

// Answers about an open index that only its contents change, and that
// every search asks, each a round trip to every remote shard: kept with the
// index and every copy of it (copies share the view), forgotten when
// Reopen finds a change. Held under mutex.
struct IndexFacts {
  std::mutex mutex;
  std::optional<WordSettings> word_settings;  // IndexWordSettings
  std::optional<unsigned> tie_slot;           // see Search::TieSlot
};

class ShardWorkers;

// An opened index: every shard in one database, and each shard alone, in
// the order of the whole, whose document ids take the shards in turn.
struct ShardedIndex {
  Xapian::Database all;
  std::vector<Xapian::Database> shards;
  bool remote = false;  // some shard is remote
  std::shared_ptr<IndexFacts> facts = std::make_shared<IndexFacts>();
  std::shared_ptr<ShardWorkers> workers;  // for ForEachShard, when remote
};

// The index at path, a directory or a stub file; remote shards are held to
// the configured timeouts. A shard that cannot be reached throws
// Xapian::NetworkError; a malformed stub Xapian::DatabaseOpeningError.
ShardedIndex OpenIndexAt(const std::string& path);

// Runs job(number) for each shard of index. Every call to a remote shard is
// a round trip, and the whole asks its shards one after another: this asks
// them side by side, each shard in a thread of its own (kept with the
// index), when some is remote.
// job must use no shard but its own, and not the whole. Rethrows the first
// shard's failure once all are done; may throw std::system_error.
void ForEachShard(const ShardedIndex& index, const std::function<void(size_t)>& job);

// Brings every shard of index to its newest view, side by side, and
// forgets index.facts when some shard changed. May throw Xapian::Error and
// std::system_error.
void Reopen(ShardedIndex& index);

// The word settings the index was made with (IndexWordSettings), asked of
// it once per change. May throw Xapian::Error.
WordSettings WordSettingsOf(const ShardedIndex& index);

// The documents of index.all with ids, read shard by shard side by side.
// May throw Xapian::Error and std::system_error.
std::vector<Xapian::Document> ReadDocuments(const ShardedIndex& index, const std::vector<Xapian::docid>& ids);

}  // namespace trvidx

#endif  // TREVALO_ENGINE_SHARDS_H_
