// Opening a stub file shard by shard, so that remote shards get the
// configured timeouts rather than the library's defaults.
#include "shards.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

namespace trvidx {
namespace {

// A remote shard's address, "HOST:PORT"; the host may itself hold colons
// (an IPv6 address), so the port is what follows the last one.
Xapian::Database OpenRemote(std::string_view address, const ShardTimeouts& timeouts,
                            const std::string& where) {
  size_t colon = address.rfind(':');
  unsigned port = 0;
  const char* end = address.data() + address.size();
  if (colon == std::string_view::npos || colon == 0 ||
      std::from_chars(address.data() + colon + 1, end, port).ptr != end || port == 0 || port > 65535)
    throw Xapian::DatabaseOpeningError(where + ": expected remote HOST:PORT");
  std::string host(address.substr(0, colon));
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return Xapian::Remote::open(host, port, timeouts.answer, timeouts.connect);
}

}  // namespace

bool IsShardList(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

ShardedIndex OpenIndexAt(const std::string& path) {
  ShardedIndex index;
  if (!IsShardList(path)) {
    index.all = Xapian::Database(path);
    index.shards.push_back(index.all);
    return index;
  }
  std::ifstream stub(path);
  if (!stub) throw Xapian::DatabaseOpeningError("cannot read shard list " + path);
  ShardTimeouts timeouts = ConfiguredShardTimeouts();
  std::filesystem::path base = std::filesystem::path(path).parent_path();
  std::string line;
  for (int number = 1; std::getline(stub, line); ++number) {
    std::string where = path + ":" + std::to_string(number);
    std::string_view text(line);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
      text.remove_suffix(1);
    if (text.empty() || text.front() == '#') continue;
    size_t space = text.find_first_of(" \t");
    std::string_view kind = text.substr(0, space);
    std::string_view rest =
        space == std::string_view::npos ? std::string_view() : text.substr(text.find_first_not_of(" \t", space));
    if (rest.empty()) throw Xapian::DatabaseOpeningError(where + ": expected auto PATH or remote HOST:PORT");
    if (kind == "auto" || kind == "glass") {
      // Relative to the stub, as the library reads them.
      std::filesystem::path local(rest);
      index.shards.emplace_back((local.is_absolute() ? local : base / local).string());
    } else if (kind == "remote") {
      index.shards.push_back(OpenRemote(rest, timeouts, where));
      index.remote = true;
    } else {
      throw Xapian::DatabaseOpeningError(where + ": expected auto PATH or remote HOST:PORT");
    }
    // The shard alone shares its connection and view with the whole.
    index.all.add_database(index.shards.back());
  }
  if (index.shards.empty()) throw Xapian::DatabaseOpeningError("shard list " + path + " lists no index");
  return index;
}

void ForEachShard(const ShardedIndex& index, const std::function<void(size_t)>& job) {
  const size_t n = index.shards.size();
  if (!index.remote || n == 1) {
    for (size_t shard = 0; shard < n; ++shard) job(shard);
    return;
  }
  std::vector<std::exception_ptr> failures(n);
  auto run = [&](size_t shard) {
    try {
      job(shard);
    } catch (...) {
      failures[shard] = std::current_exception();
    }
  };
  {
    // The first shard in this thread; the others joined on leaving.
    std::vector<std::jthread> others;
    for (size_t shard = 1; shard < n; ++shard) others.emplace_back(run, shard);
    run(0);
  }
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

void Reopen(ShardedIndex& index) {
  std::vector<char> changed(index.shards.size());
  ForEachShard(index, [&](size_t shard) { changed[shard] = index.shards[shard].reopen(); });
  if (std::find(changed.begin(), changed.end(), 1) == changed.end()) return;
  std::lock_guard lock(index.facts->mutex);
  index.facts->word_settings.reset();
  index.facts->tie_slot.reset();
}

WordSettings WordSettingsOf(const ShardedIndex& index) {
  std::lock_guard lock(index.facts->mutex);
  if (!index.facts->word_settings) index.facts->word_settings = IndexWordSettings(index.all);
  return *index.facts->word_settings;
}

std::vector<Xapian::Document> ReadDocuments(const ShardedIndex& index, const std::vector<Xapian::docid>& ids) {
  // The whole's ids take the shards in turn.
  const size_t n = index.shards.size();
  std::vector<Xapian::Document> documents(ids.size());
  ForEachShard(index, [&](size_t shard) {
    for (size_t i = 0; i < ids.size(); ++i) {
      if ((ids[i] - 1) % n == shard)
        documents[i] = index.shards[shard].get_document((ids[i] - 1) / n + 1, Xapian::DOC_ASSUME_VALID);
    }
  });
  return documents;
}

}  // namespace trvidx
