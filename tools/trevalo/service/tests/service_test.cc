// The search service against a scripted client bridge, served in the test's
// own process to clients of the protocol.
#include "service.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client.h"
#include "platform/error_codes.h"
#include "platform/peer_credentials.h"
#include "trvtest/sandbox.h"

namespace trevalo {
namespace {

using namespace std::chrono_literals;

// The scripted bridge: each reply names the call and its arguments.
std::mutex g_mu;
// Every call the scripted bridge received, in order; connection threads append to it, so it is
// read and written under g_mu.
std::vector<std::string> g_calls;

char* Copy(const std::string& text) { return strdup(text.c_str()); }
char* Note(const std::string& call) {
  std::lock_guard lock(g_mu);
  g_calls.push_back(call);
  // "nomem" stands for a reply the bridge could not allocate.
  return call.find("nomem") != std::string::npos ? nullptr : Copy(call);
}
char* FakeSubmit(const char* request, int size) { return Note("submit " + std::to_string(size) + " " + request); }
char* FakeStart(const char* request, int size) {
  // Returns an error reply without recording a call, so a failed start leaves no trace in Calls();
  // its "error=" prefix is what makes the service treat the search as not open.
  if (std::strcmp(request, "bad") == 0) return Copy("error=-536608237");
  return Note("start " + std::to_string(size) + " " + request);
}
char* FakeNext(int count) { return Note("next " + std::to_string(count)); }
void FakeEnd() { std::free(Note("end")); }
char* FakeAgents() { return Note("agents"); }
char* FakeRunApp(int mode, const char* object) { return Note("run " + std::to_string(mode) + " " + object); }

std::vector<std::string> Calls() {
  std::lock_guard lock(g_mu);
  return g_calls;
}

class Service : public testing::Test {
 protected:
  // g_calls is shared by all tests, so it is emptied before each one's service starts.
  void SetUp() override {
    g_calls.clear();
    ASSERT_EQ(pipe(stop_), 0);
    Start(kIdleOpenSearch);
  }
  void TearDown() override {
    Stop();
    close(stop_[0]);
    close(stop_[1]);
    platform::PeerCredentialsTestHelper::ReportPeersAs(std::nullopt);
  }

  void Start(std::chrono::milliseconds idle) {
    ServiceOptions options;
    options.bridge = {FakeSubmit, FakeStart, FakeNext, FakeEnd, FakeAgents, FakeRunApp, free};
    options.connection_opened = [this] { ++opened_; };
    options.connection_closed = [this] { ++closed_; };
    options.idle_open_search = idle;
    // A wait of 0ms makes Start fail at once when the lock is held, as OneServiceAtATime relies
    // on.
    auto service = SearchService::Start(Dir(), std::move(options), 0ms);
    ASSERT_TRUE(service.ok()) << service.status().message();
    service_ = std::move(service).value();
    runner_ = std::thread([this] { service_->Run(stop_[0]); });
  }
  void Stop() {
    if (!runner_.joinable()) return;
    ASSERT_EQ(write(stop_[1], "x", 1), 1);
    runner_.join();
    char byte;
    // Run leaves the stop byte in the pipe; reading it back keeps a later Start's Run from
    // stopping at once.
    ASSERT_EQ(read(stop_[0], &byte, 1), 1);
    service_.reset();
  }
  std::string Dir() const { return sandbox_.dir() + "/run/"; }
  ServiceClient Connect() {
    auto client = ServiceClient::Connect(Dir() + kSocketName);
    EXPECT_TRUE(client.ok()) << client.status().message();
    return std::move(client).value();
  }
  // Waits until the service has seen the end of every connection it served.
  void WaitForClosed(int count) {
    while (closed_ < count) std::this_thread::sleep_for(5ms);
  }

