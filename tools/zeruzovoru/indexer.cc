// The indexing run.
#include "indexer.h"

#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "ordered_pool.h"
#include "platform/error_codes.h"
#include "trvcmn/agent_ops.h"

namespace zeruzovoru {
namespace {

using platform::Result;
using platform::Status;

using ObjectId = std::pair<uint32_t, std::string>;  // agent type, handle bytes
// Per agent type, the handle beginnings of what its listing missed.
using Unlisted = std::map<uint32_t, std::vector<std::string>>;

// What the index holds of an object.
struct Known {
  int64_t modified;
  bool unreadable;
  uint32_t reason;
};

struct Listed {
  const AGENT_ENTRY* agent;
  trvcmn::AgentOps ops;
  bool concurrent;  // the agent reads documents on several threads at once
  std::string handle;
  int64_t modified;
  std::string location;
};

std::string HandleBytes(const OBJECT_HANDLE& handle) {
  return std::string(reinterpret_cast<const char*>(handle.data), handle.length);
}

// Every document the agent lists under all its roots, and the parts it
// could not list; false when the listing failed or was stopped (all its
// documents are then left as they are).
bool ListAgent(const AGENT_ENTRY& agent, const trvcmn::AgentOps& ops, const std::atomic<bool>* stop,
               std::vector<Listed>* out, Unlisted* unlisted) {
  auto enumeration = ops.List(nullptr);
  if (!enumeration.ok()) return false;
  const bool concurrent = ops.ConcurrentReads();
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
        (*unlisted)[agent.type].push_back(HandleBytes(*entry.handle));
        break;
      case trvcmn::AgentEnumeration::Step::kDocument:
        out->push_back(Listed{&agent, ops, concurrent, HandleBytes(*entry.handle),
                              entry.modified, entry.location ? entry.location : ""});
        break;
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

bool InUnlistedPart(const Unlisted& unlisted, const ObjectId& id) {
  auto it = unlisted.find(id.first);
  if (it == unlisted.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(),
                     [&](const std::string& prefix) { return id.second.starts_with(prefix); });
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
  uint32_t code = 0;
  size_t text_bytes = 0;
  Result<trvidx::PreparedDocument> prepared = Status();
};

// Runs on a worker: the agent's record lives only as long as this call.
ReadOutcome ReadAndPrepare(const Listed& item, const trvidx::IndexWriter& writer) {
  ReadOutcome outcome;
  try {
    auto document = item.ops.ReadDocument(*MakeHandle(item.handle));
    if (!document.ok()) {
      outcome.code = document.status().code();
      return outcome;
    }
    outcome.text_bytes = document.value()->textLength;
    outcome.prepared = writer.Prepare(ToIndexDocument(item.agent->type, item.handle, *document.value()));
  } catch (const std::bad_alloc&) {
    outcome.prepared =
        Status::Error(platform::ERROR_NOT_ENOUGH_MEMORY, "out of memory reading " + item.location);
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

// Writes, in listing order, every new or changed document (read on the
// workers), unreadable mark and commit of the run; known[i] is what the
// index holds of listed[i], if anything.
Status WriteListed(const std::vector<Listed>& listed, const std::vector<const Known*>& known,
                   trvidx::IndexWriter& writer, const RunOptions& options, StopFlags* flags,
                   RunStats* stats) {
  std::vector<size_t> changed;
  for (size_t i = 0; i < listed.size(); ++i)
    if (known[i] == nullptr || known[i]->modified != listed[i].modified) changed.push_back(i);
  const unsigned workers = std::max(options.workers, 1u);
  OrderedPool<ReadOutcome> reads(
      changed.size(), workers, workers * kReadAheadPerWorker,
      [&](size_t i) { return ReadAndPrepare(listed[changed[i]], writer); },
      [&](size_t i) { return !listed[changed[i]].concurrent; });
  Abandon abandon(flags);
  auto skip = [&](uint32_t code) { ++stats->skipped[static_cast<size_t>(SkipReasonOf(code))]; };

  uint64_t done = 0, pending = 0, pending_text = 0;
  for (size_t i = 0; i < listed.size(); ++i) {
    if (stats->interrupted || flags->Requested()) {
      stats->interrupted = true;
      break;
    }
    const Listed& item = listed[i];
    if (known[i] != nullptr && known[i]->modified == item.modified) {
      if (known[i]->unreadable) skip(known[i]->reason);
      else ++stats->unchanged;
    } else {
      ReadOutcome outcome = reads.Take();
      if (outcome.code == AGENT_ERROR_CANCELLED) {
        stats->interrupted = true;
        break;
      }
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
          if (Status s = writer.MarkUnreadable(item.agent->type, item.handle, item.modified, outcome.code);
              !s.ok())
            return s;
          ++pending;
        }
      }
    }
    if (options.progress) options.progress(++done, listed.size());
    if (pending >= options.batch || pending_text >= kBatchTextBytes) {
      if (Status s = writer.Commit(); !s.ok()) return s;
      pending = 0;
      pending_text = 0;
    }
  }
  return Status();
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
  auto indexed = writer.List();
  if (!indexed.ok()) return indexed.status();
  std::map<ObjectId, Known> known;
  for (auto& o : indexed.value())
    known.emplace(ObjectId{o.type, std::move(o.handle)}, Known{o.modified, o.unreadable, o.reason});

  std::vector<Listed> listed;
  std::set<uint32_t> complete_types;
  Unlisted unlisted;
  for (const AGENT_ENTRY& agent : agents.entries) {
    const auto ops = trvcmn::AgentOps::Of(agent);
    if (ops && ListAgent(agent, *ops, options.stop, &listed, &unlisted))
      complete_types.insert(agent.type);
  }
  stats.listed = listed.size();
  stats.interrupted = options.stop != nullptr && options.stop->load();
  std::vector<const Known*> held(listed.size(), nullptr);
  std::set<ObjectId> seen;
  for (size_t i = 0; i < listed.size(); ++i) {
    ObjectId id{listed[i].agent->type, listed[i].handle};
    if (auto it = known.find(id); it != known.end()) held[i] = &it->second;
    seen.insert(std::move(id));
  }
  StopFlags flags{options.stop};
  const auto questions = AskAgentsToStop(agents, &flags);
  if (!stats.interrupted)
    if (Status s = WriteListed(listed, held, writer, options, &flags, &stats); !s.ok()) return s;
  // Only a run that saw every document may conclude that one has gone.
  if (!stats.interrupted) {
    for (const auto& [id, object] : known) {
      if (seen.count(id) != 0 || complete_types.count(id.first) == 0) continue;
      if (InUnlistedPart(unlisted, id)) {
        ++stats.kept;
        continue;
      }
      if (Status s = writer.Delete(id.first, id.second); !s.ok()) return s;
      ++stats.removed;
    }
  }
  if (Status s = writer.Commit(); !s.ok()) return s;
  return stats;
}

}  // namespace zeruzovoru
