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
#include "trvcmn/config.h"
#include "trvjclient/trvjclient.h"
#include "web/search_page.h"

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

// The search page's port: "SearchPagePort" of the configuration, 0 (any
// free port) when it is not set.
bool PagePort(int* port, std::string* error) {
  uint32_t value = 0;
  if (!GetRegValue(trvcmn::kConfigRoot, "SearchPagePort", &value)) value = 0;
  if (value > 65535) return *error = "SearchPagePort: not a port: " + std::to_string(value), false;
  *port = static_cast<int>(value);
  return true;
}

// The page's files as installed: <prefix>/share/trevalo/search-page beside
// <prefix>/bin.
std::string PageFiles() {
  std::string bin;
  GetAppPath(&bin);
  return bin + "/../share/trevalo/search-page";
}

// On a desktop the page opens in the user's browser.
void OpenInBrowser(const std::string& url) {
  if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) return;
  platform::SpawnOptions options;
  options.argv = {"xdg-open", url};
  options.out = options.err = platform::Stdio::kNull;
  options.detach = true;
  (void)platform::Spawn(options);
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
  PageOptions page_options;
  if (!PagePort(&page_options.port, &error)) return std::fprintf(err, "trevalo: serve: %s\n", error.c_str()), 1;
  page_options.files = PageFiles();
  page_options.language = GetLanguage();
  page_options.socket_path = *g_socket_path;
  platform::Result<std::unique_ptr<SearchPage>> page = SearchPage::Start(page_options);
  if (!page.ok()) return std::fprintf(err, "trevalo: serve: %s\n", page.status().message().c_str()), 1;
  jclientInit();
  std::fprintf(out, "serving searches at %s\nsearch page at %s\n", g_socket_path->c_str(), (*page)->url().c_str());
  std::fflush(out);
  OpenInBrowser((*page)->url());
  (*service)->Run(stop[0]);
  // The socket is gone; a new service may make its own from now on.
  delete std::exchange(g_socket_path, nullptr);
  page->reset();
  jclientDeInit();
  return 0;
}

}  // namespace trevalo
