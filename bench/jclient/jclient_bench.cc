// Client bridge benchmark, run by hand over an indexed collection (see
// run.sh): the time of submitQuery for a page of 10 and of 200 records
// against the same work done with the engine alone, the time from
// jclientInit to the first reply, and the resident memory of a front-end
// process after jclientInit and after a page of 200.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "trvidx/trvidx.h"
#include "trvjclient/trvjclient.h"

namespace {

using Clock = std::chrono::steady_clock;

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long RssKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

template <typename Fn>
double MedianMillis(int runs, Fn fn) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    Clock::time_point start = Clock::now();
    fn();
    times.push_back(Millis(Clock::now() - start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// What submitQuery asks of the engine for a simple query without selector:
// start, hit words, the page's records, end.
void EngineAlone(const char* ranking, unsigned long page) {
  void* search = nullptr;
  unsigned long hits = 0;
  if (IdxStartSearch(&search, "", ranking, &hits) != 0 || hits == 0) return;
  std::vector<IDXHITWORDSSTRUCT> words(7);
  int count = 0;
  IdxSearchEnumHitWords(search, words.data(), 7, &count);
  std::vector<unsigned char> buffer(512);
  for (unsigned long i = 0; i < std::min(page, hits); ++i) {
    unsigned long needed = 0;
    auto* record = reinterpret_cast<PTVSEARCHRESULT*>(buffer.data());
    if (IdxGetAtSearchResult(i, search, record, buffer.size(), &needed) == 122) {
      buffer.resize(needed);
      record = reinterpret_cast<PTVSEARCHRESULT*>(buffer.data());
      IdxGetSearchResult(search, record, buffer.size(), &needed);
    }
  }
  IdxEndSearch(search);
}

void Client(const char* ranking, int page) {
  std::string request = std::string("pg=q&q=") + ranking;
  jclientFree(submitQuery(request.c_str(), page));
}

}  // namespace

int main(int argc, char** argv) {
  const char* words = argc > 1 ? argv[1] : "memory barrier";
  const int runs = 30;
  long rss_start = RssKiB();
  Clock::time_point start = Clock::now();
  jclientInit();
  long rss_init = RssKiB();
  std::string first_request = std::string("pg=q&q=") + words;
  char* first = submitQuery(first_request.c_str(), 10);
  double to_first_reply = Millis(Clock::now() - start);
  if (first == nullptr || std::strncmp(first, "docs=", 5) != 0) {
    std::fprintf(stderr, "jclient_bench: the first query failed: %s\n", first ? first : "(null)");
    jclientFree(first);
    jclientDeInit();
    return 1;
  }
  std::printf("query \"%s\": %.*s\n", words, static_cast<int>(std::strcspn(first, "\n")), first);
  jclientFree(first);

  std::printf("%-32s %12s %12s %8s\n", "", "trvjclient", "engine", "ratio");
  for (int page : {10, 200}) {
    // Warm both paths once, then take medians.
    Client(words, page);
    EngineAlone(words, page);
    double client = MedianMillis(runs, [&] { Client(words, page); });
    double engine = MedianMillis(runs, [&] { EngineAlone(words, static_cast<unsigned long>(page)); });
    std::printf("submitQuery, page of %-3d (ms)     %12.3f %12.3f %8.2f\n", page, client, engine,
                client / engine);
  }
  long rss_page = RssKiB();
  std::printf("jclientInit to first reply (ms)  %12.3f\n", to_first_reply);
  std::printf("RSS before init (KiB)            %12ld\n", rss_start);
  std::printf("RSS after jclientInit (KiB)      %12ld\n", rss_init);
  std::printf("RSS after pages of 200 (KiB)     %12ld\n", rss_page);
  jclientDeInit();
  return 0;
}
