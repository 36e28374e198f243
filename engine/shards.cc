// Opening a stub file shard by shard, so that remote shards get the
// configured timeouts rather than the library's defaults.
#include "shards.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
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

// Threads kept with an index of remote shards that run ForEachShard's jobs
// beside the caller's: a thread started for each job cost the client as
// much as a page's extracts. One run at a time; a caller that finds them
// busy starts threads of its own.
class ShardWorkers {
 public:
  explicit ShardWorkers(size_t count);
  ~ShardWorkers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
  }  // threads_ joined on leaving

  // Runs job(0) here and job(1) .. job(count - 1) on the workers (or here,
  // once this is done and they are busy); false when another run holds
  // them. job must not throw.
  bool Run(size_t count, const std::function<void(size_t)>& job) {
    std::unique_lock run(run_mutex_, std::try_to_lock);
    if (!run.owns_lock()) return false;
    {
      std::lock_guard lock(mutex_);
      job_ = &job;
      count_ = count;
      next_ = 1;
      finished_ = 0;
    }
    wake_.notify_all();
    job(0);
    std::unique_lock lock(mutex_);
    while (next_ < count_) {
      size_t i = next_++;
      lock.unlock();
      job(i);
      lock.lock();
      ++finished_;
    }
    done_.wait(lock, [&] { return finished_ + 1 == count_; });
    job_ = nullptr;
    count_ = 0;
    return true;
  }

 private:
  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || next_ < count_; });
      if (stopping_) return;
      size_t i = next_++;
      const std::function<void(size_t)>& job = *job_;
      lock.unlock();
      job(i);
      lock.lock();
      if (++finished_ + 1 == count_) done_.notify_one();
    }
  }

  std::mutex run_mutex_;  // held by the caller of Run
  std::mutex mutex_;      // over what follows
  std::condition_variable wake_, done_;
  const std::function<void(size_t)>* job_ = nullptr;
  size_t count_ = 0;     // jobs of the run
  size_t next_ = 0;      // the next job to take
  size_t finished_ = 0;  // jobs done but the caller's first
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

// Out of the class, so that its threads' types stay out of the library's
// exported symbols.
ShardWorkers::ShardWorkers(size_t count) {
  for (size_t i = 0; i < count; ++i) threads_.emplace_back([this] { Serve(); });
}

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
  if (index.remote) index.workers = std::make_shared<ShardWorkers>(index.shards.size() - 1);
  return index;
}

void ForEachShard(const ShardedIndex& index, const std::function<void(size_t)>& job) {
  const size_t n = index.shards.size();
  if (!index.remote || n == 1) {
    for (size_t shard = 0; shard < n; ++shard) job(shard);
    return;
  }
  std::vector<std::exception_ptr> failures(n);
  const std::function<void(size_t)> run = [&](size_t shard) {
    try {
      job(shard);
    } catch (...) {
      failures[shard] = std::current_exception();
    }
  };
  if (!index.workers || !index.workers->Run(n, run)) {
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
