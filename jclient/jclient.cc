// The exported functions of trvjclient: lifecycle, query exports with the
// search lock, agent names, document opening, the indexer window and the
// debug-logging dialog.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>

#include "client_log.h"
#include "client_state.h"
#include "debug_log_dialog.h"
#include "open_document.h"
#include "platform/dialog.h"
#include "platform/message_queue.h"
#include "platform/process.h"
#include "platform/ui_types.h"
#include "platform/window.h"
#include "client_strings.h"
#include "trvcmn/config.h"
#include "trvidx/search_codes.h"
#include "trvjclient/trvjclient.h"

namespace jclient {
namespace {

// A fresh block of length + 1 bytes holding text; null when out of memory.
char* CopyReply(const std::string& text) {
  char* block = static_cast<char*>(std::malloc(text.size() + 1));
  if (block == nullptr) return nullptr;
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  return block;
}

char* ErrorReply(uint32_t code) {
  std::string text;
  AppendError(code, &text);
  return CopyReply(text);
}

bool IsErrorReply(const std::string& reply) { return reply.compare(0, 6, "error=") == 0; }

// How long jclientDeInit lets another thread's open search finish before
// ending it itself.
constexpr std::chrono::milliseconds kDeInitWait{2000};

// Ends the open search of a thread that ends while holding it: no one else
// may end it, and every other thread's query would wait for it forever.
void EndSearchOfEndingThread() {
  ClientState& s = State();
  if (!s.search_lock.HeldByCaller()) return;
  if (s.open_search) {
    s.open_search->EndEngineSearch();
    s.open_search.reset();
    LogOrphanedSearchEnded(false);
  }
  s.search_lock.ReleaseAllOfCaller();
}

// Armed by a thread that keeps an open search; its destructor runs when the
// thread ends.
struct ThreadEnd {
  bool armed = false;
  ~ThreadEnd() {
    if (armed) EndSearchOfEndingThread();
  }
};
thread_local ThreadEnd t_thread_end;

// The thread every jclientInit starts: a message loop until it is told to
// quit, so that work posted to the library's thread has a queue to run on.
void RunMessageLoop(std::promise<uint32_t>* started) {
  platform::EnsureMessageQueue();
  started->set_value(platform::GetCurrentThreadId());
  platform::MSG msg;
  // A quit message posted from another thread may come back as an ordinary
  // message: look at it as well as at the result.
  while (platform::GetMessage(&msg, nullptr) > 0 && msg.message != platform::WM_QUIT)
    platform::DispatchMessage(&msg);
}

void LoadResourceLibrary(ClientState& s) {
  const char* language = GetLanguage();
  if (std::strcmp(language, "EN") == 0) return;
  std::string name = std::string("trvjclient") + language;
  s.resource_module = platform::LoadLibrary(name);
  if (s.resource_module == nullptr) {
    LogResourceLibraryMissing(name);
    return;
  }
  // A library without tables (this one, for an empty code) leaves the
  // built-in strings in use; its extra reference is dropped at deinit.
  (void)s.resources.Use(s.resource_module);
}

void Initialise(ClientState& s) {
  LoadResourceLibrary(s);
  if (!GetCtype8Pointers(&s.vectors)) {
    LogNoCharacterVectors();
    // At once: the other libraries' exit code must not run in a process
    // whose start-up went wrong.
    _exit(3);
  }
  std::promise<uint32_t> started;
  s.message_loop = std::thread(RunMessageLoop, &started);
  s.message_loop_id = started.get_future().get();
  s.agents = std::make_unique<CAgent>();
  s.agents->Load();
  s.context.or_join = {platform::LoadString(s.resources, kStrOrSpace) +
                           platform::LoadString(s.resources, kStrOr) +
                           platform::LoadString(s.resources, kStrOrSpace),
                       platform::LoadString(s.resources, kStrOrOpen),
                       platform::LoadString(s.resources, kStrOrClose)};
  s.context.class_table = s.vectors.classTable;
  s.context.debug = &s.debug_flag;
  std::string app_dir;
  if (GetAppPath(&app_dir)) s.context.app_dir = app_dir;
  s.initialized = true;
}

void TearDown(ClientState& s) {
  // An opening reads the agents and shows the library's dialogs until its
  // viewer runs.
  s.openings.WaitStateFree();
  s.agents.reset();
  if (s.open_search) {
    // Ending the engine search too keeps the engine from holding it for
    // the rest of the process.
    s.open_search->EndEngineSearch();
    s.open_search.reset();
    s.search_lock.ReleaseKept();  // when it was this thread's
  }
  platform::PostThreadMessage(s.message_loop_id, platform::WM_QUIT, 0, 0);
  s.message_loop.join();
  s.resources.Reset();
  if (s.resource_module != nullptr) platform::FreeLibrary(s.resource_module);
  s.resource_module = nullptr;
  s.context = QueryContext{};
  s.initialized = false;
}

}  // namespace

ClientState::ClientState() : resources(&BuiltInStrings()) {}

ClientState& State() {
  static ClientState* state = new ClientState;
  return *state;
}

}  // namespace jclient

using jclient::ClientState;
using jclient::State;

