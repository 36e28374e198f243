// The indexing run.
#include "indexer.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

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
        out->push_back(Listed{&agent, ops, HandleBytes(*entry.handle), entry.modified,
                              entry.location ? entry.location : ""});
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

int AskStop(void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; }

// While they live, the agents that take it are asked whether to stop (slot 15).
std::vector<trvcmn::AgentCancelQuestion> AskAgentsToStop(const CAgent& agents,
                                                         const std::atomic<bool>* stop) {
  std::vector<trvcmn::AgentCancelQuestion> questions;
  if (stop == nullptr) return questions;
  for (const AGENT_ENTRY& agent : agents.entries) {
    const auto ops = trvcmn::AgentOps::Of(agent);
    if (!ops) continue;
    // An agent without the slot finishes the document it reads.
    auto question = ops->AskCancel(AskStop, const_cast<std::atomic<bool>*>(stop));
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

// Reads the document and writes it; the agent's code on failure.
uint32_t ReadInto(const AGENT_ENTRY& agent, const trvcmn::AgentOps& ops, const OBJECT_HANDLE& handle,
                  trvidx::IndexWriter& writer, Status* write_error) {
  auto document = ops.ReadDocument(handle);
  if (!document.ok()) return document.status().code();
  *write_error = writer.Replace(ToIndexDocument(agent.type, HandleBytes(handle), *document.value()));
  return 0;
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
  const auto questions = AskAgentsToStop(agents, options.stop);
  auto skip = [&](uint32_t code) { ++stats.skipped[static_cast<size_t>(SkipReasonOf(code))]; };

  uint64_t done = 0, pending = 0;
  std::set<ObjectId> seen;
  for (const Listed& item : listed) {
    if (stats.interrupted || (options.stop != nullptr && options.stop->load())) {
      stats.interrupted = true;
      break;
    }
    ObjectId id{item.agent->type, item.handle};
    auto it = known.find(id);
    seen.insert(std::move(id));
    if (it != known.end() && it->second.modified == item.modified) {
      if (it->second.unreadable) skip(it->second.reason);
      else ++stats.unchanged;
    } else {
      Status write_error;
      uint32_t rc = ReadInto(*item.agent, item.ops, *MakeHandle(item.handle), writer, &write_error);
      if (!write_error.ok()) return write_error;
      if (rc == AGENT_ERROR_CANCELLED) {
        stats.interrupted = true;
        break;
      }
      if (rc == 0) {
        ++stats.read;
        ++pending;
      } else {
        skip(rc);
        if (options.failure) options.failure(item.location, rc);
        // Remembered, so that later runs neither read nor report it again
        // until it changes. Other failures (a read fault, a file that went
        // away) may pass, and are tried again next time.
        if (Persistent(rc)) {
          if (Status s = writer.MarkUnreadable(item.agent->type, item.handle, item.modified, rc); !s.ok())
            return s;
          ++pending;
        }
      }
    }
    if (options.progress) options.progress(++done, listed.size());
    if (pending >= options.batch) {
      if (Status s = writer.Commit(); !s.ok()) return s;
      pending = 0;
    }
  }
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
