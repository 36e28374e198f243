// The indexing run.
//
// While the agents list, each document is looked up in the index and
// written to a spool on disk, in listing order, with what the run must do
// with it; the run then reads the spool back, its documents to read a
// little ahead of the ones it writes. What the index holds and what was
// listed are never held in memory: only a bit per document of the index
// and a number per unreadable mark, to find after the run what no agent
// listed any more.
#include "indexer.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "ordered_pool.h"
#include "platform/error_codes.h"
#include "spool.h"
#include "trvcmn/agent_ops.h"

namespace zeruzovoru {
namespace {

using platform::Result;
using platform::Status;
using trvidx::IndexedObject;

// Per agent type, the handle beginnings of what its listing missed.
using Unlisted = std::map<uint32_t, std::vector<std::string>>;

// An agent of the run.
struct RunAgent {
  const AGENT_ENTRY* entry;
  trvcmn::AgentOps ops;
  bool concurrent;  // it reads documents on several threads at once
};

// A document to read.
struct Listed {
  size_t agent;  // in the run's agents
  std::string handle;
  int64_t modified;
  std::string location;
};

// What the spool holds of each listed document, in listing order:
//   record := kind (1 byte) | rest
//   rest of kUnchanged:  nothing
//   rest of kUnreadable: u32 reason     (remembered so at the same stamp)
//   rest of kRead:       u32 agent | i64 modified | u32 n | n handle bytes | location bytes
//   rest of kReadHere:   as kRead without the location, which is the handle
// Integers little-endian.
enum Kind : char { kUnchanged, kUnreadable, kRead, kReadHere };

void PutNumber(std::string* out, uint64_t n, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>(n >> (8 * i)));
}

// Takes a number of that many bytes from the front of *in; false when it is
// shorter.
bool TakeNumber(std::string_view* in, int bytes, uint64_t* n) {
  if (in->size() < static_cast<size_t>(bytes)) return false;
  *n = 0;
  for (int i = 0; i < bytes; ++i) *n |= uint64_t{static_cast<unsigned char>((*in)[i])} << (8 * i);
  in->remove_prefix(bytes);
  return true;
}

std::string Record(size_t agent, std::string_view handle, const AGENT_DOC_ENTRY& entry,
                   const std::optional<IndexedObject>& held) {
  std::string r;
  if (held && held->modified == entry.modified) {
    r.push_back(held->unreadable ? kUnreadable : kUnchanged);
    if (held->unreadable) PutNumber(&r, held->reason, 4);
    return r;
  }
  const std::string_view location = entry.location ? entry.location : "";
  r.push_back(location == handle ? kReadHere : kRead);
  PutNumber(&r, agent, 4);
  PutNumber(&r, static_cast<uint64_t>(entry.modified), 8);
  PutNumber(&r, handle.size(), 4);
  r.append(handle);
  if (location != handle) r.append(location);
  return r;
}

Status Damaged() {
  return Status::Error(platform::ERROR_INVALID_DATA, "damaged record in the run's listing");
}

// The document a kRead or kReadHere record names.
Result<Listed> DecodeListed(std::string_view r) {
  const char kind = r.front();
  r.remove_prefix(1);
  uint64_t agent = 0, modified = 0, n = 0;
  if (!TakeNumber(&r, 4, &agent) || !TakeNumber(&r, 8, &modified) || !TakeNumber(&r, 4, &n) || r.size() < n)
    return Damaged();
  Listed item{agent, std::string(r.substr(0, n)), static_cast<int64_t>(modified), ""};
  item.location = kind == kReadHere ? item.handle : std::string(r.substr(n));
  return item;
}

// Which objects of the index the run listed (or wrote): a bit per document
// it held when the run began, and a hash per unreadable mark. Two marks
// whose hashes agree are one here, so an unlisted mark may stay: it is
// never searched, and spares its object at most one reading should it
// come back at the same stamp.
class Seen {
 public:
  explicit Seen(uint32_t last) : last_(last), documents_(size_t{last} + 1) {}

