// Searches through the service or in this process.
#include "search_session.h"

#include <utility>

#include "platform/error_codes.h"
#include "trvjclient/trvjclient.h"

namespace trevalo {

using platform::Result;
using platform::Status;

namespace {

// A reply of the client library in this process, its block released.
Result<std::string> Take(char* reply) {
  // Sends each call either over a ServiceClient or to the client library in this process, a choice
  // made once in Open and kept in service_. When service_ is empty, the constructor initialises
  // the library and the destructor deinitialises it, so a local session keeps the library up for
  // its whole life. A local reply is copied into a string and its block is then freed.
  if (reply == nullptr) return Status::Error(platform::ERROR_NOT_ENOUGH_MEMORY, "out of memory");
  std::string text = reply;
  jclientFree(reply);
  return text;
}

}  // namespace

Result<std::unique_ptr<SearchSession>> SearchSession::Open(ServerUse use) {
  if (use == ServerUse::kHere) return std::unique_ptr<SearchSession>(new SearchSession(std::nullopt));
  Result<ServiceClient> client = ServiceClient::Connect();
  if (client.ok()) return std::unique_ptr<SearchSession>(new SearchSession(std::move(client).value()));
  // Under kIfRunning, only ERROR_FILE_NOT_FOUND (no service) falls back to this process; any other
  // connect error, and any error under kRequired, is returned.
  if (use == ServerUse::kRequired || client.status().code() != platform::ERROR_FILE_NOT_FOUND) {
    std::string why = client.status().message();
    if (client.status().code() == platform::ERROR_FILE_NOT_FOUND) why += " (start one with \"trevalo serve\")";
    return Status::Error(client.status().code(), why);
  }
  return std::unique_ptr<SearchSession>(new SearchSession(std::nullopt));
}

SearchSession::SearchSession(std::optional<ServiceClient> service) : service_(std::move(service)) {
  if (!service_) jclientInit();
}

SearchSession::~SearchSession() {
  if (!service_) jclientDeInit();
}

Result<std::string> SearchSession::SubmitQuery(const std::string& request, int page_size) {
  if (service_) return service_->Call(Op::kSubmitQuery, page_size, request);
  return Take(submitQuery(request.c_str(), page_size));
}

Result<std::string> SearchSession::GetAgentNames() {
  if (service_) return service_->Call(Op::kGetAgentNames);
  return Take(getAgentNames());
}

}  // namespace trevalo
