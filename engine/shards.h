// An index made of shards: a stub file that lists local indexes
// ("auto PATH") and remote ones served by xapian-tcpsrv ("remote HOST:PORT").
// One search covers all of them.
#ifndef TREVALO_ENGINE_SHARDS_H_
#define TREVALO_ENGINE_SHARDS_H_

#include <xapian.h>

#include <string>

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

// The index at path, a directory or a stub file; remote shards are held to
// the configured timeouts. A shard that cannot be reached throws
// Xapian::NetworkError; a malformed stub Xapian::DatabaseOpeningError.
Xapian::Database OpenIndexAt(const std::string& path);

}  // namespace trvidx

#endif  // TREVALO_ENGINE_SHARDS_H_
