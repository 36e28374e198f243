// The exported search functions: handle checks, the process's pool of
// opened indexes, and the one place where failures become result codes.
#include "trvidx/trvidx.h"

#include <xapian.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "platform/error_codes.h"
#include "search.h"
#include "shards.h"
#include "trvidx/index_writer.h"
#include "xapian_errors.h"

namespace trvidx {
namespace {

std::atomic<int> g_debug{0};

// Searches by handle. Handles are numbers that are never given twice, so an
// ended handle can never reach a later search.
struct SearchTable {
  std::mutex mutex;
  uintptr_t next = 1;
  std::map<uintptr_t, std::shared_ptr<Search>> searches;
  // One opened index that no search uses, kept so that the next search only
  // has to bring it up to date.
  std::string idle_directory;
  std::optional<ShardedIndex> idle;
};

SearchTable& Table() {
  static SearchTable* table = new SearchTable;  // lives as long as the process
  return *table;
}

std::shared_ptr<Search> Find(void* handle) {
  SearchTable& t = Table();
  std::lock_guard lock(t.mutex);
  auto it = t.searches.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.searches.end() ? nullptr : it->second;
}

ShardedIndex OpenIndex(const std::string& directory) {
  SearchTable& t = Table();
  std::optional<ShardedIndex> idle;
  {
    std::lock_guard lock(t.mutex);
    if (t.idle && t.idle_directory == directory) idle.swap(t.idle);
  }
  // Outside the table's lock: bringing remote shards up to date may wait
  // for them.
  if (idle) {
    try {
      Reopen(*idle);
      return std::move(*idle);
    } catch (const Xapian::NetworkError&) {
      // A remote shard went away since: connect afresh below.
    }
  }
  return trvidx::OpenIndexAt(directory);
}

void KeepIdle(Search& search) {
  SearchTable& t = Table();
  std::lock_guard lock(t.mutex);
  if (t.idle) return;
  t.idle = search.index();
  t.idle_directory = search.directory();
}

void LogStart(const char* query, const char* ranking, uint32_t result, unsigned long hits) {
  if (g_debug.load() == 0) return;
  std::fprintf(stderr, "trvidx: search query=\"%s\" ranking=\"%s\" result=%u hits=%lu\n",
               query ? query : "", ranking ? ranking : "", result, hits);
}

}  // namespace
}  // namespace trvidx

using trvidx::Find;
using trvidx::Search;

extern "C" {

uint32_t IdxStartSearch(void** search, const char* query, const char* ranking, unsigned long* hits) {
  if (search == nullptr || hits == nullptr) return IDX_E_INVALID_ARGUMENT;
  if ((query && strnlen(query, IDX_MAX_TEXT_LENGTH + 1) > IDX_MAX_TEXT_LENGTH) ||
      (ranking && strnlen(ranking, IDX_MAX_TEXT_LENGTH + 1) > IDX_MAX_TEXT_LENGTH))
    return IDX_E_INVALID_ARGUMENT;
  uint32_t result = 0;
  try {
    std::string directory = trvidx::IndexDirectory();
    auto started = Search::Start(directory, trvidx::OpenIndex(directory), query ? query : "",
                                 ranking ? ranking : "");
    if (!started.ok()) {
      result = started.status().code();
    } else {
      std::shared_ptr<Search> s(std::move(started.value()));
      *hits = s->total();
      *search = nullptr;
      if (s->total() == 0) {
        // The caller never ends a search without hits.
        trvidx::KeepIdle(*s);
      } else {
        trvidx::SearchTable& t = trvidx::Table();
        std::lock_guard lock(t.mutex);
        uintptr_t id = t.next++;
        t.searches.emplace(id, std::move(s));
        *search = reinterpret_cast<void*>(id);
      }
    }
  } catch (...) {
    result = trvidx::CodeOfCaughtFailure();
  }
  trvidx::LogStart(query, ranking, result, result == 0 ? *hits : 0);
  return result;
}

uint32_t IdxSearchEnumHitWords(void* search, IDXHITWORDSSTRUCT* words, int capacity, int* count) {
  std::shared_ptr<Search> s = Find(search);
  if (!s) return platform::ERROR_INVALID_HANDLE;
  if (count == nullptr || (words == nullptr && capacity > 0)) return IDX_E_INVALID_ARGUMENT;
  try {
    std::lock_guard lock(s->mutex());
    return s->HitWords(words, capacity, count);
  } catch (...) {
    return trvidx::CodeOfCaughtFailure();
  }
}

uint32_t IdxGetAtSearchResult(unsigned long index, void* search, PTVSEARCHRESULT* buffer,
                              unsigned long size, unsigned long* needed) {
  std::shared_ptr<Search> s = Find(search);
  if (!s) return platform::ERROR_INVALID_HANDLE;
  if (needed == nullptr) return IDX_E_INVALID_ARGUMENT;
  try {
    std::lock_guard lock(s->mutex());
    return s->Record(index, buffer, size, needed);
  } catch (...) {
    return trvidx::CodeOfCaughtFailure();
  }
}

uint32_t IdxGetSearchResult(void* search, PTVSEARCHRESULT* buffer, unsigned long size,
                            unsigned long* needed) {
  std::shared_ptr<Search> s = Find(search);
  if (!s) return platform::ERROR_INVALID_HANDLE;
  if (needed == nullptr) return IDX_E_INVALID_ARGUMENT;
  try {
    std::lock_guard lock(s->mutex());
    return s->PendingRecord(buffer, size, needed);
  } catch (...) {
    return trvidx::CodeOfCaughtFailure();
  }
}

uint32_t IdxEndSearch(void* search) {
  std::shared_ptr<Search> s;
  {
    trvidx::SearchTable& t = trvidx::Table();
    std::lock_guard lock(t.mutex);
    auto it = t.searches.find(reinterpret_cast<uintptr_t>(search));
    if (it == t.searches.end()) return platform::ERROR_INVALID_HANDLE;
    s = std::move(it->second);
    t.searches.erase(it);
  }
  try {
    std::lock_guard lock(s->mutex());
    trvidx::KeepIdle(*s);
  } catch (...) {
    return trvidx::CodeOfCaughtFailure();
  }
  return 0;
}

int IdxGetDebug() { return trvidx::g_debug.load(); }

void IdxSetDebug(int on) { trvidx::g_debug.store(on); }

}  // extern "C"
