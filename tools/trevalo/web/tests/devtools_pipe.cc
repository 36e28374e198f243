// The DevTools protocol over a pipe.
#include "devtools_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

// The environment handed to posix_spawnp, so the browser inherits the test's variables, including
// any the caller unset beforehand.
extern char** environ;

namespace trvtest {

using nlohmann::json;

// Two pipes connect the test to the browser. The read end of `to` becomes the browser's descriptor
// 3 and the write end of `from` becomes its descriptor 4, which is where --remote-debugging-pipe
// reads and writes. Descriptors made by dup2 in the spawn actions do not carry close-on-exec. The
// O_CLOEXEC originals are therefore closed at exec and are not left open in the browser.
std::unique_ptr<Browser> Browser::Launch(const std::string& profile_dir) {
  int to[2], from[2];
  if (pipe2(to, O_CLOEXEC) != 0 || pipe2(from, O_CLOEXEC) != 0) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to[0], 3);
  posix_spawn_file_actions_adddup2(&actions, from[1], 4);
  // Its complaints (no system bus, say) are no test's business.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {"chromium", "--headless", "--remote-debugging-pipe",
                                   "--user-data-dir=" + profile_dir, "--no-first-run",
                                   "--disable-gpu", "--window-size=1200,900", "about:blank"};
  // Chromium's own sandbox refuses to run as root.
  if (geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  std::vector<char*> argv;
  // argv points into the strings held by args, so args must stay alive and unchanged until
  // posix_spawnp has returned.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp searches PATH for "chromium" and returns an error number directly rather than
  // setting errno; that number is what gets printed.
  const int failed = posix_spawnp(&pid, "chromium", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the child's ends. Once the browser exits, no writer is left on `from`, and a
  // read from from[0] returns end-of-file instead of blocking.
  close(to[0]);
  close(from[1]);
  if (failed != 0) {
    std::fprintf(stderr, "cannot start chromium: error %d\n", failed);
    close(to[1]);
    close(from[0]);
    return nullptr;
  }
  // The constructor is private, so Launch is the only way to build a Browser; it takes over the
  // pid and both parent-side descriptors.
  return std::unique_ptr<Browser>(new Browser(pid, to[1], from[0]));
}

// First asks the browser to quit politely. If Send throws (broken pipe or no answer within a
// minute), the browser is killed instead. Closing the pipes and then calling waitpid reaps the
// child, so no zombie is left; waitpid blocks until the browser has exited.
Browser::~Browser() {
  try {
    Send("Browser.close");
  } catch (const std::exception&) {
    kill(pid_, SIGKILL);
  }
  close(to_);
  close(from_);
  waitpid(pid_, nullptr, 0);
}

json Browser::Send(const std::string& method, const json& params, const std::string& session) {
  // Each command gets a fresh id, and the reply is recognised only by that id: 1 for the first
  // command, 2 for the next, and so on.
  const int id = next_id_++;
  json message = {{"id", id}, {"method", method}, {"params", params}};
  if (!session.empty()) message["sessionId"] = session;
  std::string text = message.dump();
  // In both directions, a NUL byte marks the end of a message on the pipe.
  text.push_back('\0');
  // write may take only part of the text, so the loop resumes at `done` until every byte,
  // including the NUL, has gone out.
  for (size_t done = 0; done < text.size();) {
    ssize_t n = write(to_, text.data() + done, text.size() - done);
    if (n <= 0) throw std::runtime_error("the browser is gone");
    done += static_cast<size_t>(n);
  }
  // One deadline covers the whole wait for the reply, not each read.
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    // buffer_ persists across calls and may hold several complete messages plus a partial one.
    // Each complete message is removed as it is parsed. Events, and replies carrying another id,
    // are thrown away, so a later Send never sees them.
    for (size_t end; (end = buffer_.find('\0')) != std::string::npos;) {
      // Parsing without exceptions turns malformed text into a discarded value, which the
      // is_object test then skips.
      json reply = json::parse(buffer_.substr(0, end), nullptr, false);
      buffer_.erase(0, end + 1);
      if (!reply.is_object() || !reply.contains("id") || reply["id"] != id) continue;  // events
      if (reply.contains("error")) throw std::runtime_error(method + ": " + reply["error"].dump());
      return reply["result"];
    }
    // The time left is recomputed on every round; for example, after 59.9 s only 100 ms remain for
    // poll.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd ready{from_, POLLIN, 0};
    // poll returns 0 on timeout and a negative value on error; both end the wait with an
    // exception.
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
      throw std::runtime_error(method + ": no answer from the browser");
    }
    char chunk[65536];
    // One read may deliver part of a message or several messages; the find loop above reassembles
    // them.
    ssize_t n = read(from_, chunk, sizeof chunk);
    if (n <= 0) throw std::runtime_error("the browser is gone");
    buffer_.append(chunk, static_cast<size_t>(n));
  }
}

// createTarget yields a targetId. Attaching with flatten set yields a sessionId, and Send then
// sends it as the top-level sessionId field of each message.
std::string Browser::OpenTab(const std::string& url) {
  std::string target = Send("Target.createTarget", {{"url", url}})["targetId"];
  return Send("Target.attachToTarget", {{"targetId", target}, {"flatten", true}})["sessionId"];
}

json Browser::Evaluate(const std::string& session, const std::string& expression) {
  // returnByValue makes the browser send the value itself as JSON rather than a handle to a remote
  // object; awaitPromise makes it wait for a promise to settle.
  json result = Send("Runtime.evaluate",
                     {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}}, session);
  // exceptionDetails appears when the script throws or its promise rejects.
  if (result.contains("exceptionDetails")) throw std::runtime_error(expression + ": " + result["exceptionDetails"].dump());
  // A result of undefined carries no "value" key, so it comes back as a null JSON value.
  return result["result"].value("value", json());
}

bool Browser::WaitFor(const std::string& session, const std::string& expression) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < until) {
    // The `!!(...)` wrapper turns any truthy result into exactly true. Exceptions from Evaluate
    // propagate, and each Evaluate can itself wait up to a minute, so the total wait can exceed
    // the one-minute loop.
    if (Evaluate(session, "!!(" + expression + ")") == true) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void Browser::Press(const std::string& session, const std::string& key) {
  struct Key {
    const char* name;
    int code;
    const char* text;
  };
  // Only Enter carries text, so it is sent as keyDown and produces a character. The arrow keys
  // have an empty text and go out as rawKeyDown.
  static constexpr Key kKeys[] = {{"Enter", 13, "\r"}, {"ArrowDown", 40, ""}, {"ArrowUp", 38, ""}};
  for (const Key& k : kKeys) {
    if (key != k.name) continue;
    json down = {{"type", *k.text ? "keyDown" : "rawKeyDown"}, {"key", k.name}, {"code", k.name},
                 {"windowsVirtualKeyCode", k.code}};
    if (*k.text) down["text"] = k.text;
    Send("Input.dispatchKeyEvent", down, session);
    Send("Input.dispatchKeyEvent", {{"type", "keyUp"}, {"key", k.name}, {"code", k.name}, {"windowsVirtualKeyCode", k.code}},
         session);
    return;
  }
  // Reached only when no entry of kKeys matched.
  throw std::runtime_error("no such key: " + key);
}

void Browser::Type(const std::string& session, const std::string& text) {
  // Input.insertText puts the text into the focused element as one insertion, without sending key
  // events for each character.
  Send("Input.insertText", {{"text", text}}, session);
}

}  // namespace trvtest
