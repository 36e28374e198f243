// trevalo serve.
#include "serve.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>

#include "platform/module.h"
#include "platform/process.h"
#include "service/service.h"
#include "trvjclient/trvjclient.h"

namespace trevalo {
namespace {

// How long a new service waits for an old one to go: the dispatcher
// restarts its host after a resume and ends the old process only then.
constexpr std::chrono::seconds kWaitForOldService{10};

int g_stop_write = -1;

void RequestStop(int) {
  const char byte = 1;
  (void)!write(g_stop_write, &byte, 1);
}

// The dispatcher's exports. PutUp binds it; its thread started when it
// was loaded. It stays loaded until the process ends: its thread runs on.
struct Dispatcher {
  using Export = intptr_t (*)();
  Export open_connection = nullptr;
  Export close_connection = nullptr;
};

bool LoadDispatcher(Dispatcher* dispatcher, std::string* error) {
  platform::HMODULE module = platform::LoadLibrary("ptvdll");
  if (module == nullptr) return *error = "cannot load the dispatcher ptvdll: " + platform::ModuleErrorText(), false;
  auto put_up = platform::GetProc<Dispatcher::Export>(module, "PutUp");
  dispatcher->open_connection = platform::GetProc<Dispatcher::Export>(module, "OpenConnection");
  dispatcher->close_connection = platform::GetProc<Dispatcher::Export>(module, "CloseConnection");
  if (put_up == nullptr || dispatcher->open_connection == nullptr || dispatcher->close_connection == nullptr) {
    *error = "the dispatcher ptvdll lacks PutUp, OpenConnection or CloseConnection";
    return false;
  }
  put_up();
  return true;
}

// The socket goes with the process also when the dispatcher ends it.
std::string* g_socket_path = nullptr;

void RemoveSocket() {
  if (g_socket_path != nullptr) unlink(g_socket_path->c_str());
}

}  // namespace

int RunServe(FILE* out, FILE* err) {
  int stop[2];
  if (pipe2(stop, O_CLOEXEC) != 0) return std::fprintf(err, "trevalo: serve: no pipe left\n"), 1;
  g_stop_write = stop[1];
  struct sigaction action {};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);

  platform::Result<std::string> dir = platform::GetRuntimeDirectory();
  if (!dir.ok()) return std::fprintf(err, "trevalo: serve: %s\n", dir.status().message().c_str()), 1;
  Dispatcher dispatcher;
  ServiceOptions options;
  options.bridge = {submitQuery, startSearch, getNextResult, endSearch, getAgentNames, runApp, jclientFree};
  options.connection_opened = [&dispatcher] { dispatcher.open_connection(); };
  options.connection_closed = [&dispatcher] { dispatcher.close_connection(); };
  platform::Result<std::unique_ptr<SearchService>> service =
      SearchService::Start(*dir, std::move(options), kWaitForOldService);
  if (!service.ok()) return std::fprintf(err, "trevalo: serve: %s\n", service.status().message().c_str()), 1;
  std::string error;
  if (!LoadDispatcher(&dispatcher, &error)) return std::fprintf(err, "trevalo: serve: %s\n", error.c_str()), 1;
  g_socket_path = new std::string((*service)->socket_path());
  std::atexit(RemoveSocket);
  jclientInit();
  std::fprintf(out, "serving searches at %s\n", g_socket_path->c_str());
  std::fflush(out);
  (*service)->Run(stop[0]);
  // The socket is gone; a new service may make its own from now on.
  delete std::exchange(g_socket_path, nullptr);
  jclientDeInit();
  return 0;
}

}  // namespace trevalo