  void Add(const IndexedObject& o) {
    if (o.unreadable) AddMark(o.type, o.handle);
    else if (o.number <= last_) documents_[o.number] = true;
  }
  void AddMark(uint32_t type, std::string_view handle) { marks_.push_back(MarkHash(type, handle)); }
  // Done adding: marks become searchable.
  void Close() { std::sort(marks_.begin(), marks_.end()); }

  // Documents numbered above the last one the index held were written by
  // the run.
  bool Document(uint32_t number) const { return number > last_ || documents_[number]; }
  // REQUIRES: Close().
  bool Mark(uint32_t type, std::string_view handle) const {
    return std::binary_search(marks_.begin(), marks_.end(), MarkHash(type, handle));
  }

 private:
  // 64-bit FNV-1a over the type's bytes and the handle's.
  static uint64_t MarkHash(uint32_t type, std::string_view handle) {
    uint64_t hash = 14695981039346656037ull;
    auto add = [&](unsigned char c) { hash = (hash ^ c) * 1099511628211ull; };
    for (int i = 0; i < 4; ++i) add(static_cast<unsigned char>(type >> (8 * i)));
    for (char c : handle) add(static_cast<unsigned char>(c));
    return hash;
  }

  const uint32_t last_;
  std::vector<bool> documents_;
  std::vector<uint64_t> marks_;
};

std::string HandleBytes(const OBJECT_HANDLE& handle) {
  return std::string(reinterpret_cast<const char*>(handle.data), handle.length);
}

// Spools every document the agent lists under all its roots and notes the
// parts it could not list; false when the listing failed or was stopped
// (all its documents are then left as they are).
Result<bool> ListAgent(size_t agent, const RunAgent& run_agent, trvidx::IndexWriter& writer,
                       const std::atomic<bool>* stop, Spool* spool, Seen* seen, Unlisted* unlisted) {
  auto enumeration = run_agent.ops.List(nullptr);
  if (!enumeration.ok()) return false;
  const uint32_t type = run_agent.entry->type;
  for (;;) {
    // A large tree or a slow share takes long to list.
    if (stop != nullptr && stop->load()) return false;
    AGENT_DOC_ENTRY entry{};
    auto step = enumeration->Next(&entry);
    if (!step.ok()) return false;
    switch (step.value()) {
      case trvcmn::AgentEnumeration::Step::kEnd:
        return true;
      case trvcmn::AgentEnumeration::Step::kUnlisted:
        (*unlisted)[type].push_back(HandleBytes(*entry.handle));
        break;
      case trvcmn::AgentEnumeration::Step::kDocument: {
        const std::string handle = HandleBytes(*entry.handle);
        Result<std::optional<IndexedObject>> held = writer.Find(type, handle);
        if (!held.ok()) return held.status();
        if (held->has_value()) seen->Add(**held);
        if (Status s = spool->Append(Record(agent, handle, entry, *held)); !s.ok()) return s;
        break;
      }
    }
  }
}

// Nanoseconds to seconds, rounding down also before 1970.
int64_t Seconds(int64_t nanoseconds) {
  int64_t s = nanoseconds / 1000000000;
  return (nanoseconds % 1000000000 < 0) ? s - 1 : s;
}

trvidx::IndexDocument ToIndexDocument(uint32_t type, std::string handle, const AGENT_DOCUMENT& d) {
  trvidx::IndexDocument doc;
  doc.type = type;
  doc.handle = std::move(handle);
  doc.title = d.title;
  doc.subject = d.subject;
  doc.author = d.author;
  doc.location = d.location;
  doc.date = Seconds(d.date);
  doc.modified = d.modified;
  doc.body.assign(d.text, d.textLength);
  // The text shown with a hit: the start of the document, on one line.
  constexpr size_t kSummaryBytes = 200;
  for (char c : doc.body.substr(0, kSummaryBytes * 2)) {
    char shown = (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    if (shown == ' ' && (doc.summary.empty() || doc.summary.back() == ' ')) continue;
    doc.summary += shown;
    if (doc.summary.size() == kSummaryBytes) break;
  }
  while (!doc.summary.empty() && doc.summary.back() == ' ') doc.summary.pop_back();
  if (d.extension[0] != '\0') doc.fields.emplace_back("extension", d.extension);
  for (size_t i = 0; i < d.fieldCount; ++i) doc.fields.emplace_back(d.fields[2 * i], d.fields[2 * i + 1]);
  return doc;
}

bool InUnlistedPart(const Unlisted& unlisted, uint32_t type, std::string_view handle) {
  auto it = unlisted.find(type);
  if (it == unlisted.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const std::string& prefix) { return handle.starts_with(prefix); });
}

// Why reading stops: a request from outside, or the run leaving its
// documents (done, or failed) while workers still read ahead.
struct StopFlags {
  const std::atomic<bool>* requested;
  std::atomic<bool> abandoned{false};

