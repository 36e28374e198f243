// Where a command's searches run: in the running search service when there
// is one (trevalo serve), else in this process through the client library.
// Either way the replies are the client library's, unchanged.
#ifndef TREVALO_TOOLS_TREVALO_SEARCH_SESSION_H_
#define TREVALO_TOOLS_TREVALO_SEARCH_SESSION_H_

#include <memory>
#include <optional>
#include <string>

#include "platform/status.h"
#include "service/client.h"

namespace trevalo {

enum class ServerUse : int {
  kIfRunning = 0,  // the service when one runs, else this process
  kRequired = 1,   // the service only (--server)
  kHere = 2,       // this process only: the debug switches set here govern it
};

class SearchSession {
 public:
  // Connects to the service, or initialises the client library here.
  // With kRequired and no service running: ERROR_FILE_NOT_FOUND.
  static platform::Result<std::unique_ptr<SearchSession>> Open(ServerUse use);
  ~SearchSession();
  SearchSession(const SearchSession&) = delete;
  SearchSession& operator=(const SearchSession&) = delete;

  // The client library's calls of the same names. A failure is one of the
  // service's (the reply could not be made or carried), never a reply's
  // "error=", which stays in the reply.
  platform::Result<std::string> SubmitQuery(const std::string& request, int page_size);
  platform::Result<std::string> GetAgentNames();


 private:
  explicit SearchSession(std::optional<ServiceClient> service);
  std::optional<ServiceClient> service_;
};

}  // namespace trevalo

#endif  // TREVALO_TOOLS_TREVALO_SEARCH_SESSION_H_
