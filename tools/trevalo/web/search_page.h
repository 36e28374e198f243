// The search page: HTTP on 127.0.0.1 for a browser tab. Every request must
// carry the secret token made at start as its path's first segment
// (http://127.0.0.1:<port>/<token>/), name this host in its Host header and,
// when it says where it comes from, come from this very origin; anything
// else is refused with 403. The page's files are served as they are, its
// API answers JSON (page_json.h):
//   POST api/session            {"session":id,"language":"EN"}: a browser
//                               session, one connection of the service
//   POST api/session/ping?session=  keeps it (one idle for kSessionIdle ends)
//   POST api/session/end?session=   ends it
//   GET  api/search?session=&q=&advanced=&rank=&from=&to=&in=&page=&size=
//   GET  api/start?(the same)   opens a search on the session
//   GET  api/next?session=&count=   further records of it
//   POST api/end?session=       ends the search
//   GET  api/agents?session=    [{"name":...,"id":...}]
//   POST api/open?session=      body {"object":...}: opens the document
// Failures: {"error":{"code":<the client library's code, or 0>,"text":...}}
// with 400 (bad parameters), 410 (no such session) or 502 (the service).
#ifndef TREVALO_TOOLS_TREVALO_WEB_SEARCH_PAGE_H_
#define TREVALO_TOOLS_TREVALO_WEB_SEARCH_PAGE_H_

#include <chrono>
#include <memory>
#include <string>

#include "platform/status.h"

namespace trevalo {

inline constexpr std::chrono::seconds kSessionIdle{90};

struct PageOptions {
  int port = 0;               // 0: any free port
  std::string files;          // the folder of search.html, search.css, search.js
  std::string language;       // the configured language code
  std::string socket_path;    // the search service's
};

class SearchPage {
 public:
  // Reads the page's files, binds the port and starts serving on threads
  // of its own.
  static platform::Result<std::unique_ptr<SearchPage>> Start(const PageOptions& options);
  // Stops serving and ends every session.
  ~SearchPage();
  SearchPage(const SearchPage&) = delete;
  SearchPage& operator=(const SearchPage&) = delete;

  // http://127.0.0.1:<port>/<token>/
  std::string url() const;

 private:
  struct Impl;
  explicit SearchPage(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace trevalo

#endif  // TREVALO_TOOLS_TREVALO_WEB_SEARCH_PAGE_H_