  bool Requested() const { return requested != nullptr && requested->load(); }
};

int AskStop(void* flags) {
  const auto* f = static_cast<const StopFlags*>(flags);
  return f->abandoned.load() || f->Requested() ? 1 : 0;
}

// While they live, the agents that take it are asked whether to stop (slot 15).
std::vector<trvcmn::AgentCancelQuestion> AskAgentsToStop(const CAgent& agents, StopFlags* flags) {
  std::vector<trvcmn::AgentCancelQuestion> questions;
  for (const AGENT_ENTRY& agent : agents.entries) {
    const auto ops = trvcmn::AgentOps::Of(agent);
    if (!ops) continue;
    // An agent without the slot finishes the document it reads.
    auto question = ops->AskCancel(AskStop, flags);
    if (question.ok()) questions.push_back(std::move(question.value()));
  }
  return questions;
}

std::unique_ptr<OBJECT_HANDLE, void (*)(OBJECT_HANDLE*)> MakeHandle(const std::string& bytes) {
  auto* h = static_cast<OBJECT_HANDLE*>(::operator new(sizeof(OBJECT_HANDLE) + bytes.size()));
  h->length = static_cast<uint32_t>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), h->data);
  return {h, [](OBJECT_HANDLE* p) { ::operator delete(p); }};
}

// What a worker made of one document: the agent's code, and for a
// document read (code 0) what the index keeps of it.
struct ReadOutcome {
  Listed item;
  uint32_t code = 0;
  size_t text_bytes = 0;
  Result<trvidx::PreparedDocument> prepared = Status();
};

// Runs on a worker: the agent's record lives only as long as this call.
ReadOutcome ReadAndPrepare(const RunAgent& agent, Listed item, const trvidx::IndexWriter& writer) {
  ReadOutcome outcome{std::move(item)};
  const Listed& listed = outcome.item;
  try {
    auto document = agent.ops.ReadDocument(*MakeHandle(listed.handle));
    if (!document.ok()) {
      outcome.code = document.status().code();
      return outcome;
    }
    outcome.text_bytes = document.value()->textLength;
    outcome.prepared = writer.Prepare(ToIndexDocument(agent.entry->type, listed.handle, *document.value()));
  } catch (const std::bad_alloc&) {
    outcome.prepared =
        Status::Error(platform::ERROR_NOT_ENOUGH_MEMORY, "out of memory reading " + listed.location);
  }
  return outcome;
}

// Once the run leaves its documents, reads still running are called off.
class Abandon {
 public:
  explicit Abandon(StopFlags* flags) : flags_(flags) {}
  ~Abandon() { flags_->abandoned.store(true); }
  Abandon(const Abandon&) = delete;
  Abandon& operator=(const Abandon&) = delete;

 private:
  StopFlags* flags_;
};

