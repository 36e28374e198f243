// The desktop: this user's top-level windows, visible across processes.
//
// Layout of <runtime directory>/desktop/ (private to the user):
//   <pid>.sock          a datagram socket per process that owns windows;
//                       requests for its windows arrive there
//   w-<pid>-<handle>    one record per window:
//                         "<pid> <start time> <handle> <created ns> <owner>\n<caption>"
//                       (owner: the handle of the window owning this
//                       pop-up, 0 for none)
// A record whose process has ended (its start time no longer matches) is
// stale: lookups skip it and remove it.
//
// A request datagram is one Wire record. The receiver checks the sender's
// credentials (SO_PASSCRED): only the same user may command a window.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/process.h"
#include "platform/unique_fd.h"
#include "ui_internal.h"

namespace platform::ui_internal {
namespace {

constexpr uint32_t kMagic = 0x57565254;  // "TRVW"

struct Wire {
  uint32_t magic;
  uint32_t kind;
  uint64_t handle;
  uint32_t message;
  int32_t command;
  uint64_t wparam;
  int64_t lparam;
};
static_assert(sizeof(Wire) == 40);

bool SocketAddress(const std::string& path, sockaddr_un* addr) {
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::string SocketPath(const std::string& dir, pid_t pid) { return dir + std::to_string(pid) + ".sock"; }

class Desktop {
 public:
  static Result<Desktop*> Get();

  const std::string& dir() const { return dir_; }
  Status Write(uintptr_t handle, uintptr_t owner, const std::string& caption);
  void Remove(uintptr_t handle);

 private:
  Desktop() = default;
  Status Start();
  void Leave();
  void Listen();
  void Handle(const Wire& wire);
  std::string RecordPath(uintptr_t handle) const {
    return dir_ + "w-" + std::to_string(getpid()) + "-" + std::to_string(handle);
  }

  std::string dir_;
  uint64_t start_time_ = 0;
  UniqueFd sock_;
  UniqueFd stop_;
  std::thread listener_;
  std::mutex mu_;
  std::map<uintptr_t, std::string> records_;
};

// Never destroyed: threads other than the one that ends the process (a
// library's own window thread) may still make and close windows while
// static objects are torn down. Its files are taken away at exit instead.
Result<Desktop*> Desktop::Get() {
  static auto* mu = new std::mutex;
  static Desktop* desktop = nullptr;
  std::lock_guard lock(*mu);
  if (!desktop) {
    std::unique_ptr<Desktop> fresh(new Desktop);
    Status started = fresh->Start();
    if (!started.ok()) return started;
    desktop = fresh.release();
    std::atexit([] { desktop->Leave(); });
  }
  return desktop;
}

Status Desktop::Start() {
  Result<std::string> runtime = GetRuntimeDirectory();
  if (!runtime.ok()) return runtime.status();
  dir_ = *runtime + "desktop/";
  if (mkdir(dir_.c_str(), 0700) != 0 && errno != EEXIST) return ErrnoStatus(errno, dir_);
  start_time_ = ProcessStartTime(getpid()).value_or(0);
  std::string path = SocketPath(dir_, getpid());
  sockaddr_un addr;
  if (!SocketAddress(path, &addr)) return Status::Error(ERROR_FILENAME_EXCED_RANGE, path + ": path too long");
  sock_.reset(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!sock_.valid()) return ErrnoStatus(errno, "socket");
  int on = 1;
  setsockopt(sock_.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
  unlink(path.c_str());  // left by an earlier process with our id
  if (bind(sock_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return ErrnoStatus(errno, path);
  stop_.reset(eventfd(0, EFD_CLOEXEC));
  if (!stop_.valid()) return ErrnoStatus(errno, "eventfd");
  listener_ = std::thread([this] { Listen(); });
  return Status();
}

// The process ends: nobody is to find its windows or command them any more.
// Windows its other threads publish from here on leave stale records, which
// lookups remove once the process is gone.
void Desktop::Leave() {
  uint64_t one = 1;
  (void)!write(stop_.get(), &one, sizeof one);
  unlink(SocketPath(dir_, getpid()).c_str());
  std::lock_guard lock(mu_);
  for (const auto& [handle, path] : records_) unlink(path.c_str());
  records_.clear();
}

Status Desktop::Write(uintptr_t handle, uintptr_t owner, const std::string& caption) {
  std::string path = RecordPath(handle);
  std::string tmp = dir_ + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(handle);
  auto created = std::chrono::system_clock::now().time_since_epoch();
  {
    std::lock_guard lock(mu_);
    auto it = records_.find(handle);
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << getpid() << ' ' << start_time_ << ' ' << handle << ' '
        << std::chrono::duration_cast<std::chrono::nanoseconds>(created).count() << ' ' << owner << '\n'
        << caption;
    out.close();
    // Readers see the old record or the new one, never half of one.
    if (!out || rename(tmp.c_str(), path.c_str()) != 0) {
      int err = errno ? errno : EIO;
      unlink(tmp.c_str());
      return ErrnoStatus(err, path);
    }
    if (it == records_.end()) records_[handle] = path;
  }
  return Status();
}

void Desktop::Remove(uintptr_t handle) {
  std::lock_guard lock(mu_);
  auto it = records_.find(handle);
  if (it == records_.end()) return;
  unlink(it->second.c_str());
  records_.erase(it);
}

void Desktop::Listen() {
  for (;;) {
    pollfd fds[2] = {{sock_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    Wire wire{};
    iovec iov{&wire, sizeof wire};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = recvmsg(sock_.get(), &msg, MSG_DONTWAIT);
    if (n != static_cast<ssize_t>(sizeof wire) || wire.magic != kMagic) continue;
    const ucred* cred = nullptr;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
        cred = reinterpret_cast<const ucred*>(CMSG_DATA(c));
      }
    }
    // Only the same user may command our windows.
    if (!cred || cred->uid != getuid()) continue;
    if (static_cast<Request>(wire.kind) == Request::kSystemEvent) {
      DeliverSystemEventFromPeer(wire.command);
      continue;
    }
    Handle(wire);
  }
}

void Desktop::Handle(const Wire& wire) {
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(wire.handle));
  std::shared_ptr<WindowState> state = Lookup(window);
  if (!state || !state->local) return;
  switch (static_cast<Request>(wire.kind)) {
    case Request::kShow: ApplyShow(window, wire.command); break;
    case Request::kForeground: ApplyForeground(window); break;
    case Request::kPost:
      state->queue->Post(MSG{window, wire.message, static_cast<WPARAM>(wire.wparam), static_cast<LPARAM>(wire.lparam)});
      break;
    case Request::kSystemEvent: break;  // for the process, not a window: see Listen
  }
}

struct Record {
  pid_t pid = 0;
  uint64_t start_time = 0;
  uint64_t handle = 0;
  int64_t created = 0;
  uint64_t owner = 0;
  std::string caption;
};

std::optional<Record> ReadRecord(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Record r;
  std::string first;
  if (!std::getline(in, first)) return std::nullopt;
  std::istringstream fields(first);
  if (!(fields >> r.pid >> r.start_time >> r.handle >> r.created)) return std::nullopt;
  fields >> r.owner;  // absent from the records of older programs
  std::ostringstream rest;
  rest << in.rdbuf();
  r.caption = rest.str();
  return r;
}

bool Alive(pid_t pid, uint64_t start_time) { return ProcessStartTime(pid) == start_time; }

}  // namespace

Status Publish(HWND window, const std::string& caption) {
  Result<Desktop*> desktop = Desktop::Get();
  if (!desktop.ok()) return desktop.status();
  std::shared_ptr<WindowState> state = Lookup(window);
  HWND owner = state ? state->owner : nullptr;
  return (*desktop)->Write(reinterpret_cast<uintptr_t>(window), reinterpret_cast<uintptr_t>(owner), caption);
}

void Republish(HWND window, const std::string& caption) { (void)Publish(window, caption); }

void Withdraw(HWND window) {
  Result<Desktop*> desktop = Desktop::Get();
  if (desktop.ok()) (*desktop)->Remove(reinterpret_cast<uintptr_t>(window));
}

namespace {

// The live records of other processes that match, newest first.
std::vector<Record> FindRecords(const std::function<bool(const Record&)>& match) {
  Result<std::string> runtime = GetRuntimeDirectory();
  if (!runtime.ok()) return {};
  std::string dir = *runtime + "desktop/";
  std::vector<Record> found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strncmp(e->d_name, "w-", 2) != 0) continue;
      std::string path = dir + e->d_name;
      std::optional<Record> r = ReadRecord(path);
      if (!r || r->pid == getpid()) continue;
      if (!Alive(r->pid, r->start_time)) {
        // Its process ended without withdrawing it (killed, crashed).
        unlink(path.c_str());
        if (!ProcessStartTime(r->pid)) unlink(SocketPath(dir, r->pid).c_str());
        continue;
      }
      if (match(*r)) found.push_back(std::move(*r));
    }
    closedir(d);
  }
  std::sort(found.begin(), found.end(), [](const Record& a, const Record& b) { return a.created > b.created; });
  return found;
}

}  // namespace

std::vector<HWND> FindRemote(const std::string& caption) {
  std::vector<HWND> out;
  for (const Record& r : FindRecords([&](const Record& r) { return r.caption == caption; })) {
    out.push_back(InternRemote(r.pid, r.start_time, r.handle, r.caption));
  }
  return out;
}

HWND RemotePopup(const WindowState& owner) {
  std::vector<Record> found = FindRecords([&](const Record& r) {
    return r.pid == owner.pid && r.start_time == owner.start_time && r.owner == owner.serial;
  });
  if (found.empty()) return nullptr;
  const Record& r = found.front();
  return InternRemote(r.pid, r.start_time, r.handle, r.caption);
}

bool RemoteAlive(const WindowState& state) {
  if (!Alive(state.pid, state.start_time)) return false;
  Result<std::string> runtime = GetRuntimeDirectory();
  if (!runtime.ok()) return false;
  std::string record =
      *runtime + "desktop/w-" + std::to_string(state.pid) + "-" + std::to_string(state.serial);
  return access(record.c_str(), F_OK) == 0;
}

bool SendRequest(const WindowState& state, Request kind, int command, const MSG& msg) {
  if (!RemoteAlive(state)) return false;
  Result<std::string> runtime = GetRuntimeDirectory();
  if (!runtime.ok()) return false;
  sockaddr_un addr;
  if (!SocketAddress(SocketPath(*runtime + "desktop/", state.pid), &addr)) return false;
  UniqueFd sock(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!sock.valid()) return false;
  Wire wire{kMagic, static_cast<uint32_t>(kind), state.serial, msg.message, command,
            static_cast<uint64_t>(msg.wParam), static_cast<int64_t>(msg.lParam)};
  return sendto(sock.get(), &wire, sizeof wire, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof addr) ==
         static_cast<ssize_t>(sizeof wire);
}

bool SendProcessRequest(pid_t pid, Request kind, int command) {
  Result<std::string> runtime = GetRuntimeDirectory();
  if (!runtime.ok()) return false;
  sockaddr_un addr;
  if (!SocketAddress(SocketPath(*runtime + "desktop/", pid), &addr)) return false;
  UniqueFd sock(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!sock.valid()) return false;
  Wire wire{kMagic, static_cast<uint32_t>(kind), 0, 0, command, 0, 0};
  return sendto(sock.get(), &wire, sizeof wire, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof addr) ==
         static_cast<ssize_t>(sizeof wire);
}

}  // namespace platform::ui_internal