  trvtest::Sandbox sandbox_;
  int stop_[2] = {-1, -1};
  std::unique_ptr<SearchService> service_;
  std::thread runner_;
  std::atomic<int> opened_{0}, closed_{0};
};

TEST_F(Service, CarriesEveryCallAndItsReply) {
  struct Case {
    Op op;
    int32_t number;
    const char* text;
    const char* reply;
  };
  const Case kCases[] = {
      {Op::kSubmitQuery, 10, "pg=q&q=apple pie", "submit 10 pg=q&q=apple pie"},
      {Op::kSubmitQuery, 0, "caf\xE9", "submit 0 caf\xE9"},  // CP1252 bytes pass unchanged
      {Op::kGetAgentNames, 0, "", "agents"},
      {Op::kRunApp, 1, "0:/a b", "run 1 0:/a b"},
      {Op::kStartSearch, 20, "pg=q&q=x", "start 20 pg=q&q=x"},
      {Op::kGetNextResult, -1, "", "next -1"},
      {Op::kEndSearch, 0, "", ""},
  };
  ServiceClient client = Connect();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.reply);
    platform::Result<std::string> reply = client.Call(c.op, c.number, c.text);
    ASSERT_TRUE(reply.ok()) << reply.status().message();
    EXPECT_EQ(*reply, c.reply);
  }
  // "nomem" makes Note return nullptr: the service answers kNoReply and the client maps it to
  // ERROR_NOT_ENOUGH_MEMORY, while the call is still recorded.
  platform::Result<std::string> none = client.Call(Op::kSubmitQuery, 1, "nomem");
  EXPECT_EQ(none.status().code(), platform::ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(Calls().back(), "submit 1 nomem");
}

TEST_F(Service, ReportsEachConnectionOfTheUser) {
  {
    ServiceClient a = Connect();
    ServiceClient b = Connect();
    ASSERT_TRUE(a.Call(Op::kGetAgentNames).ok());
    ASSERT_TRUE(b.Call(Op::kGetAgentNames).ok());
    // No wait is needed here: Serve reports a connection before reading its first request, and
    // each Call above already had its reply.
    EXPECT_EQ(opened_, 2);
    EXPECT_EQ(closed_, 0);
  }
  // The clients closed at the end of the block, but the service counts their ends on its own
  // threads, hence the wait.
  WaitForClosed(2);
  EXPECT_EQ(opened_, 2);
}

TEST_F(Service, RefusesAnotherUsersProcess) {
  platform::PeerCredentialsTestHelper::ReportPeersAs(geteuid() + 1);
  ServiceClient client = Connect();
  platform::Result<std::string> reply = client.Call(Op::kSubmitQuery, 10, "pg=q&q=x");
  EXPECT_EQ(reply.status().code(), platform::ERROR_ACCESS_DENIED) << reply.status().message();
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(opened_, 0);
  // The socket itself is the user's alone.
  struct stat st;
  ASSERT_EQ(stat((Dir() + kSocketName).c_str(), &st), 0);
  // The mode comes from the umask of 0177 the service sets around bind.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Service, EndsASearchItsConnectionLeftOpen) {
  {
    ServiceClient client = Connect();
    ASSERT_TRUE(client.Call(Op::kStartSearch, 10, "pg=q&q=x").ok());
    // A failed start leaves nothing open to end.
    ServiceClient other = Connect();
    // The "error=" reply leaves this connection's search closed, so only the first connection's
    // end calls end_search.
    ASSERT_EQ(other.Call(Op::kStartSearch, 10, "bad").value(), "error=-536608237");
  }
  WaitForClosed(2);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"start 10 pg=q&q=x", "end"}));
}

TEST_F(Service, EndsAnOpenSearchLeftIdle) {
  Stop();
  Start(50ms);
  ServiceClient client = Connect();
  ASSERT_TRUE(client.Call(Op::kStartSearch, 10, "pg=q&q=x").ok());
  // After 50ms without a request Serve leaves its loop, ends the search and closes the connection.
  WaitForClosed(1);
  EXPECT_EQ(Calls().back(), "end");
  EXPECT_EQ(client.Call(Op::kGetNextResult, 5).status().code(), platform::ERROR_HANDLE_EOF);
}

TEST_F(Service, RefusesBadRequestsAndClosesTheConnection) {
  ServiceClient unknown = Connect();
  // Op 99 falls to Call's default kBadRequest, after which the service closes the connection.
  EXPECT_EQ(unknown.Call(static_cast<Op>(99), 0, "x").status().code(), platform::ERROR_INVALID_DATA);
  EXPECT_EQ(unknown.Call(Op::kGetAgentNames).status().code(), platform::ERROR_HANDLE_EOF);
  ServiceClient long_text = Connect();
  // One byte over kMaxRequestText: ReadFrame refuses it from the length alone, and Call still
  // reads the refusal even if the rest of the frame could not be sent.
  EXPECT_EQ(long_text.Call(Op::kSubmitQuery, 10, std::string(kMaxRequestText + 1, 'a')).status().code(),
            platform::ERROR_INVALID_DATA);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(Service, OneServiceAtATime) {
  ServiceOptions options;
  // The fixture's running service holds the lock, so this Start with a 0ms wait fails before it
  // binds a socket.
  auto second = SearchService::Start(Dir(), options, 0ms);
  EXPECT_EQ(second.status().code(), platform::ERROR_ALREADY_EXISTS) << second.status().message();
  // The running one still serves.
  EXPECT_TRUE(Connect().Call(Op::kGetAgentNames).ok());
}

TEST_F(Service, StopsWithConnectionsOpenAndTakesItsSocketAlong) {
  ServiceClient client = Connect();
  ASSERT_TRUE(client.Call(Op::kStartSearch, 10, "pg=q&q=x").ok());
  // Run shuts down each open connection; Serve's read then fails, and it ends the search it had
  // open before reporting the close.
  Stop();
  EXPECT_EQ(Calls().back(), "end");
  EXPECT_EQ(opened_, 1);
  EXPECT_EQ(closed_, 1);
  EXPECT_FALSE(std::filesystem::exists(Dir() + kSocketName));
  EXPECT_EQ(ServiceClient::Connect(Dir() + kSocketName).status().code(), platform::ERROR_FILE_NOT_FOUND);
}

TEST_F(Service, ReplacesTheSocketOfAKilledService) {
  Stop();
  // What a killed service leaves: a socket nobody listens on.
  const std::string path = Dir() + kSocketName;
  // A socket bound but never listened on leaves its file behind, and connecting to it fails with
  // ECONNREFUSED.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(fd);
  EXPECT_EQ(ServiceClient::Connect(path).status().code(), platform::ERROR_FILE_NOT_FOUND);
  // Start holds the lock, so Listen removes the stale file before binding its own socket.
  Start(kIdleOpenSearch);
  EXPECT_TRUE(Connect().Call(Op::kGetAgentNames).ok());
}

}  // namespace
}  // namespace trevalo
