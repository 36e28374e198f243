// The search page's HTTP server, on cpp-httplib: small, kept in Debian,
// one header, and a thread pool of its own; no TLS is needed on loopback.
#include "search_page.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <charconv>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <httplib.h>

#include "page_json.h"
#include "platform/codepage.h"
#include "platform/error_codes.h"
#include "service/client.h"
#include "trvidx/hit_words.h"

namespace trevalo {

using nlohmann::json;
using platform::Result;
using platform::Status;

namespace {

// When this many sessions exist, making a new one removes the session used least recently first.
constexpr size_t kMaxSessions = 16;

// Hex of n random bytes.
std::string RandomHex(size_t n) {
  // Keeps calling getrandom after short reads or failed calls until all n bytes are filled. It
  // then writes each byte as two lowercase digits, high half first: 0xA7 gives "a7", so the result
  // has 2n characters.
  std::string bytes(n, '\0');
  for (size_t done = 0; done < n;) {
    ssize_t got = getrandom(bytes.data() + done, n - done, 0);
    if (got > 0) done += static_cast<size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) hex += {kDigits[c >> 4], kDigits[c & 15]};
  return hex;
}

// ORs together the XOR of every byte pair, so the time taken depends only on the length, not on
// where the first differing byte is. Different lengths return false at once.
bool SameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;
  for (size_t i = 0; i < a.size(); ++i) differ |= static_cast<unsigned char>(a[i] ^ b[i]);
  return differ == 0;
}

// Reads the whole file as raw bytes; a file that cannot be opened is reported as not found, with
// its path.
Result<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::Error(platform::ERROR_FILE_NOT_FOUND, path + ": cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A page file's name on disk, which is also its key in Impl::files, and the Content-Type it is
// sent with.
struct PageFile {
  const char* name;
  const char* type;
};
constexpr PageFile kFiles[] = {
    {"search.html", "text/html; charset=utf-8"},
    {"search.css", "text/css; charset=utf-8"},
    {"search.js", "text/javascript; charset=utf-8"},
};

void SendJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // The body is dumped compactly with non-ASCII left as it is; replace turns invalid UTF-8 in any
  // string into U+FFFD instead of throwing.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void SendError(httplib::Response& res, int status, int32_t code, const std::string& text) {
  // This is the failure shape the page's script reads. The code is 0 when the failure did not come
  // from the client library.
  SendJson(res, status, {{"error", {{"code", code}, {"text", text}}}});
}

// The service's hit words found in texts as its index matches them.
HitWordSpans FindHitWords() {
  // The finder is built on the first call from that call's words and reused afterwards. The
  // shared_ptr lets every copy of the returned function share it. Each reply gets a new closure,
  // so the words of one search never carry over to the next.
  auto finder = std::make_shared<std::optional<trvidx::HitWordFinder>>();
  return [finder](std::string_view text, const std::vector<std::string>& words) {
    if (!*finder) finder->emplace(words);
    std::vector<std::pair<size_t, size_t>> spans;
    for (const trvidx::TextSpan& s : (*finder)->Find(text)) spans.emplace_back(s.offset, s.length);
    return spans;
  };
}

}  // namespace

// A browser session: one connection of the search service, its calls one
// at a time.
struct Session {
  // Serializes the calls on the one service connection.
  std::mutex mu;
  ServiceClient client;
  // Written by Find under the page's mu and read under that mutex by eviction and Sweep.
  std::chrono::steady_clock::time_point used;
  // A new session counts as just used, so it is not swept before its first request.
  explicit Session(ServiceClient c) : client(std::move(c)), used(std::chrono::steady_clock::now()) {}
};

// options, token, port and files are set by Start before serving begins. sessions and stopping are
// guarded by mu. listener runs the server, and sweeper ends idle sessions.
struct SearchPage::Impl {
  PageOptions options;
  std::string token;
  // Stays 0 until a bind succeeds; Start treats 0 as failure.
  int port = 0;
  // Maps each file name to its contents, read once at start and served from memory.
  std::map<std::string, std::string> files;
  httplib::Server server;
  std::thread listener;
  std::mutex mu;
  std::condition_variable stop_cv;
  bool stopping = false;
  // Maps 32-character ids to sessions. Through the shared_ptr, a request keeps its session alive
  // even if the session is evicted, ended or swept meanwhile.
  std::map<std::string, std::shared_ptr<Session>> sessions;
  std::thread sweeper;

