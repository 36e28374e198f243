// The Samba domain controller of a test program: test-samba.sh provisions
// and runs it; this file owns the process, its lifeline and the namespace.
#include "testing/samba_domain.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include "platform/error_codes.h"
#include "run_script.h"

extern char** environ;

namespace testdir {
namespace {

using platform::Status;

// Provisioning and starting take seconds on an idle machine, minutes on a
// busy one.
constexpr auto kStartTimeout = std::chrono::minutes(4);
// How long StopServer waits after closing the server's input before it sends SIGKILL.
constexpr auto kStopTimeout = std::chrono::seconds(30);

Status Failure(const std::string& message) { return Status::Error(platform::ERROR_GEN_FAILURE, message); }

// Whether something accepts connections on address:port.
bool Listening(const std::string& address, uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  // On a loopback address a connect with nothing listening is refused at once, so this is a quick
  // probe.
  bool connected = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  close(fd);
  return connected;
}

// 127.a.b.c outside 127.0.x.x, where nothing listens on the LDAP port.
std::string FreeLoopbackAddress() {
  std::random_device seed;
  std::mt19937 pick(seed());
  for (int attempt = 0; attempt < 20; ++attempt) {
    // Each octet is 1 + pick() % 250 or pick() % 256: pick() % 250 == 0 gives 1 and 249 gives 250,
    // so the second octet is never 0 and the last is never 0 or 255.
    std::string address = "127." + std::to_string(1 + pick() % 250) + "." + std::to_string(pick() % 256) + "." +
                          std::to_string(1 + pick() % 250);
    if (!Listening(address, 389)) return address;
  }
  // After 20 busy addresses the empty string makes Provision fail with "no free loopback address".
  return "";
}

std::string Tail(const std::string& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  // Failure messages quote only the log's last 2000 bytes: a 5000-byte log yields bytes 3000 to
  // 4999.
  return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

// The process's own view of /etc/hosts becomes the domain's hosts file; the
// machine's file and every other process stay as they are.
Status EnterPrivateHosts(const std::string& hosts) {
  // unshare gives this process its own mount table; making every mount private stops the bind
  // mount below from propagating back into the machine's namespace.
  if (unshare(CLONE_NEWNS) != 0) return Failure(std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno));
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return Failure(std::string("making mounts private: ") + std::strerror(errno));
  if (mount(hosts.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0)
    return Failure(std::string("bind-mounting the hosts file: ") + std::strerror(errno));
  return Status();
}

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/sbin:/usr/bin:/sbin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // Empty PATH entries are skipped instead of meaning the current folder.
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace

std::string SambaDomain::Unavailable() {
  if (geteuid() != 0) return "a Samba domain controller needs root (a private mount namespace, port 389)";
  for (const char* program : {"samba", "samba-tool", "samba_spnupdate", "kinit", "openssl"}) {
    if (!OnPath(program))
      return std::string(program) + " not found (scripts/install-deps.sh installs Samba's packages)";
  }
  return "";
}

platform::Result<SambaDomain*> SambaDomain::Shared() {
  // The first call decides for the whole program: tried stays true after a failure, so later calls
  // return the same failure with no second attempt.
  static std::unique_ptr<SambaDomain> domain;
  static Status failure = Status();
  static bool tried = false;
  if (!tried) {
    tried = true;
    // On failure started is destroyed, and its destructor stops any server and removes the folder.
    std::unique_ptr<SambaDomain> started(new SambaDomain);
    failure = started->Provision();
    if (failure.ok()) failure = started->StartServer();
    if (failure.ok()) domain = std::move(started);
  }
  if (!failure.ok()) return failure;
  return domain.get();
}

Status SambaDomain::Provision() {
  if (std::string reason = Unavailable(); !reason.empty()) return Failure(reason);
  char folder[] = "/tmp/trvs.XXXXXX";
  if (mkdtemp(folder) == nullptr) return Failure(std::string("cannot create a folder in /tmp: ") + std::strerror(errno));
  // folder_ is set before anything else can fail, so the destructor removes the folder even when
  // the address or the script fails.
  folder_ = folder;
  address_ = FreeLoopbackAddress();
  if (address_.empty()) return Failure("no free loopback address");
  auto run = RunScript(TREVALO_TEST_SAMBA_SCRIPT, {"provision", folder_, address_});
  if (!run.ok()) return run.status();
  if (run->status != 0) return Failure(run->text);
  // The namespace is entered only after the script has written the hosts file, and in this
  // process, so that children started later inherit it.
  return EnterPrivateHosts(folder_ + "/hosts");
}

Status SambaDomain::StartServer() {
  int lifeline[2];
  // O_CLOEXEC keeps both ends out of every other child; only the dup2 below gives the server the
  // read end, as its standard input.
  if (pipe2(lifeline, O_CLOEXEC) != 0) return Failure(std::string("pipe: ") + std::strerror(errno));
  std::string log = folder_ + "/dc/log/samba.out";
  std::string script = TREVALO_TEST_SAMBA_SCRIPT, command = "run", folder = folder_;
  char* argv[] = {script.data(), command.data(), folder.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, lifeline[0], 0);
  // Standard output and error append to the log that Tail quotes when starting fails.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  int rc = posix_spawn(&server_pid_, script.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's read copy closed, the server holds the only read end and lifeline_ the only
  // write end, so the server sees end of input once this process closes it or dies.
  close(lifeline[0]);
  if (rc != 0) {
    close(lifeline[1]);
    server_pid_ = -1;
    return Failure(script + ": " + std::strerror(rc));
  }
  lifeline_ = lifeline[1];
  auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  // Polls port 389 on address_ every 100 ms for up to kStartTimeout.
  while (!Listening(address_, 389)) {
    int status = 0;
    // The server already exited and was reaped here; clearing server_pid_ first leaves StopServer
    // only closing the lifeline.
    if (waitpid(server_pid_, &status, WNOHANG) == server_pid_) {
      server_pid_ = -1;
      StopServer();
      return Failure("samba ended while starting: " + Tail(log));
    }
    if (std::chrono::steady_clock::now() > deadline) {
      StopServer();
      return Failure("samba did not start listening: " + Tail(log));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return Status();
}

// A second call finds lifeline_ and server_pid_ both -1 and does nothing.
void SambaDomain::StopServer() {
  if (lifeline_ >= 0) close(lifeline_);  // the server ends at the end of its input
  lifeline_ = -1;
  if (server_pid_ <= 0) return;
  auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
  int status = 0;
  // waitpid returns 0 while the server runs; its pid once reaped, or -1 on error, ends the loop.
  while (waitpid(server_pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(server_pid_, SIGKILL);
      waitpid(server_pid_, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  server_pid_ = -1;
}

Status SambaDomain::Reset() {
  // The server is stopped before the script restores its files; if reset fails it stays stopped
  // and server_pid_ stays -1.
  StopServer();
  auto run = RunScript(TREVALO_TEST_SAMBA_SCRIPT, {"reset", folder_});
  if (!run.ok()) return run.status();
  if (run->status != 0) return Failure(run->text);
  return StartServer();
}

SambaDomain::~SambaDomain() {
  StopServer();
  if (!folder_.empty()) {
    std::error_code ignored;
    // Removal errors are ignored so that destruction never fails.
    std::filesystem::remove_all(folder_, ignored);
  }
}

void SambaDomain::UseAsDefault() const {
  setenv("LDAPURI", ldap_uri().c_str(), 1);
  setenv("TREVALO_LDAP_CREDENTIALS", credentials_file().c_str(), 1);
  setenv("LDAPTLS_CACERT", ca_file().c_str(), 1);
  setenv("KRB5_CONFIG", krb5_conf().c_str(), 1);
  setenv("KRB5CCNAME", ("FILE:" + folder_ + "/ccache").c_str(), 1);
}

Status SambaDomain::Kinit() const {
  // KRB5_CONFIG and KRB5CCNAME must be set before the spawn, since kinit inherits environ and
  // writes its ticket into the folder's cache.
  UseAsDefault();
  std::string program = "kinit", principal = std::string("Administrator@") + kRealm;
  char* argv[] = {program.data(), principal.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is the password file, so kinit gets the password without a terminal.
  posix_spawn_file_actions_addopen(&actions, 0, password_file().c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawnp searches PATH for kinit, as OnPath checked in Unavailable.
  int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Failure("kinit: " + std::string(std::strerror(rc)));
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Failure("kinit failed");
  return Status();
}

}  // namespace testdir