// Writes, in listing order, every new or changed document of the spool
// (read on the workers), unreadable mark and commit of the run.
Status WriteListed(const Spool& spool, const std::vector<RunAgent>& agents, trvidx::IndexWriter& writer,
                   const RunOptions& options, uint32_t last, StopFlags* flags, Seen* seen, RunStats* stats) {
  const unsigned workers = std::max(options.workers, 1u);
  OrderedPool<Listed, ReadOutcome> reads(
      workers, workers * kReadAheadPerWorker,
      [&](Listed item) { return ReadAndPrepare(agents[item.agent], std::move(item), writer); },
      [&](const Listed& item) { return !agents[item.agent].concurrent; });
  Abandon abandon(flags);
  auto skip = [&](uint32_t code) { ++stats->skipped[static_cast<size_t>(SkipReasonOf(code))]; };

  // The pool is kept full from a second reader of the spool, which goes
  // ahead to the next documents to read.
  Spool::Reader in_order = spool.Read(), ahead = spool.Read();
  std::string record, next;
  auto fill = [&]() -> Status {
    while (!reads.Full()) {
      Result<bool> more = ahead.Next(&next);
      if (!more.ok()) return more.status();
      if (!more.value()) break;
      if (next.empty()) return Damaged();
      if (next.front() != kRead && next.front() != kReadHere) continue;
      Result<Listed> item = DecodeListed(next);
      if (!item.ok()) return item.status();
      reads.Put(std::move(item).value());
    }
    return Status();
  };

  uint64_t done = 0, pending = 0, pending_text = 0;
  for (;;) {
    if (stats->interrupted || flags->Requested()) {
      stats->interrupted = true;
      break;
    }
    Result<bool> more = in_order.Next(&record);
    if (!more.ok()) return more.status();
    if (!more.value()) break;
    if (record.empty()) return Damaged();
    if (record.front() == kUnchanged) {
      ++stats->unchanged;
    } else if (record.front() == kUnreadable) {
      std::string_view rest = std::string_view(record).substr(1);
      uint64_t reason = 0;
      if (!TakeNumber(&rest, 4, &reason)) return Damaged();
      skip(static_cast<uint32_t>(reason));
    } else {
      if (Status s = fill(); !s.ok()) return s;
      ReadOutcome outcome = reads.Take();
      if (Status s = fill(); !s.ok()) return s;
      if (outcome.code == AGENT_ERROR_CANCELLED) {
        stats->interrupted = true;
        break;
      }
      const Listed& item = outcome.item;
      if (outcome.code == 0) {
        if (!outcome.prepared.ok()) return outcome.prepared.status();
        if (Status s = writer.Replace(std::move(outcome.prepared).value()); !s.ok()) return s;
        ++stats->read;
        ++pending;
        pending_text += outcome.text_bytes;
      } else {
        skip(outcome.code);
        if (options.failure) options.failure(item.location, outcome.code);
        // Remembered, so that later runs neither read nor report it again
        // until it changes. Other failures (a read fault, a file that went
        // away) may pass, and are tried again next time.
        if (Persistent(outcome.code)) {
          const uint32_t type = agents[item.agent].entry->type;
          if (Status s = writer.MarkUnreadable(type, item.handle, item.modified, outcome.code); !s.ok())
            return s;
          seen->AddMark(type, item.handle);
          ++pending;
        }
      }
    }
    if (options.progress) options.progress(++done, spool.size());
    // The index's size, near enough: the numbers it had given, and the
    // documents written since (one replaced counts twice).
    const uint64_t indexed = uint64_t{last} + stats->read;
    const uint64_t text_budget = indexed >= kLargeIndexDocuments ? 2 * kBatchTextBytes : kBatchTextBytes;
    if (pending >= options.batch || pending_text >= text_budget) {
      if (Status s = writer.Commit(); !s.ok()) return s;
      pending = 0;
      pending_text = 0;
    }
  }
  return Status();
}