  bool Allowed(const httplib::Request& req, httplib::Response& res) const;
  void Routes();
  std::shared_ptr<Session> Find(const httplib::Request& req, httplib::Response& res);
  // One call on the session's connection; false with the response made
  // when the service failed.
  bool Call(Session& session, Op op, int32_t number, const std::string& text, std::string* reply,
            httplib::Response& res);
  void Search(Op op, const httplib::Request& req, httplib::Response& res);
  void Sweep();
};

bool SearchPage::Impl::Allowed(const httplib::Request& req, httplib::Response& res) const {
  const std::string at = ":" + std::to_string(port);
  const std::string host = req.get_header_value("Host");
  // A name that resolves elsewhere today and here tomorrow (DNS rebinding)
  // is no name of this page.
  if (host != "127.0.0.1" + at && host != "localhost" + at) {
    res.status = 403;
    res.set_content("unknown host\n", "text/plain");
    return false;
  }
  // No other page may call this one; no CORS header lets it read either.
  if (req.has_header("Origin")) {
    const std::string origin = req.get_header_value("Origin");
    if (origin != "http://127.0.0.1" + at && origin != "http://localhost" + at) {
      res.status = 403;
      res.set_content("foreign origin\n", "text/plain");
      return false;
    }
  }
  // The path must start with "/", the token and "/": with the 64-character token that is at least
  // 66 characters. The length test comes first, so the substr and the index after the token stay
  // in range.
  const std::string& path = req.path;
  if (path.size() < token.size() + 2 || path[0] != '/' || !SameSecret(path.substr(1, token.size()), token) ||
      path[token.size() + 1] != '/') {
    res.status = 403;
    res.set_content("forbidden\n", "text/plain");
    return false;
  }
  return true;
}

std::shared_ptr<Session> SearchPage::Impl::Find(const httplib::Request& req, httplib::Response& res) {
  // Every request that finds its session, not only ping, marks it used and so keeps it from idling
  // out. An id that is missing, unknown, evicted or swept gets 410.
  std::lock_guard lock(mu);
  auto it = sessions.find(req.get_param_value("session"));
  if (it == sessions.end()) {
    SendError(res, 410, 0, "the session has ended");
    return nullptr;
  }
  it->second->used = std::chrono::steady_clock::now();
  return it->second;
}

bool SearchPage::Impl::Call(Session& session, Op op, int32_t number, const std::string& text, std::string* reply,
                            httplib::Response& res) {
  // The caller holds session.mu. Only a failed call becomes a 502 with code 0; an error the
  // service writes into its reply comes back as a normal reply.
  Result<std::string> got = session.client.Call(op, number, text);
  if (!got.ok()) {
    SendError(res, 502, 0, got.status().message());
    return false;
  }
  *reply = std::move(got).value();
  return true;
}

void SearchPage::Impl::Search(Op op, const httplib::Request& req, httplib::Response& res) {
  PageParams params;
  // When a name is repeated, its last value wins.
  for (const auto& [name, value] : req.params) params[name] = value;
  std::string request, error, reply;
  int page_size = 10;
  // Parameters are checked before the session is looked up, so a bad request gets 400 even without
  // a session. page_size is the number sent with the call.
  if (!RequestFromParams(params, &request, &page_size, &error)) return SendError(res, 400, 0, error);
  std::shared_ptr<Session> session = Find(req, res);
  if (!session) return;
  // The lock is held for this call only: other sessions go on in parallel, while two requests on
  // the same session wait their turn.
  std::lock_guard lock(session->mu);
  if (Call(*session, op, page_size, request, &reply, res)) SendJson(res, 200, SearchReplyJson(reply, FindHitWords()));
}