extern "C" {

void jclientInit(void) {
  ClientState& s = State();
  std::lock_guard search(s.search_lock);
  std::lock_guard life(s.life);
  if (!s.initialized) jclient::Initialise(s);
}

void jclientDeInit(void) {
  ClientState& s = State();
  // Nothing is torn down under a running query. Another thread's open
  // search gets a while to be ended, then this ends it.
  bool taken_over = s.search_lock.LockOrTakeOver(jclient::kDeInitWait);
  std::lock_guard search(s.search_lock, std::adopt_lock);
  std::lock_guard life(s.life);
  if (taken_over && s.open_search) jclient::LogOrphanedSearchEnded(true);
  if (s.initialized) jclient::TearDown(s);
}

char* submitQuery(const char* request, int page_size) {
  ClientState& s = State();
  std::lock_guard search(s.search_lock);
  if (!s.initialized) return jclient::ErrorReply(TRV_E_GENERIC);
  jclient::CQuery query;
  try {
    if (query.Translate(request, page_size, s.context) == 0) query.Run(s.context);
    return jclient::CopyReply(query.reply());
  } catch (...) {
    // The engine must not keep a search that no one will end.
    query.EndEngineSearch();
    return jclient::ErrorReply(TRV_E_GENERIC);
  }
}

char* startSearch(const char* request, int page_size) {
  ClientState& s = State();
  s.search_lock.lock();
  if (!s.initialized) {
    s.search_lock.unlock();
    return jclient::ErrorReply(TRV_E_GENERIC);
  }
  // An open search here is this thread's (others wait on the lock): end it
  // and let its hold stand for the new one.
  bool had_open = s.open_search != nullptr;
  std::string reply;
  try {
    if (had_open) {
      s.open_search->EndEngineSearch();
    } else {
      s.open_search = std::make_unique<jclient::CQuery>();
    }
    if (s.open_search->Translate(request, page_size, s.context) == 0) s.open_search->Start();
    reply = s.open_search->reply();
  } catch (...) {
    reply.clear();
    jclient::AppendError(TRV_E_GENERIC, &reply);
  }
  if (jclient::IsErrorReply(reply)) {
    if (s.open_search) s.open_search->EndEngineSearch();
    s.open_search.reset();
    if (had_open) s.search_lock.ReleaseKept();
    s.search_lock.unlock();
  } else if (had_open) {
    s.search_lock.unlock();
  } else {
    s.search_lock.Keep();
    jclient::t_thread_end.armed = true;
  }
  return jclient::CopyReply(reply);
}

char* getNextResult(int count) {
  ClientState& s = State();
  std::lock_guard search(s.search_lock);
  if (!s.initialized) return jclient::ErrorReply(TRV_E_GENERIC);
  if (!s.open_search) return jclient::CopyReply({});
  try {
    s.open_search->Fetch(count, s.context);
    return jclient::CopyReply(s.open_search->reply());
  } catch (...) {
    return jclient::ErrorReply(TRV_E_GENERIC);
  }
}

void endSearch(void) {
  ClientState& s = State();
  s.search_lock.lock();
  if (s.open_search) {
    s.open_search->EndEngineSearch();
    s.open_search.reset();
    s.search_lock.ReleaseKept();  // the hold of startSearch
  }
  s.search_lock.unlock();
}

char* getAgentNames(void) {
  ClientState& s = State();
  std::shared_lock life(s.life);
  if (!s.initialized) return jclient::ErrorReply(TRV_E_GENERIC);
  try {
    std::string reply;
    unsigned long total = s.agents->GetCountTotal();
    for (unsigned long i = 0; i < total && i < s.agents->entries.size(); ++i) {
      const AGENT_ENTRY& entry = s.agents->entries[i];
      if (entry.enabled != 1) continue;
      // Types are written as the 32-bit signed number front ends expect.
      reply += "name=" + entry.name + "\nid=" +
               std::to_string(static_cast<long>(static_cast<int32_t>(entry.type))) + "\n";
    }
    return jclient::CopyReply(reply);
  } catch (...) {
    return jclient::ErrorReply(TRV_E_GENERIC);
  }
}

void jclientFree(void* reply) { std::free(reply); }

char* runApp(int mode, const char* object_string) {
  ClientState& s = State();
  std::shared_lock life(s.life);
  if (!s.initialized) return jclient::ErrorReply(TRV_E_GENERIC);
  return jclient::ErrorReply(jclient::RunApp(s, mode, object_string));
}

int waitForOpenings(void) { return State().openings.WaitAll(); }

void showIndexer(void) {
  ClientState& s = State();
  std::string caption;
  {
    std::shared_lock life(s.life);
    if (!s.initialized) return;
    caption = platform::LoadString(s.resources, jclient::kStrIndexerCaption);
  }
  if (platform::HWND window = platform::FindWindow(caption)) {
    // A modal dialog of the indexer's is what the person must answer first.
    platform::HWND popup = platform::GetLastActivePopup(window);
    // Whether another process's window is minimised is not known here;
    // restoring one that is not changes nothing.
    if (platform::IsIconic(window) || platform::GetWindowProcessId(window) != getpid())
      platform::ShowWindow(window, platform::SW_RESTORE);
    platform::ShowWindow(popup, platform::SW_SHOWNORMAL);
    platform::SetForegroundWindow(popup);
    return;
  }
  // A failure to start is not reported.
  platform::SpawnOptions options;
  options.argv = {IndexerProgram()};
  // Detached from the caller and its streams: the indexer outlives it and
  // holds no pipe or terminal of the caller's open.
  options.in = platform::Stdio::kNull;
  options.out = platform::Stdio::kNull;
  options.err = platform::Stdio::kNull;
  options.detach = true;
  (void)platform::Spawn(options);
}

void jclientDebugLogDlg(void) {
  ClientState& s = State();
  // Shared: deinit waits for the dialog, the other exports do not.
  std::shared_lock life(s.life);
  if (s.initialized) jclient::RunDebugLogDialog(s);
}

}  // extern "C"