// Removes what the index holds that no agent listed any more, when its
// agent's listing was complete, unless it lies in a part that could not be
// listed.
Status DropUnlisted(trvidx::IndexWriter& writer, const Seen& seen, const std::set<uint32_t>& complete_types,
                    const Unlisted& unlisted, uint64_t batch, RunStats* stats) {
  uint64_t pending = 0;
  return writer.Walk([&](uint32_t number) { return seen.Document(number); },
                     [&](const IndexedObject& o) -> Status {
                       if (o.unreadable && seen.Mark(o.type, o.handle)) return Status();
                       if (complete_types.count(o.type) == 0) return Status();
                       if (InUnlistedPart(unlisted, o.type, o.handle)) {
                         ++stats->kept;
                         return Status();
                       }
                       if (Status s = writer.Delete(o.type, o.handle); !s.ok()) return s;
                       ++stats->removed;
                       if (++pending < batch) return Status();
                       pending = 0;
                       return writer.Commit();
                     });
}

}  // namespace

SkipReason SkipReasonOf(uint32_t code) {
  switch (code) {
    case platform::ERROR_BAD_FORMAT: return SkipReason::kNoText;
    case AGENT_ERROR_TOO_LARGE: return SkipReason::kTooLarge;
    case AGENT_ERROR_TIMEOUT: return SkipReason::kTimedOut;
    case platform::ERROR_ACCESS_DENIED: return SkipReason::kAccessDenied;
    default: return SkipReason::kFailed;
  }
}

bool Persistent(uint32_t code) {
  switch (code) {
    case platform::ERROR_BAD_FORMAT:
    case AGENT_ERROR_TOO_LARGE:
    case AGENT_ERROR_TIMEOUT:
    case platform::ERROR_ACCESS_DENIED:
    case platform::ERROR_NOT_SUPPORTED:
      return true;
    default:
      return false;
  }
}

uint64_t RunStats::Skipped() const {
  uint64_t total = 0;
  for (uint64_t n : skipped) total += n;
  return total;
}

Result<RunStats> IndexAgents(CAgent& agents, trvidx::IndexWriter& writer, const RunOptions& options) {
  RunStats stats;
  Result<uint32_t> last = writer.LastNumber();
  if (!last.ok()) return last.status();
  Result<Spool> spool = Spool::Create(options.listing_directory);
  if (!spool.ok()) return spool.status();
  Seen seen(last.value());

  std::vector<RunAgent> run_agents;
  for (const AGENT_ENTRY& agent : agents.entries)
    if (const auto ops = trvcmn::AgentOps::Of(agent)) run_agents.push_back(RunAgent{&agent, *ops, ops->ConcurrentReads()});
  std::set<uint32_t> complete_types;
  Unlisted unlisted;
  for (size_t i = 0; i < run_agents.size(); ++i) {
    Result<bool> complete = ListAgent(i, run_agents[i], writer, options.stop, &*spool, &seen, &unlisted);
    if (!complete.ok()) return complete.status();
    if (complete.value()) complete_types.insert(run_agents[i].entry->type);
  }
  if (Status s = spool->Finish(); !s.ok()) return s;
  stats.listed = spool->size();
  stats.interrupted = options.stop != nullptr && options.stop->load();
  StopFlags flags{options.stop};
  const auto questions = AskAgentsToStop(agents, &flags);
  if (!stats.interrupted)
    if (Status s = WriteListed(*spool, run_agents, writer, options, last.value(), &flags, &seen, &stats); !s.ok())
      return s;
  // Only a run that saw every document may conclude that one has gone.
  if (!stats.interrupted) {
    seen.Close();
    if (Status s = DropUnlisted(writer, seen, complete_types, unlisted, options.batch, &stats); !s.ok())
      return s;
  }
  if (Status s = writer.Commit(); !s.ok()) return s;
  return stats;
}

}  // namespace zeruzovoru