void SearchPage::Impl::Routes() {
  // Every route sits under the token, as in "/<token>/api/search". search.html is served at the
  // base itself, so url() opens it directly.
  const std::string base = "/" + token + "/";
  for (const PageFile& file : kFiles) {
    const std::string path = base + (file.name == kFiles[0].name ? "" : file.name);
    server.Get(path, [this, file](const httplib::Request&, httplib::Response& res) {
      res.set_content(files[file.name], file.type);
    });
  }
  server.Post(base + "api/session", [this](const httplib::Request&, httplib::Response& res) {
    // Connecting before taking mu means a slow connect does not hold up other requests' session
    // lookups.
    Result<ServiceClient> client = ServiceClient::Connect(options.socket_path);
    if (!client.ok()) return SendError(res, 502, 0, client.status().message());
    // 16 random bytes give a 32-character id.
    std::string id = RandomHex(16);
    std::lock_guard lock(mu);
    // A page opened again and again does not pile up connections: the
    // session used least recently goes.
    if (sessions.size() >= kMaxSessions) {
      // A linear scan for the oldest used time; erasing before the emplace keeps the count at 16
      // or fewer.
      auto oldest = sessions.begin();
      for (auto it = sessions.begin(); it != sessions.end(); ++it)
        if (it->second->used < oldest->second->used) oldest = it;
      sessions.erase(oldest);
    }
    sessions.emplace(id, std::make_shared<Session>(std::move(client).value()));
    SendJson(res, 200, {{"session", id}, {"language", options.language}});
  });
  server.Post(base + "api/session/ping", [this](const httplib::Request& req, httplib::Response& res) {
    if (Find(req, res)) SendJson(res, 200, json::object());
  });
  server.Post(base + "api/session/end", [this](const httplib::Request& req, httplib::Response& res) {
    // Erasing an unknown id does nothing, so ending a session twice still answers 200.
    std::lock_guard lock(mu);
    sessions.erase(req.get_param_value("session"));
    SendJson(res, 200, json::object());
  });
  server.Get(base + "api/search",
             [this](const httplib::Request& req, httplib::Response& res) { Search(Op::kSubmitQuery, req, res); });
  server.Get(base + "api/start",
             [this](const httplib::Request& req, httplib::Response& res) { Search(Op::kStartSearch, req, res); });
  server.Get(base + "api/next", [this](const httplib::Request& req, httplib::Response& res) {
    // count defaults to 10 and must be a whole number from 1 to 200. As in Search, it is checked
    // before the session lookup.
    int count = 10;
    const std::string text = req.get_param_value("count");
    if (!text.empty()) {
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
      if (ec != std::errc() || end != text.data() + text.size() || count < 1 || count > 200) {
        return SendError(res, 400, 0, "count: expected a number from 1 to 200");
      }
    }
    std::shared_ptr<Session> session = Find(req, res);
    if (!session) return;
    std::lock_guard lock(session->mu);
    std::string reply;
    if (Call(*session, Op::kGetNextResult, count, "", &reply, res)) SendJson(res, 200, SearchReplyJson(reply, FindHitWords()));
  });
  server.Post(base + "api/end", [this](const httplib::Request& req, httplib::Response& res) {
    std::shared_ptr<Session> session = Find(req, res);
    if (!session) return;
    std::lock_guard lock(session->mu);
    std::string reply;
    if (Call(*session, Op::kEndSearch, 0, "", &reply, res)) SendJson(res, 200, json::object());
  });
  server.Get(base + "api/agents", [this](const httplib::Request& req, httplib::Response& res) {
    std::shared_ptr<Session> session = Find(req, res);
    if (!session) return;
    std::lock_guard lock(session->mu);
    std::string reply;
    if (Call(*session, Op::kGetAgentNames, 0, "", &reply, res)) SendJson(res, 200, AgentsJson(reply));
  });
  server.Post(base + "api/open", [this](const httplib::Request& req, httplib::Response& res) {
    // Parsing without exceptions turns malformed JSON into a discarded value, which is not an
    // object, so it gets the 400 below.
    json body = json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("object") || !body["object"].is_string()) {
      return SendError(res, 400, 0, "expected {\"object\": \"...\"}");
    }
    std::shared_ptr<Session> session = Find(req, res);
    if (!session) return;
    std::lock_guard lock(session->mu);
    std::string reply;
    // The object id comes from the page in UTF-8 and goes to the service in CP1252.
    if (!Call(*session, Op::kRunApp, 1, platform::Utf8ToCp1252(body["object"].get<std::string>()), &reply, res)) return;
    // An error at the end of the service's reply is sent with HTTP 200 and the error body, unlike
    // a failed call, which gets 502.
    if (int32_t code = TrailingError(reply); code != 0) return SendError(res, 200, code, ErrorText(code));
    SendJson(res, 200, json::object());
  });
}

