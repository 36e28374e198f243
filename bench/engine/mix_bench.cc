// Page-of-10 times of a mix of queries (bench/engine/query_mix.py) on one
// index, through trvidx (start, 10 records, end) and through plain Xapian
// with the same words: its defaults (BM25, estimated total), and the same
// told to check at least 1,000 matches (what counting trvidx's exact totals
// inside the page's match would cost).
// Each query runs once in every way, in turn, after one pass to warm the
// caches; then the time to read all 200 records of started searches.
//
// Usage: trvidx_mix_bench INDEX-DIR QUERIES   (trvidx reads the index that
// the configuration names, which must be INDEX-DIR: a folder or a stub file)
// Prints, per kind of query and for all: count, then p50 and p99 in
// microseconds of trvidx, xapian and xapian-check; then the 200-record line.
//
//        trvidx_mix_bench --pages QUERIES
// Prints what a client sees first of each query through trvidx, to compare
// two indexes of one collection: "Q line total", then "H rank date type
// handle" and the five texts of each hit of the first page, then "W word
// hits status" for each ranking word (tabs, newlines and backslashes in
// texts escaped).
#include <xapian.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "trvidx/trvidx.h"

namespace {

constexpr Xapian::doccount kCheckAtLeast = 1000;
constexpr unsigned long kFetchAll = 200;
constexpr size_t kFetchSearches = 100;

struct MixQuery {
  std::string kind;
  std::string query, ranking;  // trvidx's query and ranking texts
  Xapian::Query xapian;        // the same in plain Xapian
};

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, by);)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

std::string Join(const std::vector<std::string>& words, size_t from) {
  std::string joined;
  for (size_t i = from; i < words.size(); ++i) joined += (joined.empty() ? "" : " ") + words[i];
  return joined;
}

Xapian::Query Or(const std::vector<std::string>& words, size_t from) {
  std::vector<Xapian::Query> terms(words.begin() + static_cast<long>(from), words.end());
  return Xapian::Query(Xapian::Query::OP_OR, terms.begin(), terms.end());
}

// Seconds at the start of a d/m/yyyy day, UTC.
double DayStart(const std::string& text) {
  std::vector<std::string> p = Split(text, '/');
  struct tm t {};
  t.tm_mday = std::stoi(p.at(0));
  t.tm_mon = std::stoi(p.at(1)) - 1;
  t.tm_year = std::stoi(p.at(2)) - 1900;
  return static_cast<double>(timegm(&t));
}

bool Parse(const std::string& line, MixQuery* q) {
  std::vector<std::string> f = Split(line, '\t');
  if (f.size() < 2) return false;
  q->kind = f[0];
  if (q->kind == "words") {
    q->ranking = Join(f, 1);
    q->xapian = Or(f, 1);
  } else if (q->kind == "phrase") {
    std::vector<std::string> words = Split(f[1], ' ');
    q->ranking = "\"" + f[1] + "\"";
    q->xapian = Xapian::Query(Xapian::Query::OP_PHRASE, words.begin(), words.end(), words.size());
  } else if (q->kind == "wildcard") {
    q->ranking = f[1] + "*";
    q->xapian = Xapian::Query(Xapian::Query::OP_WILDCARD, f[1]);
  } else if (q->kind == "field" && f.size() == 3) {
    q->query = f[1] + ":" + f[2];
    q->ranking = f[2];
    std::string prefix = "X" + f[1] + ":";
    std::transform(prefix.begin(), prefix.end(), prefix.begin(), ::toupper);
    q->xapian = Xapian::Query(Xapian::Query::OP_FILTER, Xapian::Query(f[2]), Xapian::Query(prefix + f[2]));
  } else if (q->kind == "date" && f.size() >= 4) {
    q->query = "[" + f[1] + "-" + f[2] + "]";
    q->ranking = Join(f, 3);
    Xapian::Query range(Xapian::Query::OP_VALUE_RANGE, 0, Xapian::sortable_serialise(DayStart(f[1])),
                        Xapian::sortable_serialise(DayStart(f[2]) + 86399));
    q->xapian = Xapian::Query(Xapian::Query::OP_FILTER, Or(f, 3), range);
  } else {
    return false;
  }
  return true;
}

