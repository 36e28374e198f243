// trevalo's commands.
#include "commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/registry.h"
#include "platform/process.h"
#include "last_search.h"
#include "search_session.h"
#include "show.h"
#include "signal_forwarder.h"
#include "terminal_text.h"
#include "trvcmn/config.h"
#include "trvcmn/enum.h"
#include "trvidx/hit_words.h"
#include "trvidx/search_codes.h"
#include "trvjclient/trvjclient.h"

namespace trevalo {
namespace {

constexpr int32_t kNothingFound = TrvSearchCodeAsInt(TRV_E_NOTHING_FOUND);

int Fail(FILE* err, const std::string& what, const std::string& why) {
  std::fprintf(err, "trevalo: %s: %s\n", what.c_str(), why.c_str());
  return 1;
}

std::string StoreError() {
  return "the configuration store failed (error " + std::to_string(platform::GetLastError()) +
         ")";
}

// True for a file that begins as an mbox does, with a "From " line.
bool IsMbox(const char* path) {
  char head[5] = {};
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  const bool mbox = std::fread(head, 1, sizeof head, file) == sizeof head &&
                    std::memcmp(head, "From ", sizeof head) == 0;
  std::fclose(file);
  return mbox;
}

// The path as an absolute one without symbolic links; empty when it is not
// a folder (nor, for mail, an mbox file).
std::string ResolvedPath(const std::string& path, bool mail) {
  char resolved[PATH_MAX];
  struct stat info;
  if (realpath(path.c_str(), resolved) == nullptr || stat(resolved, &info) != 0 ||
      !(S_ISDIR(info.st_mode) || (mail && S_ISREG(info.st_mode) && IsMbox(resolved)))) {
    return {};
  }
  return resolved;
}

// The key of the agent, registering (or enabling) it when needed. The
// lookup and the registration are one transaction of the store: two "trevalo
// add" at once find or make one agent between them.
bool AgentKey(const AgentKind& kind, std::string* key, FILE* out, FILE* err) {
  std::string done, failure;
  auto find_or_register = [&]() -> bool {
    uint32_t count = 0;
    for (const std::string& agent : EnumAgents(&count)) {
      uint32_t type = 1;
      std::string library;
      int enable = 0;
      if (!GetAgentData(agent, &type, library, &enable) || type != kind.type) continue;
      if (enable != 1) {
        if (!SetRegValue(agent.c_str(), "Enable", 1)) return failure = StoreError(), false;
        done = std::string("enabled ") + kind.called;
      }
      *key = agent;
      return true;
    }
    *key = std::string(trvcmn::kAgentsKey) + "\\" + kind.key;
    if (RegKeyExists(key->c_str(), HKEY_CURRENT_USER)) {
      failure = "the agent key \"" + *key + "\" belongs to another agent";
      return false;
    }
    uint32_t next_type = 0;
    const uint32_t type = static_cast<uint32_t>(kind.type);
    bool ok = SetRegValue(key->c_str(), "DLL", std::string(kind.library)) &&
              SetRegValue(key->c_str(), "Type", type) && SetRegValue(key->c_str(), "Enable", 1) &&
              SetRegValue(key->c_str(), "Name", std::string(kind.key));
    // Types handed out later must not collide with this agent's.
    if (ok && (!GetRegValue(trvcmn::kAgentsKey, "NextType", &next_type) || next_type <= type))
      ok = SetRegValue(trvcmn::kAgentsKey, "NextType", type + 1);
    if (!ok) return failure = StoreError(), false;
    done = std::string("registered ") + kind.called;
    return true;
  };
  uint32_t code = platform::RegRunTransaction(HKEY_CURRENT_USER, [&] {
    return find_or_register() ? platform::ERROR_SUCCESS : platform::ERROR_GEN_FAILURE;
  });
  // Also a transaction that could not begin or commit.
  if (code != platform::ERROR_SUCCESS && failure.empty()) {
    platform::SetLastError(code);
    failure = StoreError();
  }
  if (!failure.empty()) return Fail(err, "add", failure), false;
  if (!done.empty()) std::fprintf(out, "%s\n", done.c_str());
  return true;
}

std::set<std::string> AddedPaths(unsigned long type) {
  std::set<std::string> paths;
  for (const std::string& root : EnumRoots(type)) {
    std::string path;
    if (GetRegValue(root.c_str(), "Path", path)) paths.insert(path);
  }
  return paths;
}

}  // namespace

int RunAdd(const std::vector<std::string>& paths, bool mail, FILE* out, FILE* err) {
  const AgentKind& kind = mail ? kMailAgent : kFileAgent;
  // Every path is checked before anything is written.
  std::vector<std::string> resolved;
  for (const std::string& path : paths) {
    std::string full = ResolvedPath(path, mail);
    if (full.empty()) return Fail(err, "add", path + (mail ? ": not a folder or an mbox file" : ": not a folder"));
    resolved.push_back(full);
  }
  std::string agent;
  if (!AgentKey(kind, &agent, out, err)) return 1;
  std::set<std::string> known = AddedPaths(kind.type);
  for (const std::string& path : resolved) {
    if (!known.insert(path).second) {
      std::fprintf(out, "already added: %s\n", path.c_str());
      continue;
    }
    std::string root;
    if (!CreateNextRootKey(agent.c_str(), path, root)) return Fail(err, "add", StoreError());
    std::fprintf(out, "added %s\n", path.c_str());
  }
  std::fprintf(out, "run \"trevalo index\" to index the new %s\n", mail ? "mail" : "folders");
  return 0;
}

int RunIndex(const std::vector<std::string>& arguments, FILE* err) {
  platform::SpawnOptions options;
  options.argv = {IndexerProgram()};
  options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
  std::fflush(nullptr);
  // Stopping the front end stops the indexer, which ends its run cleanly.
  SignalForwarder forwarder;
  platform::Result<platform::Child> child = platform::Spawn(options);
  if (!child.ok()) return Fail(err, "index", "cannot start zeruzovoru: " + child.status().message());
  forwarder.ForwardTo(child->process.pid());
  platform::Status waited = child->process.Wait();
  if (!waited.ok()) return Fail(err, "index", waited.message());
  std::optional<int> code = child->process.exit_code();
  return code ? *code : 1;
}

namespace {

// What --raw writes: the reply's bytes, with control bytes made visible
// when they would reach a terminal.
void WriteRaw(FILE* out, std::string_view text) {
  std::string escaped;
  if (isatty(fileno(out))) text = escaped = EscapeControls(text);
  std::fwrite(text.data(), 1, text.size(), out);
}

}  // namespace

namespace {

// Keeps the page for "trevalo open"; a search that cannot keep it still
// shows its hits.
void KeepPage(std::string_view reply, FILE* err) {
  platform::Result<std::string> dir = platform::GetRuntimeDirectory();
  platform::Status kept = dir.ok() ? SaveLastSearch(*dir, PageOfReply(reply)) : dir.status();
  if (!kept.ok()) std::fprintf(err, "trevalo: search: the hits cannot be kept for \"open\": %s\n", kept.message().c_str());
}

// A hit number as "trevalo search" shows it; object strings are longer.
bool IsHitNumber(const std::string& text, long* number) {
  if (text.empty() || text.size() >= 16) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *number);
  return ec == std::errc() && end == text.data() + text.size() && *number > 0;
}

}  // namespace