void SearchPage::Impl::Sweep() {
  std::unique_lock lock(mu);
  // Wakes every 5 seconds, or at once when notified with stopping set, which makes wait_for return
  // true and ends the loop. A session is dropped once it has been idle more than kSessionIdle,
  // within about 5 s after that.
  while (!stop_cv.wait_for(lock, std::chrono::seconds(5), [this] { return stopping; })) {
    const auto now = std::chrono::steady_clock::now();
    // Dropping the entry releases only the map's reference; a request still holding the session
    // finishes its call first.
    std::erase_if(sessions, [now](const auto& entry) { return now - entry.second->used > kSessionIdle; });
  }
}

Result<std::unique_ptr<SearchPage>> SearchPage::Start(const PageOptions& options) {
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  // The files are read first, so a missing file fails before any port is bound.
  for (const PageFile& file : kFiles) {
    Result<std::string> text = ReadFile(options.files + "/" + file.name);
    if (!text.ok()) return text.status();
    impl->files[file.name] = std::move(text).value();
  }
  // 32 random bytes give a 64-character token.
  impl->token = RandomHex(32);
  // The handlers and threads keep this raw pointer. Impl stays where it is when the unique_ptr
  // moves into SearchPage, and the destructor joins both threads before Impl goes.
  Impl* page = impl.get();
  // Nothing of the page stays open in programs the service starts (a viewer,
  // the service itself after a resume).
  impl->server.set_socket_options([](socket_t sock) {
    int yes = 1;
    // SO_REUSEADDR lets a restart bind the same port while old connections are still closing.
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    fcntl(sock, F_SETFD, FD_CLOEXEC);
  });
  // These headers go on every response: scripts, styles, fetches and images only from the page
  // itself, no framing, no type sniffing, no referrer and no caching.
  impl->server.set_default_headers({
      {"Content-Security-Policy",
       "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self'; "
       "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"Cache-Control", "no-store"},
  });
  // Runs before any route: Handled ends the request with the 403 that Allowed made, and Unhandled
  // lets routing go on.
  impl->server.set_pre_routing_handler([page](const httplib::Request& req, httplib::Response& res) {
    return page->Allowed(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                   : httplib::Server::HandlerResponse::Handled;
  });
  // Caps request bodies at 64 KiB.
  impl->server.set_payload_max_length(64 * 1024);
  // Port 0 lets httplib pick a free port and return it. Otherwise bind_to_port only says whether
  // the given port worked. Either way, port stays below 1 on failure.
  if (options.port == 0) {
    impl->port = impl->server.bind_to_any_port("127.0.0.1");
  } else if (impl->server.bind_to_port("127.0.0.1", options.port)) {
    impl->port = options.port;
  }
  if (impl->port <= 0) {
    return Status::Error(platform::ERROR_ACCESS_DENIED,
                         "the search page cannot listen on 127.0.0.1 port " + std::to_string(options.port));
  }
  // The routes need the token set above and are registered before listening begins.
  impl->Routes();
  // listen_after_bind serves until stop() is called, so it runs on a thread of its own.
  impl->listener = std::thread([page] { page->server.listen_after_bind(); });
  // Until it runs, the server could not be stopped.
  while (!impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl->sweeper = std::thread([page] { page->Sweep(); });
  return std::unique_ptr<SearchPage>(new SearchPage(std::move(impl)));
}

SearchPage::SearchPage(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Stopping the server and joining the listener first means no handler is still running when the
// sessions are cleared.
SearchPage::~SearchPage() {
  impl_->server.stop();
  impl_->listener.join();
  {
    std::lock_guard lock(impl_->mu);
    // Setting the flag under mu means the sweeper, which tests it in its wait predicate under the
    // same mutex, cannot miss the notify.
    impl_->stopping = true;
    // Drops the page's references to every session and with them, once no request holds one, their
    // service connections.
    impl_->sessions.clear();
  }
  impl_->stop_cv.notify_all();
  impl_->sweeper.join();
}

std::string SearchPage::url() const {
  // The host and path here are the form that Allowed accepts.
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/" + impl_->token + "/";
}

}  // namespace trevalo