using Clock = std::chrono::steady_clock;
double Micros(Clock::time_point since) {
  return std::chrono::duration<double, std::micro>(Clock::now() - since).count();
}

// Reads record i into buffer as the client does, growing it when the
// record does not fit; the engine's answer.
uint32_t ReadRecord(void* search, unsigned long i, std::vector<unsigned char>& buffer) {
  unsigned long needed = 0;
  uint32_t rc = IdxGetAtSearchResult(i, search, reinterpret_cast<PTVSEARCHRESULT*>(buffer.data()),
                                     buffer.size(), &needed);
  if (rc == 122) {
    buffer.resize(needed);
    rc = IdxGetSearchResult(search, reinterpret_cast<PTVSEARCHRESULT*>(buffer.data()), buffer.size(), &needed);
  }
  return rc;
}

// Reads records first..last-1 as the client does; false on a failure.
bool ReadRecords(void* search, unsigned long first, unsigned long last, std::vector<unsigned char>& buffer) {
  for (unsigned long i = first; i < last; ++i) {
    uint32_t rc = ReadRecord(search, i, buffer);
    if (rc == 259) return true;
    if (rc != 0) return false;
  }
  return true;
}

// Text on one line, its fields split by tabs.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

// Prints the first page and the ranking words' hits of q (line number
// line); false on a failure.
bool PrintPage(const MixQuery& q, size_t line, std::vector<unsigned char>& buffer) {
  void* search = nullptr;
  unsigned long total = 0;
  if (IdxStartSearch(&search, q.query.c_str(), q.ranking.c_str(), &total) != 0) return false;
  std::printf("Q %zu %lu\n", line, total);
  if (search == nullptr) return true;
  bool ok = true;
  for (unsigned long i = 0; ok && i < std::min(total, 10ul); ++i) {
    if (ReadRecord(search, i, buffer) != 0) {
      ok = false;
      break;
    }
    const auto* r = reinterpret_cast<const PTVSEARCHRESULT*>(buffer.data());
    const char* p = reinterpret_cast<const char*>(r->data);
    std::string line_text = "H " + std::to_string(r->rank) + " " + std::to_string(r->date) + " " +
                            std::to_string(r->type) + " " + Escaped(std::string(p, r->handleLength));
    p += r->handleLength;
    for (uint32_t length : {r->titleLength, r->subjectLength, r->authorLength, r->locationLength, r->textLength}) {
      line_text += "\t" + Escaped(length == 0 ? std::string() : std::string(p, length - 1));
      p += length;
    }
    std::printf("%s\n", line_text.c_str());
  }
  std::vector<IDXHITWORDSSTRUCT> words(4);
  int count = 0;
  uint32_t rc = ok ? IdxSearchEnumHitWords(search, words.data(), static_cast<int>(words.size()), &count) : 0;
  if (rc == 122) {
    words.resize(static_cast<size_t>(count));
    rc = IdxSearchEnumHitWords(search, words.data(), count, &count);
  }
  if (ok && rc == 0) {
    for (int i = 0; i < count; ++i)
      std::printf("W %s %d %d\n", words[i].word.c_str(), words[i].hits, words[i].status);
  } else {
    ok = false;
  }
  IdxEndSearch(search);
  return ok;
}

double TrvidxPage(const MixQuery& q) {
  static std::vector<unsigned char> buffer(512);
  auto start = Clock::now();
  void* search = nullptr;
  unsigned long total = 0;
  uint32_t rc = IdxStartSearch(&search, q.query.c_str(), q.ranking.c_str(), &total);
  if (rc != 0) {
    std::fprintf(stderr, "trvidx: %s / %s: error %u\n", q.query.c_str(), q.ranking.c_str(), rc);
    std::exit(1);
  }
  if (search) {
    if (!ReadRecords(search, 0, std::min(total, 10ul), buffer)) std::exit(1);
    IdxEndSearch(search);
  }
  return Micros(start);
}

