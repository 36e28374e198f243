// A small client of the browser's DevTools protocol for tests: headless
// Chromium started with --remote-debugging-pipe, its messages JSON texts
// ended by a NUL on descriptors 3 (to the browser) and 4 (from it).
#ifndef TREVALO_TOOLS_TREVALO_WEB_TESTS_DEVTOOLS_PIPE_H_
#define TREVALO_TOOLS_TREVALO_WEB_TESTS_DEVTOOLS_PIPE_H_

#include <sys/types.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace trvtest {

class Browser {
 public:
  // Starts headless Chromium with a fresh profile in profile_dir; null (with
  // the reason on standard error) when it cannot start.
  static std::unique_ptr<Browser> Launch(const std::string& profile_dir);
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // Sends a command (on a page's session when one is given) and returns
  // its result; a protocol error, or no answer within a minute, is thrown
  // as std::runtime_error.
  nlohmann::json Send(const std::string& method, const nlohmann::json& params = nlohmann::json::object(),
                      const std::string& session = "");

  // A new tab at url, attached: the session for Send.
  std::string OpenTab(const std::string& url);
  // The value of a script expression in the tab (awaited when a promise).
  nlohmann::json Evaluate(const std::string& session, const std::string& expression);
  // Evaluates expression until it is true; false after a minute.
  bool WaitFor(const std::string& session, const std::string& expression);
  // A key pressed and released in the tab: "Enter", "ArrowDown", "ArrowUp".
  void Press(const std::string& session, const std::string& key);
  // Text typed into the focused field.
  void Type(const std::string& session, const std::string& text);

 private:
  Browser(pid_t pid, int to, int from) : pid_(pid), to_(to), from_(from) {}
  pid_t pid_;
  int to_, from_;
  int next_id_ = 1;
  std::string buffer_;
};

}  // namespace trvtest

#endif  // TREVALO_TOOLS_TREVALO_WEB_TESTS_DEVTOOLS_PIPE_H_
