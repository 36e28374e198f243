// The search service's listener and connections.
#include "service.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/peer_credentials.h"

namespace trevalo {

using platform::Result;
using platform::Status;
using platform::UniqueFd;

struct SearchService::Connection {
  UniqueFd fd;
  std::thread thread;
  std::atomic<bool> ended{false};
};

namespace {

// The lock of the one running service. A service that is ending (the
// dispatcher restarts its host after a resume, and the new process starts
// before the old one has gone) holds it a little longer.
Result<UniqueFd> TakeLock(const std::string& path, std::chrono::milliseconds wait) {
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return platform::ErrnoStatus(errno, path);
  const auto until = std::chrono::steady_clock::now() + wait;
  while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return platform::ErrnoStatus(errno, path);
    if (std::chrono::steady_clock::now() >= until) {
      return Status::Error(platform::ERROR_ALREADY_EXISTS, "a search service is already running");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return fd;
}

// With the lock held, a socket left by a service that was killed is stale.
Result<UniqueFd> Listen(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    return Status::Error(platform::ERROR_FILENAME_EXCED_RANGE, path + ": too long for a socket");
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd.valid()) return platform::ErrnoStatus(errno, path);
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return platform::ErrnoStatus(errno, path);
  // Only the user may connect, before any check of the peer.
  const mode_t mask = umask(0177);
  const int bound = bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int bind_errno = errno;
  umask(mask);
  if (bound != 0) return platform::ErrnoStatus(bind_errno, path);
  if (listen(fd.get(), 16) != 0) return platform::ErrnoStatus(errno, path);
  return fd;
}

// The export's reply as the protocol carries it; the bridge's block is freed.
Reply Carry(char* reply, void (*free_reply)(void*)) {
  if (reply == nullptr) return {ReplyStatus::kNoReply, {}};
  Reply carried{ReplyStatus::kReply, reply};
  free_reply(reply);
  return carried;
}

}  // namespace

Result<std::unique_ptr<SearchService>> SearchService::Start(const std::string& runtime_dir,
                                                            ServiceOptions options,
                                                            std::chrono::milliseconds wait) {
  Result<UniqueFd> lock = TakeLock(runtime_dir + kLockName, wait);
  if (!lock.ok()) return lock.status();
  std::string path = runtime_dir + kSocketName;
  Result<UniqueFd> listener = Listen(path);
  if (!listener.ok()) return listener.status();
  return std::unique_ptr<SearchService>(new SearchService(
      std::move(options), std::move(path), std::move(lock).value(), std::move(listener).value()));
}

SearchService::SearchService(ServiceOptions options, std::string socket_path, UniqueFd lock,
                             UniqueFd listener)
    : options_(std::move(options)),
      socket_path_(std::move(socket_path)),
      lock_(std::move(lock)),
      listener_(std::move(listener)) {}

SearchService::~SearchService() {
  if (listener_.valid()) unlink(socket_path_.c_str());
}

void SearchService::Run(int stop_fd) {
  for (;;) {
    pollfd fds[2] = {{listener_.get(), POLLIN, 0}, {stop_fd, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents != 0) break;
    if (fds[0].revents != 0) Accept();
    JoinEnded(false);
  }
  // No one new; then every connection is told to end.
  unlink(socket_path_.c_str());
  listener_.reset();
  {
    std::lock_guard lock(mu_);
    for (Connection& c : connections_) shutdown(c.fd.get(), SHUT_RDWR);
  }
  JoinEnded(true);
}

void SearchService::Accept() {
  UniqueFd fd(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!fd.valid()) return;  // the client gave up already, or no descriptor is left for now
  std::lock_guard lock(mu_);
  Connection& connection = connections_.emplace_back();
  connection.fd = std::move(fd);
  connection.thread = std::thread([this, &connection] {
    Serve(connection);
    // The client learns of the end now; the descriptor is closed when the
    // thread is joined.
    shutdown(connection.fd.get(), SHUT_RDWR);
    connection.ended = true;
  });
}

void SearchService::JoinEnded(bool all) {
  std::list<Connection> ended;
  {
    std::lock_guard lock(mu_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      auto next = std::next(it);
      if (all || it->ended) ended.splice(ended.end(), connections_, it);
      it = next;
    }
  }
  for (Connection& c : ended) c.thread.join();
}

void SearchService::Serve(Connection& connection) {
  const int fd = connection.fd.get();
  Result<platform::PeerCredentials> peer = platform::GetPeerCredentials(fd);
  if (!peer.ok() || peer->uid != geteuid()) {
    (void)WriteReply(fd, {ReplyStatus::kForeignUser, {}});
    return;
  }
  options_.connection_opened();
  bool search_open = false;
  for (;;) {
    // A search kept open holds every other connection's searches: a client
    // that forgets it loses it.
    if (search_open) {
      pollfd wait{fd, POLLIN, 0};
      int ready;
      while ((ready = poll(&wait, 1, static_cast<int>(options_.idle_open_search.count()))) < 0 && errno == EINTR) {
      }
      if (ready == 0) break;
    }
    Result<Request> request = ReadRequest(fd);
    if (!request.ok()) {
      if (request.status().code() == platform::ERROR_INVALID_DATA) {
        (void)WriteReply(fd, {ReplyStatus::kBadRequest, {}});
      }
      break;
    }
    Reply reply = Call(*request, &search_open);
    if (!WriteReply(fd, reply).ok() || reply.status == ReplyStatus::kBadRequest) break;
  }
  if (search_open) options_.bridge.end_search();
  options_.connection_closed();
}

Reply SearchService::Call(const Request& request, bool* search_open) {
  const BridgeCalls& b = options_.bridge;
  const char* text = request.text.c_str();
  switch (request.op) {
    case Op::kSubmitQuery: return Carry(b.submit_query(text, request.number), b.free_reply);
    case Op::kStartSearch: {
      Reply reply = Carry(b.start_search(text, request.number), b.free_reply);
      // The bridge keeps a search open unless its reply is an error (one it
      // could not deliver may be open too); an earlier one of this
      // connection it has ended.
      *search_open = reply.status != ReplyStatus::kReply || reply.text.rfind("error=", 0) != 0;
      return reply;
    }
    case Op::kGetNextResult: return Carry(b.get_next_result(request.number), b.free_reply);
    case Op::kEndSearch:
      b.end_search();
      *search_open = false;
      return {};
    case Op::kGetAgentNames: return Carry(b.get_agent_names(), b.free_reply);
    case Op::kRunApp: return Carry(b.run_app(request.number, text), b.free_reply);
  }
  return {ReplyStatus::kBadRequest, {}};
}

}  // namespace trevalo