double XapianPage(Xapian::Database& db, const MixQuery& q, Xapian::doccount check_at_least) {
  auto start = Clock::now();
  db.reopen();
  Xapian::Enquire enquire(db);
  enquire.set_query(q.xapian);
  Xapian::MSet mset = enquire.get_mset(0, 10, check_at_least);
  size_t bytes = 0;
  for (auto it = mset.begin(); it != mset.end(); ++it) bytes += it.get_document().get_data().size();
  if (bytes == static_cast<size_t>(-1)) std::exit(1);
  return Micros(start);
}

double Percentile(std::vector<double> times, double p) {
  if (times.empty()) return 0;
  std::sort(times.begin(), times.end());
  return times[std::min(times.size() - 1, static_cast<size_t>(p * static_cast<double>(times.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  const bool pages = argc == 3 && std::string(argv[1]) == "--pages";
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s INDEX-DIR QUERIES\n       %s --pages QUERIES\n", argv[0], argv[0]);
    return 2;
  }
  std::ifstream in(argv[2]);
  std::vector<MixQuery> queries;
  for (std::string line; std::getline(in, line);) {
    MixQuery q;
    if (!Parse(line, &q)) {
      std::fprintf(stderr, "%s: not a query line: %s\n", argv[2], line.c_str());
      return 2;
    }
    queries.push_back(std::move(q));
  }
  if (queries.empty()) {
    std::fprintf(stderr, "%s: no queries\n", argv[2]);
    return 2;
  }
  if (pages) {
    std::vector<unsigned char> buffer(512);
    for (size_t i = 0; i < queries.size(); ++i) {
      if (!PrintPage(queries[i], i + 1, buffer)) {
        std::fprintf(stderr, "trvidx: %s / %s: failed\n", queries[i].query.c_str(), queries[i].ranking.c_str());
        return 1;
      }
    }
    return 0;
  }
  Xapian::Database db(argv[1]);
  for (const MixQuery& q : queries) {
    TrvidxPage(q);
    XapianPage(db, q, 0);
  }
  // Times per kind, then "all": trvidx, xapian, xapian-check.
  std::map<std::string, std::vector<double>[3]> times;
  for (size_t i = 0; i < queries.size(); ++i) {
    const MixQuery& q = queries[i];
    double t[3];
    // Each way first in turn, so that none always runs on a warmer cache.
    for (size_t k = 0; k < 3; ++k) {
      size_t way = (i + k) % 3;
      t[way] = way == 0 ? TrvidxPage(q) : XapianPage(db, q, way == 1 ? 0 : kCheckAtLeast);
    }
    for (const std::string& kind : {q.kind, std::string("all")})
      for (int w = 0; w < 3; ++w) times[kind][w].push_back(t[w]);
  }
  std::printf("%-10s %6s %10s %10s %10s %10s %10s %10s\n", "kind", "count", "trvidx50", "trvidx99",
              "xapian50", "xapian99", "check50", "check99");
  for (auto& [kind, t] : times) {
    std::printf("%-10s %6zu", kind.c_str(), t[0].size());
    for (int w = 0; w < 3; ++w) std::printf(" %10.1f %10.1f", Percentile(t[w], 0.5), Percentile(t[w], 0.99));
    std::printf("\n");
  }
  // All 200 records of searches already started, for the queries that have
  // as many hits.
  std::vector<double> fetch;
  std::vector<unsigned char> buffer(512);
  for (const MixQuery& q : queries) {
    if (fetch.size() == kFetchSearches) break;
    void* search = nullptr;
    unsigned long total = 0;
    if (IdxStartSearch(&search, q.query.c_str(), q.ranking.c_str(), &total) != 0 || search == nullptr) continue;
    if (total >= kFetchAll) {
      auto start = Clock::now();
      if (!ReadRecords(search, 0, kFetchAll, buffer)) return 1;
      fetch.push_back(Micros(start));
    }
    IdxEndSearch(search);
  }
  std::printf("%-10s %6zu %10.1f %10.1f\n", "fetch200", fetch.size(), Percentile(fetch, 0.5),
              Percentile(fetch, 0.99));
  return 0;
}