int RunOpen(const std::string& target, FILE* err) {
  std::string object_string = target;
  long number = 0;
  if (IsHitNumber(target, &number)) {
    platform::Result<std::string> dir = platform::GetRuntimeDirectory();
    if (!dir.ok()) return Fail(err, "open", dir.status().message());
    platform::Result<std::string> hit = HitOfLastSearch(*dir, number);
    if (!hit.ok()) return Fail(err, "open", hit.status().message());
    object_string = *hit;
  }
  // Here, not in a search service: the viewer may need this terminal.
  jclientInit();
  std::unique_ptr<char, decltype(&jclientFree)> reply(runApp(1, object_string.c_str()), jclientFree);
  const int32_t code = reply ? TrailingError(reply.get()) : TrvSearchCodeAsInt(TRV_E_GENERIC);
  // The opening tells of its own problems; its failures only set the status.
  const int failed = code == 0 ? waitForOpenings() : 0;
  jclientDeInit();
  if (code != 0) return Fail(err, "open", ErrorText(code));
  return failed == 0 ? 0 : 1;
}

int RunSearch(const SearchOptions& typed, bool raw, Color color, ServerUse server, FILE* out, FILE* err) {
  // Everything typed enters the request in the toolkit's code page.
  SearchOptions options = typed;
  std::string codeset = ArgumentCodeset(), error;
  std::vector<std::string*> texts = {&options.rank, &options.from, &options.to};
  for (std::string& word : options.words) texts.push_back(&word);
  for (std::string* text : texts) {
    std::string converted;
    if (!ToToolkitText(*text, codeset, &converted, &error)) return Fail(err, "search", error);
    *text = std::move(converted);
  }
  std::string request;
  if (!BuildRequest(options, &request, &error)) return Fail(err, "search", error);
  platform::Result<std::unique_ptr<SearchSession>> session = SearchSession::Open(server);
  if (!session.ok()) return Fail(err, "search", session.status().message());
  platform::Result<std::string> reply = (*session)->SubmitQuery(request, options.size);
  if (!reply.ok()) return Fail(err, "search", reply.status().message());
  std::string_view text = *reply;
  int32_t code = TrailingError(text);
  if (code == 0 || code == kNothingFound) KeepPage(text, err);
  if (raw) {
    WriteRaw(out, text);
  } else if (code == kNothingFound) {
    std::fprintf(out, "No documents found.\n");
  } else {
    // The engine matches the hit words in the hits' texts as its index
    // matched them; one finder serves every hit of the reply.
    std::optional<trvidx::HitWordFinder> finder;
    HitWordSpans find_hit_words = [&finder](std::string_view hit_text, const std::vector<std::string>& words) {
      if (!finder) finder.emplace(words);
      std::vector<std::pair<size_t, size_t>> spans;
      for (const trvidx::TextSpan& s : finder->Find(hit_text)) spans.emplace_back(s.offset, s.length);
      return spans;
    };
    std::string shown = ShowSearchReply(text, UseColor(color, fileno(out)) ? find_hit_words : nullptr).text;
    std::fwrite(shown.data(), 1, shown.size(), out);
  }
  if (code != 0 && code != kNothingFound) return Fail(err, "search", ErrorText(code));
  return 0;
}

int RunAgents(bool raw, ServerUse server, FILE* out, FILE* err) {
  platform::Result<std::unique_ptr<SearchSession>> session = SearchSession::Open(server);
  if (!session.ok()) return Fail(err, "agents", session.status().message());
  platform::Result<std::string> reply = (*session)->GetAgentNames();
  if (!reply.ok()) return Fail(err, "agents", reply.status().message());
  std::string_view text = *reply;
  if (int32_t code = TrailingError(text); code != 0) return Fail(err, "agents", ErrorText(code));
  if (raw) {
    WriteRaw(out, text);
  } else if (text.empty()) {
    std::fprintf(out, "No agent is enabled; add a folder with \"trevalo add <folder>\".\n");
  } else {
    std::string shown = ShowAgents(text);
    std::fwrite(shown.data(), 1, shown.size(), out);
  }
  return 0;
}

int RunIndexer() {
  jclientInit();
  showIndexer();
  jclientDeInit();
  return 0;
}

DebugSession::DebugSession() {
  jclientInit();
  jclientDebugLogDlg();
}

// The command's own session may have ended the library already; a second
// deinit does nothing.
DebugSession::~DebugSession() { jclientDeInit(); }

}  // namespace trevalo
