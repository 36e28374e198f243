// CQuery: one request of the search front end, translated into the engine's
// query and ranking texts, run against the engine, and written out as the
// reply text (count line, hit words, result records).
#ifndef TREVALO_JCLIENT_QUERY_H_
#define TREVALO_JCLIENT_QUERY_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "request.h"

namespace jclient {

// What a query takes from the library around it.
struct QueryContext {
  OrJoinWords or_join;   // separator and brackets of the OR-join
  // Class bits of every byte (the class vector of the character vectors),
  // which the simple form's tokenizer classifies by.
  const unsigned char* class_table = nullptr;
  std::string app_dir;   // the host program's folder, for locations
  // The client debug flag, read at each translation (it may be switched
  // while queries run): while not 0 each translation is logged.
  const std::atomic<int>* debug = nullptr;
};

class CQuery {
 public:
  CQuery() = default;
  // Does not end an engine search that is still open (the caller decides).
  ~CQuery() = default;
  CQuery(const CQuery&) = delete;
  CQuery& operator=(const CQuery&) = delete;

  // Resets the object and translates request (null counts as empty) with
  // page_size. 0 on success; otherwise the client code, and the reply is
  // "error=" with that code.
  uint32_t Translate(const char* request, int page_size, const QueryContext& context);

  // Runs the translated search to its end: count line, hit words, an empty
  // line, the page's records; the engine search is ended.
  void Run(const QueryContext& context);
  // Starts the translated search: count line and hit words; the engine
  // search stays open for Fetch.
  void Start();
  // Replaces the reply by up to count further records of the page (a
  // negative count: all that remain).
  void Fetch(int count, const QueryContext& context);
  // Ends the engine search if one is open, ignoring the engine's answer.
  void EndEngineSearch();

  const std::string& reply() const { return reply_; }
  bool has_engine_search() const { return search_ != nullptr; }

  // The translation, for tests and the debug log.
  const std::string& query_text() const { return query_; }
  const std::string& ranking_text() const { return ranking_; }
  int start() const { return start_; }
  int page_size() const { return page_size_; }
  bool counts_only() const { return counts_only_; }

 private:
  void Reset();
  void Fail(uint32_t code);
  bool StartEngineSearch(bool for_run);
  void AppendHitWords();
  // Fetches hit index into the reply; false ends the listing.
  bool FetchOne(int index, std::vector<unsigned char>* buffer, const QueryContext& context);
  bool AppendRecord(const std::vector<unsigned char>& buffer, const QueryContext& context);

  std::string query_;
  std::string ranking_;
  int start_ = 0;
  int page_size_ = 0;
  void* search_ = nullptr;
  std::string from_date_;
  std::string to_date_;
  int last_ = 0;
  int next_ = 0;
  std::string reply_;
  bool counts_only_ = false;
  int total_ = 0;
};

// Appends "error=" and code as a signed 32-bit decimal, no line feed.
void AppendError(uint32_t code, std::string* reply);

}  // namespace jclient

#endif  // TREVALO_JCLIENT_QUERY_H_
