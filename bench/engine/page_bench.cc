// Time of one page of 10 results: through trvidx (start, 10 records, end)
// or through plain Xapian (the same words OR-ed, BM25, 10 documents' data),
// with Xapian's estimated total (xapian) or an exact one (xapian-exact).
// Usage: trvidx_page_bench trvidx|xapian|xapian-exact INDEX-DIR ROUNDS WORDS...
// Prints the median microseconds per page and the peak RSS in kB.
#include <sys/resource.h>
#include <xapian.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "trvidx/trvidx.h"

namespace {

double TrvidxPage(const std::string& ranking) {
  auto start = std::chrono::steady_clock::now();
  void* search = nullptr;
  unsigned long total = 0;
  if (IdxStartSearch(&search, "", ranking.c_str(), &total) != 0) std::exit(1);
  std::vector<unsigned char> buffer(512);
  for (unsigned long i = 0; i < 10 && i < total; ++i) {
    unsigned long needed = 0;
    auto* record = reinterpret_cast<PTVSEARCHRESULT*>(buffer.data());
    if (IdxGetAtSearchResult(i, search, record, buffer.size(), &needed) == 122) {
      buffer.resize(needed);
      IdxGetSearchResult(search, reinterpret_cast<PTVSEARCHRESULT*>(buffer.data()), buffer.size(), &needed);
    }
  }
  if (search) IdxEndSearch(search);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// exact: count every match, as trvidx does for its totals; otherwise
// Xapian's default, an estimate.
double XapianPage(Xapian::Database& db, const std::vector<std::string>& words, bool exact) {
  auto start = std::chrono::steady_clock::now();
  db.reopen();
  Xapian::Enquire enquire(db);
  std::vector<Xapian::Query> parts;
  for (const std::string& w : words) parts.emplace_back(w);
  enquire.set_query(Xapian::Query(Xapian::Query::OP_OR, parts.begin(), parts.end()));
  Xapian::MSet mset = enquire.get_mset(0, 10, exact ? db.get_doccount() : 0);
  size_t bytes = 0;
  for (auto it = mset.begin(); it != mset.end(); ++it) bytes += it.get_document().get_data().size();
  if (bytes == static_cast<size_t>(-1)) std::exit(1);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s trvidx|xapian|xapian-exact INDEX-DIR ROUNDS WORDS...\n", argv[0]);
    return 2;
  }
  std::string mode = argv[1];
  int rounds = std::atoi(argv[3]);
  std::vector<std::string> words(argv + 4, argv + argc);
  std::string ranking;
  for (const std::string& w : words) ranking += (ranking.empty() ? "" : " ") + w;
  Xapian::Database db(argv[2]);
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i)
    times.push_back(mode == "trvidx" ? TrvidxPage(ranking) : XapianPage(db, words, mode == "xapian-exact"));
  std::sort(times.begin(), times.end());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%.1f %ld\n", times[times.size() / 2], usage.ru_maxrss);
  return 0;
}
