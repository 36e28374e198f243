// CQuery: translation of a request, running it against the engine, and the
// reply text.
#include "query.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>

#include "client_log.h"
#include "platform/error_codes.h"
#include "dates.h"
#include "record.h"
#include "trvcmn/object.h"
#include "trvcmn/parse_query.h"
#include "trvidx/trvidx.h"
#include "trvjclient/trvjclient.h"

namespace jclient {
namespace {

// The source tags of the agents behind each selector; "OR" here is the
// engine's operator, not a word of the user's language.
constexpr char kDocsRestriction[] = "ptva:xx0";
constexpr char kCacheRestriction[] = "ptva:xx7";
constexpr char kMailRestriction[] =
    "(ptva:xx2 OR ptva:xx1 OR ptva:xx3 OR ptva:xx6 OR ptva:xx5 OR ptva:xx4)";

// The field names of the simple form (exact case). Their terms go to the
// query text only, as the negative value says.
constexpr std::string_view kFieldNames[] = {
    "location", "title",  "author", "subject",   "from",  "extension",    "to",     "cc",
    "recipient", "topic", "conversation", "custom", "keywords", "comments", "template"};

// Every name in kFieldNames gives -1 and any other name gives 0. The match is exact, so "Title"
// gives 0.
int FindClientField(std::string_view name) {
  for (std::string_view field : kFieldNames) {
    if (name == field) return -1;
  }
  return 0;
}

constexpr size_t kReplyBytesPerHit = 512;
constexpr size_t kFirstRecordBuffer = 512;
constexpr int kFirstHitWordCapacity = 7;
constexpr int kLastListedHit = 199;

// Turns the engine's answer to starting a search into the code the reply carries. The index's own
// argument and syntax errors pass through unchanged, and every unlisted answer becomes
// TRV_E_GENERIC.
uint32_t MapStartResult(uint32_t result, bool for_run) {
  switch (result) {
    case platform::ERROR_NOT_ENOUGH_MEMORY: return TRV_E_OUT_OF_MEMORY;
    case platform::ERROR_OPEN_FAILED: return TRV_E_INDEX_UNAVAILABLE;
    case platform::ERROR_NO_DATA: return TRV_E_NOTHING_FOUND;
    // A one-shot query passes the engine's number on as it is.
    case platform::ERROR_INTERNAL_DB_CORRUPTION: return for_run ? result : TRV_E_INDEX_CORRUPT;
    case IDX_E_INVALID_ARGUMENT:
    case IDX_E_UNBALANCED:
    case IDX_E_MISSING_OPERAND:
    case IDX_E_BAD_DATE_RANGE:
    case IDX_E_BAD_TERM: return result;
    default: return TRV_E_GENERIC;
  }
}

// Maps the answer to ending a search; an invalid handle is reported as an invalid argument.
uint32_t MapEndResult(uint32_t result) {
  switch (result) {
    case platform::ERROR_INVALID_HANDLE: return IDX_E_INVALID_ARGUMENT;
    case IDX_E_INVALID_ARGUMENT:
    case IDX_E_END_FAILED: return result;
    default: return TRV_E_GENERIC;
  }
}

// Maps the answer to reading a result record. FetchOne has already dealt with a too-small buffer
// before this is reached.
uint32_t MapFetchResult(uint32_t result) {
  switch (result) {
    case platform::ERROR_NOT_ENOUGH_MEMORY: return TRV_E_OUT_OF_MEMORY;
    case platform::ERROR_INTERNAL_DB_CORRUPTION: return TRV_E_INDEX_CORRUPT;
    case IDX_E_INVALID_ARGUMENT: return result;
    default: return TRV_E_GENERIC;  // 122 from the second call included
  }
}

}  // namespace

// The code is printed as signed, so a code with its top bit set shows as a negative number.
void AppendError(uint32_t code, std::string* reply) {
  reply->append("error=").append(std::to_string(static_cast<int32_t>(code)));
}

// Brings every field back to its default so that one CQuery can serve request after request.
// search_ is only set to null here, not ended, and Translate calls Reset first, so an open engine
// search has to be ended with EndEngineSearch before translating again.
void CQuery::Reset() {
  query_.clear();
  ranking_.clear();
  start_ = 0;
  page_size_ = 0;
  search_ = nullptr;
  from_date_.clear();
  to_date_.clear();
  last_ = 0;
  next_ = 0;
  reply_.clear();
  counts_only_ = false;
  total_ = 0;
}

// Replaces whatever the reply holds with the single error line.
void CQuery::Fail(uint32_t code) {
  reply_.clear();
  AppendError(code, &reply_);
}

// On each failure the reply already holds the error line when the code is returned, so reply() is
// meaningful either way.
uint32_t CQuery::Translate(const char* request, int page_size, const QueryContext& context) {
  Reset();
  page_size_ = ClampPageSize(page_size);
  // Translation at most triples a text, and the engine takes texts of up to
  // IDX_MAX_TEXT_LENGTH bytes.
  static_assert(3 * TRVJCLIENT_MAX_REQUEST + 256 < IDX_MAX_TEXT_LENGTH);
  // strnlen stops one byte past the limit, so an over-long request is never scanned to its end. A
  // request of exactly TRVJCLIENT_MAX_REQUEST bytes is still accepted.
  if (request != nullptr && strnlen(request, TRVJCLIENT_MAX_REQUEST + 1) > TRVJCLIENT_MAX_REQUEST) {
    Fail(IDX_E_INVALID_ARGUMENT);
    return IDX_E_INVALID_ARGUMENT;
  }
  std::string_view text = TrimRequest(request ? request : "");
  std::string what = RequestValue(text, kKeyWhat);
  // A request that starts with "pg=q" after trimming is the simple form, and the tokenizer splits
  // it into query and ranking text. Any other request gives both directly as "&q=" and "&r=".
  if (text.substr(0, 4) == "pg=q") {
    QueryTermClasses classes{context.class_table, FindClientField};
    uint32_t code = static_cast<uint32_t>(
        ::SplitSimpleQuery(RequestValue(text, kKeyQuery).c_str(), classes, &query_, &ranking_));
    if (code != 0) {
      // Only the two field errors reach the reply as they are; every other nonzero split result is
      // reported as generic.
      if (code != TRV_E_FIELD_WITHOUT_COLON && code != TRV_E_FIELD_QUOTING) code = TRV_E_GENERIC;
      Fail(code);
      return code;
    }
  } else {
    ranking_ = RequestValue(text, kKeyRanking);
    std::string expression = RequestValue(text, kKeyQuery);
    // The brackets keep the user's expression whole when a restriction or date range is later
    // joined with " & ". For example, a OR b becomes (a OR b) & followed by the restriction.
    if (!expression.empty()) query_ = "(" + expression + ")";
  }
  counts_only_ = RequestValue(text, kKeyFormat) == "n";

  // A missing or unknown "&what=" value adds no restriction.
  const char* restriction = what == "docs"    ? kDocsRestriction
                            : what == "cache" ? kCacheRestriction
                            : what == "mail"  ? kMailRestriction
                                              : nullptr;
  if (restriction != nullptr) {
    // With only ranking words, the restriction needs something to join, so the words are OR-joined
    // into the query. With the default words, cat dog becomes (cat OR dog) & followed by the
    // restriction. With neither query nor ranking, the query is the restriction alone.
    if (query_.empty() && !ranking_.empty()) query_ = OrJoin(ranking_, context.or_join);
    if (!query_.empty()) query_ += " & ";
    query_ += restriction;
  }

  from_date_ = RequestValue(text, kKeyFromDate);
  to_date_ = RequestValue(text, kKeyToDate);
  if (!NormaliseDate(&from_date_)) {
    Fail(TRV_E_BAD_FROM_DATE);
    return TRV_E_BAD_FROM_DATE;
  }
  if (!NormaliseDate(&to_date_)) {
    Fail(TRV_E_BAD_TO_DATE);
    return TRV_E_BAD_TO_DATE;
  }
  // Either date may be empty here, which leaves its side of the bracketed range blank. When both
  // are empty, nothing is added.
  if (!from_date_.empty() || !to_date_.empty()) {
    if (!query_.empty()) query_ += " & ";
    query_ += "[" + from_date_ + "-" + to_date_ + "]";
  }

  std::string start = RequestValue(text, kKeyStart);
  // An absent or empty start value keeps start_ at 0 from Reset.
  if (!start.empty()) start_ = ParseStart(start);

  if (context.debug != nullptr && context.debug->load() != 0) LogTranslation(query_, ranking_);
  // Reserves room for a full page at kReplyBytesPerHit bytes a hit, so appending rarely
  // reallocates. For example, a page of 200 reserves 102400 bytes, and a page size of 0 reserves
  // nothing.
  reply_.reserve(static_cast<size_t>(page_size_) * kReplyBytesPerHit);
  return 0;
}

// for_run only changes how a corrupt index is reported. On success, search_ is open and the reply
// holds the count line; on failure, the reply is the error line and no search is open.
bool CQuery::StartEngineSearch(bool for_run) {
  void* search = nullptr;
  unsigned long hits = 0;
  uint32_t result = IdxStartSearch(&search, query_.c_str(), ranking_.c_str(), &hits);
  if (result != 0) {
    Fail(MapStartResult(result, for_run));
    return false;
  }
  search_ = search;
  // The engine counts hits as unsigned long, and anything above INT_MAX is shown as INT_MAX.
  // start_ and page_size_ are each at most 200, so the int sums below stay small.
  total_ = hits > INT_MAX ? INT_MAX : static_cast<int>(hits);
  if (total_ == 0) {
    // The engine keeps no search without hits: there is nothing to end.
    search_ = nullptr;
    Fail(TRV_E_NOTHING_FOUND);
    return false;
  }
  // last_ is the 0-based index of the page's final hit. Start 0 with page 10 and 25 hits gives 9;
  // start 20 with page 10 gives 24, because 30 exceeds 25. A start past the hits leaves last_
  // below start_, so nothing is listed.
  last_ = start_ + page_size_ > total_ ? total_ - 1 : start_ + page_size_ - 1;
  // Taken as unsigned, so that a page size of 0 (last = -1) lists up to 200.
  if (static_cast<uint32_t>(last_) > kLastListedHit) last_ = kLastListedHit;

  reply_.clear();
  char line[64];
  // Positions are written 1-based: start 0, last 9 and 25 hits give "docs=1 10 25".
  std::snprintf(line, sizeof line, "docs=%ld %ld %ld\n", static_cast<long>(start_) + 1,
                static_cast<long>(last_) + 1, static_cast<long>(total_));
  reply_ += line;
  if (!counts_only_ && !ranking_.empty()) AppendHitWords();
  return true;
}

// The first call offers room for kFirstHitWordCapacity words. If that is too small, the engine
// reports the needed count, and the call is repeated once with exactly that room.
void CQuery::AppendHitWords() {
  int count = 0;
  std::vector<IDXHITWORDSSTRUCT> words(kFirstHitWordCapacity);
  uint32_t result = IdxSearchEnumHitWords(search_, words.data(), kFirstHitWordCapacity, &count);
  if (result == platform::ERROR_INSUFFICIENT_BUFFER) {
    words = std::vector<IDXHITWORDSSTRUCT>(count > 0 ? count : 0);
    int capacity = static_cast<int>(words.size());
    result = IdxSearchEnumHitWords(search_, words.data(), capacity, &count);
  }
  // A failure appends an error line behind the count line instead of replacing the reply, so the
  // count stays in the reply.
  if (result != 0) {
    AppendError(result == platform::ERROR_INVALID_HANDLE ? IDX_E_INVALID_ARGUMENT : TRV_E_GENERIC,
                &reply_);
    return;
  }
  // count may exceed the room actually given, or be negative, so only the entries that fit in
  // words are read.
  int filled = count < 0 ? 0 : std::min<int>(count, static_cast<int>(words.size()));
  for (int i = 0; i < filled; ++i) {
    const IDXHITWORDSSTRUCT& w = words[i];
    // A status of 1 is written as term=n and every other status as term=y, followed by the hit
    // count and the word.
    reply_ += w.status == 1 ? "term=n " : "term=y ";
    reply_ += std::to_string(static_cast<long>(w.hits));
    reply_ += ' ';
    reply_ += w.word;
    reply_ += '\n';
  }
}

void CQuery::Run(const QueryContext& context) {
  // If starting fails, the reply already holds the error and there is no search to end.
  if (!StartEngineSearch(true)) return;
  // The empty line separates the count and hit-word lines from the records.
  reply_ += '\n';
  if (!counts_only_) {
    std::vector<unsigned char> buffer(kFirstRecordBuffer);
    // Both bounds are needed: last_ is capped to the page and to 199, and total_ stops the loop
    // when the start lies beyond the hits.
    for (int i = start_; i < total_ && i <= last_; ++i) {
      if (!FetchOne(i, &buffer, context)) break;
    }
  }
  // An error from ending the search is appended behind the records already listed. search_ is
  // cleared either way.
  uint32_t result = IdxEndSearch(search_);
  search_ = nullptr;
  if (result != 0) AppendError(MapEndResult(result), &reply_);
}

void CQuery::Start() {
  // next_ is set only when the search started. After a failure, Fetch finds no open search and
  // returns an empty reply.
  if (StartEngineSearch(false)) next_ = start_;
}

void CQuery::Fetch(int count, const QueryContext& context) {
  reply_.clear();
  // Fetch always begins with an empty reply, and a counts-only request or a failed Start yields
  // nothing more.
  if (counts_only_ || total_ == 0 || search_ == nullptr) return;
  std::vector<unsigned char> buffer(kFirstRecordBuffer);
  // A positive count is used up one hit at a time, a negative one never reaches 0 and so lists the
  // rest of the page, and 0 lists nothing. For example, from next_ 5 with last_ 9, count 3 fetches
  // hits 5, 6 and 7.
  while (next_ <= last_ && count != 0) {
    if (count > 0) --count;
    // next_ advances before the fetch, so a hit that fails is not tried again by the next Fetch.
    int index = next_++;
    if (!FetchOne(index, &buffer, context)) break;
  }
}

void CQuery::EndEngineSearch() {
  if (search_ != nullptr) IdxEndSearch(search_);
  search_ = nullptr;
}

// One buffer serves every hit of a listing and only grows, so a large record enlarges it for the
// rest of the listing.
bool CQuery::FetchOne(int index, std::vector<unsigned char>* buffer,
                      const QueryContext& context) {
  unsigned long needed = 0;
  auto* record = reinterpret_cast<PTVSEARCHRESULT*>(buffer->data());
  uint32_t result =
      IdxGetAtSearchResult(static_cast<unsigned long>(index), search_, record, buffer->size(),
                           &needed);
  // The engine reports the size it needs, and the buffer is resized to exactly that before the
  // record is read again.
  if (result == platform::ERROR_INSUFFICIENT_BUFFER) {
    try {
      buffer->assign(needed, 0);
    } catch (const std::exception&) {  // bad_alloc or length_error
      AppendError(TRV_E_OUT_OF_MEMORY, &reply_);
      return false;
    }
    // assign may move the storage, so the record pointer has to be taken again.
    record = reinterpret_cast<PTVSEARCHRESULT*>(buffer->data());
    result = IdxGetSearchResult(search_, record, buffer->size(), &needed);
  }
  // Running out of hits ends the listing quietly, without an error line.
  if (result == platform::ERROR_NO_MORE_ITEMS) return false;
  if (result != 0) {
    AppendError(MapFetchResult(result), &reply_);
    return false;
  }
  // A record that cannot be decoded also ends the listing.
  return AppendRecord(*buffer, context);
}

bool CQuery::AppendRecord(const std::vector<unsigned char>& buffer, const QueryContext& context) {
  ResultView view;
  if (!DecodeResult(buffer.data(), buffer.size(), &view)) {
    // A record whose lengths do not fit its buffer cannot be shown.
    AppendError(TRV_E_GENERIC, &reply_);
    return false;
  }
  // The location is moved onto a copy of the program's folder only when RewriteLocation's folder
  // pattern matches. Otherwise it is kept as stored.
  std::string location = RewriteLocation(view.location, context.app_dir);
  std::string date = RecordDateText(view.date);
  std::string object_string;
  // The const_cast only matches ObjectToObjectString's non-const parameter. The handle still
  // points into the record buffer.
  ObjectToObjectString(view.type,
                       const_cast<OBJECT_HANDLE*>(reinterpret_cast<const OBJECT_HANDLE*>(view.handle)),
                       object_string);
  // The fields go out in the reply's fixed line order, using the location, date and object string
  // prepared above.
  jclient::AppendRecord({view.title, view.text, view.author, view.subject, location, view.rank,
                         date, object_string},
                        &reply_);
  return true;
}

}  // namespace jclient
