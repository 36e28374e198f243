// The command line of trevalo: what the user asked for, checked, and the
// request text a search sends to the client library.
#ifndef TREVALO_TOOLS_TREVALO_CLI_H_
#define TREVALO_TOOLS_TREVALO_CLI_H_

#include <string>
#include <vector>

namespace trevalo {

enum class Command : int {
  kHelp = 0,
  kVersion = 1,
  kAdd = 2,
  kIndex = 3,
  kSearch = 4,
  kAgents = 5,
  kServe = 6,
  kOpen = 7,
  kDebug = 8,
  kIndexer = 9,
};

// When hit words are highlighted (--color=WHEN, as ls and grep take it).
enum class Color : int {
  kNever = 0,
  kAlways = 1,
  kAuto = 2,  // on a colour terminal: see UseColor
};

struct SearchOptions {
  std::vector<std::string> words;  // the simple query, or the expression
  bool advanced = false;           // words are a boolean expression
  std::string rank;                // ranking words of an advanced search
  std::string from, to;            // dates in the user's locale
  std::string in = "all";          // docs, mail, cache or all
  int page = 1;                    // 1-based
  int size = 10;                   // hits per page, 1..200
};

struct Invocation {
  Command command = Command::kHelp;
  bool raw = false;                   // print replies as they are
  bool server = false;                // search only through a running service
  Color color = Color::kAuto;
  std::vector<std::string> paths;     // add: folders, or with mail mailboxes too
  bool mail = false;                  // add: for the mail agent
  std::vector<std::string> passed;    // index: arguments for the indexer
  std::string open;                   // open: a hit's number or an object string
  // debug: the debug-logging dialog first, then the command (if any) in
  // this process, where the switches it sets hold.
  bool debug = false;
  SearchOptions search;
};

// Parses argv. On a usage error returns false with *error saying what is
// wrong ("--page: not a number: x").
bool ParseCommandLine(int argc, char** argv, Invocation* out, std::string* error);

// The request text for a search; false with *error when a value cannot be
// sent (it would hold one of the request's keys, the page lies beyond the
// 200th hit, or the request is longer than the client library takes).
bool BuildRequest(const SearchOptions& options, std::string* request, std::string* error);

// Whether output to the terminal descriptor fd is coloured: kAuto only when
// fd is a terminal, the environment's TERM is set and not "dumb", and
// NO_COLOR is unset or empty (no-color.org; --color=always overrides it).
bool UseColor(Color color, int fd);

// The usage text.
const char* UsageText();

}  // namespace trevalo

#endif  // TREVALO_TOOLS_TREVALO_CLI_H_
