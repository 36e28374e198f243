// The search service: answers the client bridge's calls for other
// processes of the same user over a unix socket (protocol.h), one thread
// per connection, and reports every connection it serves.
#ifndef TREVALO_TOOLS_TREVALO_SERVICE_SERVICE_H_
#define TREVALO_TOOLS_TREVALO_SERVICE_SERVICE_H_

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "platform/status.h"
#include "platform/unique_fd.h"
#include "protocol.h"

namespace trevalo {

// The client bridge's exports the service calls: the real library's in
// "trevalo serve", scripted ones in tests. The service calls them from its
// connections' threads, as a front end's threads would.
struct BridgeCalls {
  char* (*submit_query)(const char* request, int page_size);
  char* (*start_search)(const char* request, int page_size);
  char* (*get_next_result)(int count);
  void (*end_search)();
  char* (*get_agent_names)();
  char* (*run_app)(int mode, const char* object_string);
  void (*free_reply)(void* reply);
};

struct ServiceOptions {
  BridgeCalls bridge{};
  // Called on a connection's thread when a connection of the service's user
  // begins and when it ends (a refused one is not reported).
  std::function<void()> connection_opened = [] {};
  std::function<void()> connection_closed = [] {};
  std::chrono::milliseconds idle_open_search = kIdleOpenSearch;
};

class SearchService {
 public:
  // Takes the service's place in the runtime directory (runtime_dir ends in
  // "/"): its lock, waiting up to wait for a service that is still ending
  // (ERROR_ALREADY_EXISTS when one keeps running), then a fresh socket that
  // only the user may reach.
  static platform::Result<std::unique_ptr<SearchService>> Start(const std::string& runtime_dir,
                                                                ServiceOptions options,
                                                                std::chrono::milliseconds wait);
  // Removes the socket if Run did not.
  ~SearchService();
  SearchService(const SearchService&) = delete;
  SearchService& operator=(const SearchService&) = delete;

  // Serves until stop_fd becomes readable, then closes every connection
  // (a search open on one is ended), waits for their threads and removes
  // the socket.
  void Run(int stop_fd);

  const std::string& socket_path() const { return socket_path_; }

 private:
  struct Connection;
  SearchService(ServiceOptions options, std::string socket_path, platform::UniqueFd lock,
                platform::UniqueFd listener);
  void Accept();
  void Serve(Connection& connection);
  Reply Call(const Request& request, bool* search_open);
  void JoinEnded(bool all);

  ServiceOptions options_;
  std::string socket_path_;
  platform::UniqueFd lock_;
  platform::UniqueFd listener_;
  std::mutex mu_;
  std::list<Connection> connections_;
};

}  // namespace trevalo

#endif  // TREVALO_TOOLS_TREVALO_SERVICE_SERVICE_H_
