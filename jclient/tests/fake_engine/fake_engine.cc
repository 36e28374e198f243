// The scripted engine: the functions of trvidx.so answering what the test
// asked for, and a record of the calls.
#include "fake_engine.h"

#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <sstream>

#include "trvidx/trvidx.h"

namespace {

// Guards all the state below; each exported function holds it for its whole body, so calls from
// several threads land in the log in one order.
std::mutex mu;
FakeEngineScript script;
std::vector<std::string> calls;
// Handles given out by IdxStartSearch and not yet ended; a handle is a heap int whose address
// alone names the search, and FakeEngineReset frees any left over.
std::set<int*> searches;  // live handles
// The index last set by IdxGetAtSearchResult, which IdxGetSearchResult writes again on the retry
// after a too-small buffer; FakeEngineReset leaves it as it is.
unsigned long pending_hit = 0;

// Appends v lowest byte first: 0x01020304 becomes 04 03 02 01.
void Put(std::vector<unsigned char>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Layout: rank, date, agent type, five text lengths counting the terminating null (0 for the empty
// author), handle length 4, the handle, then the texts except the author, each null-terminated.
// For i = 3, "Title 3" is stored with length 8 and the rank is 97.
std::vector<unsigned char> Record(unsigned long i) {
  if (!script.raw_record.empty()) return script.raw_record;
  std::string n = std::to_string(i);
  std::string texts[5] = {"Title " + n, "Subject " + n, "", "/docs/doc" + n + ".txt",
                          static_cast<int>(i) == script.big_hit ? std::string(2000, 'x')
                                                                : "text " + n};
  std::vector<unsigned char> out;
  Put(&out, 100 - static_cast<uint32_t>(i));
  Put(&out, 886329000 + static_cast<uint32_t>(i) * 86400);  // 1998-02-01 10:30 UTC
  Put(&out, 0);
  for (int t = 0; t < 5; ++t)
    Put(&out, t == 2 ? 0 : static_cast<uint32_t>(texts[t].size() + 1));
  Put(&out, 4);
  Put(&out, static_cast<uint32_t>(i));
  for (int t = 0; t < 5; ++t) {
    if (t == 2) continue;
    out.insert(out.end(), texts[t].begin(), texts[t].end());
    out.push_back('\0');
  }
  return out;
}

bool Live(void* search) { return searches.count(static_cast<int*>(search)) != 0; }

uint32_t Write(unsigned long index, PTVSEARCHRESULT* buffer, unsigned long size,
               unsigned long* needed) {
  std::vector<unsigned char> record = Record(index);
  // Writes nothing and reports the full record size in *needed, so the caller can retry with a
  // buffer that large.
  if (record.size() > size) {
    *needed = record.size();
    return 122;
  }
  std::memcpy(buffer, record.data(), record.size());
  return 0;
}

}  // namespace

void FakeEngineReset(const FakeEngineScript& s) {
  std::lock_guard lock(mu);
  script = s;
  calls.clear();
  for (int* search : searches) delete search;
  searches.clear();
}

std::vector<std::string> FakeEngineCalls() {
  std::lock_guard lock(mu);
  return calls;
}

int FakeEngineOpenSearches() {
  std::lock_guard lock(mu);
  return static_cast<int>(searches.size());
}

extern "C" {

// A scripted start failure returns before *hits and *search are set; with no hits, *search is null
// and no handle is counted.
uint32_t IdxStartSearch(void** search, const char* query, const char* ranking,
                        unsigned long* hits) {
  std::lock_guard lock(mu);
  calls.push_back(std::string("start ") + query + "|" + ranking);
  if (script.start_result != 0) return script.start_result;
  *hits = script.total;
  *search = nullptr;
  if (script.total == 0) return 0;
  int* handle = new int(0);
  searches.insert(handle);
  *search = handle;
  return 0;
}

uint32_t IdxSearchEnumHitWords(void* search, IDXHITWORDSSTRUCT* words, int capacity,
                               int* count) {
  std::lock_guard lock(mu);
  calls.push_back("words " + std::to_string(capacity));
  // 6 for a handle that was never given out, was ended, or was freed by a reset.
  if (!Live(search)) return 6;
  if (script.hit_words_result != 0) return script.hit_words_result;
  // One word per ranking word of the last start.
  std::string last = calls.size() >= 2 ? calls[calls.size() - 2] : "";
  for (size_t i = calls.size(); i-- > 0;) {
    if (calls[i].rfind("start ", 0) == 0) {
      last = calls[i];
      break;
    }
  }
  std::istringstream ranking(last.substr(last.find('|') + 1));
  std::vector<std::string> found;
  for (std::string w; ranking >> w;) found.push_back(w);
  // Fills nothing and reports the number of words needed in *count.
  if (static_cast<int>(found.size()) > capacity) {
    *count = static_cast<int>(found.size());
    return 122;
  }
  for (size_t i = 0; i < found.size(); ++i) {
    // Counts run 1, 2, 3 by position; only the word "zzz" gets status 1.
    words[i].hits = static_cast<int32_t>(i + 1);
    words[i].status = found[i] == "zzz" ? 1 : 0;
    words[i].word = found[i];
  }
  *count = static_cast<int>(found.size());
  return 0;
}

uint32_t IdxGetAtSearchResult(unsigned long index, void* search, PTVSEARCHRESULT* buffer,
                              unsigned long size, unsigned long* needed) {
  std::lock_guard lock(mu);
  calls.push_back("at " + std::to_string(index));
  if (!Live(search)) return 6;
  // Checked before the range check, so a failure can be scripted even past the last hit.
  if (static_cast<long>(index) == script.fail_at_hit) {
    if (script.fail_throws) throw std::bad_alloc();
    return script.fail_code;
  }
  if (index >= script.total) return 259;
  // Set before Write, so after a 122 the follow-up IdxGetSearchResult writes the same hit.
  pending_hit = index;
  return Write(index, buffer, size, needed);
}

uint32_t IdxGetSearchResult(void* search, PTVSEARCHRESULT* buffer, unsigned long size,
                            unsigned long* needed) {
  std::lock_guard lock(mu);
  calls.push_back("get " + std::to_string(size));
  if (!Live(search)) return 6;
  // Makes the retry fail as well, writing nothing.
  if (script.big_fails_second_call) return 122;
  return Write(pending_hit, buffer, size, needed);
}

uint32_t IdxEndSearch(void* search) {
  std::lock_guard lock(mu);
  calls.push_back("end");
  if (!Live(search)) return 6;
  // The handle is removed and freed before end_result is returned, so a scripted end failure still
  // counts the search as closed.
  searches.erase(static_cast<int*>(search));
  delete static_cast<int*>(search);
  return script.end_result;
}

static int debug = 0;
int IdxGetDebug() { return debug; }
void IdxSetDebug(int on) { debug = on; }

}  // extern "C"
