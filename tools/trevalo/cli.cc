// Parsing trevalo's command line and building search requests.
#include "cli.h"

#include <getopt.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "trvjclient/trvjclient.h"

namespace trevalo {
namespace {

// The keys of the request format: a value holding one would change the
// meaning of the request.
constexpr const char* kRequestKeys[] = {"&what=", "&stq=", "&q=",    "&r=",     "&d0=",
                                        "&d1=",   "&fmt=", "&lang=", "&debug=", "&dp="};
// The upper bound for --page and --size, and for the first listed hit in BuildRequest.
constexpr int kMaxHit = 200;

// The whole text must be a decimal int: from_chars takes a leading '-' but not '+' or spaces.
// Empty text, trailing characters and overflow give "not a number", for example "12x". A number
// outside low..high, such as "--size 0", gives "out of range (1 to 200)". *out is written only on
// success.
bool ParseNumber(const char* option, const char* text, int low, int high, int* out,
                 std::string* error) {
  const char* end = text + std::strlen(text);
  int value = 0;
  auto [at, ec] = std::from_chars(text, end, value);
  if (ec != std::errc() || at != end || text == end) {
    *error = std::string(option) + ": not a number: " + text;
    return false;
  }
  if (value < low || value > high) {
    *error = std::string(option) + ": out of range (" + std::to_string(low) + " to " +
             std::to_string(high) + "): " + text;
    return false;
  }
  *out = value;
  return true;
}

// The values start at 1 and stay below ':' (58) and '?' (63). They are never 0, which getopt_long
// returns for flag options, nor the codes it returns for errors.
enum SearchOption { kFrom = 1, kTo, kIn, kRank, kPage, kSize, kAdvanced, kRaw, kColor, kServer };

constexpr option kSearchOptions[] = {
    {"from", required_argument, nullptr, kFrom}, {"to", required_argument, nullptr, kTo},
    {"in", required_argument, nullptr, kIn},     {"advanced", no_argument, nullptr, kAdvanced},
    {"rank", required_argument, nullptr, kRank}, {"page", required_argument, nullptr, kPage},
    {"size", required_argument, nullptr, kSize}, {"raw", no_argument, nullptr, kRaw},
    {"color", optional_argument, nullptr, kColor}, {"server", no_argument, nullptr, kServer},
    {nullptr, 0, nullptr, 0}};

// True when "--name" (exact or a unique abbreviation) takes a value.
bool TakesValue(std::string_view name) {
  // An exact name wins even when it is a prefix of another. A second prefix match returns false,
  // so "--s" (size or server) leaves the next word alone and getopt reports the ambiguity.
  // Optional-argument --color also gives false: its value is taken only after "=", so in "--co
  // red" the word "red" stays a search word.
  const option* found = nullptr;
  for (const option* o = kSearchOptions; o->name != nullptr; ++o) {
    if (name == o->name) return o->has_arg == required_argument;
    if (std::string_view(o->name).substr(0, name.size()) == name) {
      if (found != nullptr) return false;  // ambiguous: getopt says so
      found = o;
    }
  }
  return found != nullptr && found->has_arg == required_argument;
}

// The words --color takes, with ls's and grep's other spellings; without a
// word it means always, as with ls.
constexpr std::pair<std::string_view, Color> kColorWords[] = {
    {"always", Color::kAlways}, {"yes", Color::kAlways}, {"force", Color::kAlways},
    {"never", Color::kNever},   {"no", Color::kNever},   {"none", Color::kNever},
    {"auto", Color::kAuto},     {"tty", Color::kAuto},   {"if-tty", Color::kAuto}};

// A null word means "--color" was given without "=value", which counts as always. Words are
// matched exactly and are case-sensitive.
bool ParseColor(const char* word, Color* out, std::string* error) {
  if (word == nullptr) return *out = Color::kAlways, true;
  for (const auto& [name, color] : kColorWords)
    if (name == word) return *out = color, true;
  *error = std::string("--color: expected always, never or auto: ") + word;
  return false;
}

// The search's argv is split in two passes. The first collects words, and a new argv of options
// with their separate values. The second runs getopt_long over that argv only. Example: "search
// -cats --page 2 dogs" gives the words {-cats, dogs} and the options {argv[0], --page, 2}.
bool ParseSearch(int argc, char** argv, Invocation* invocation, std::string* error) {
  SearchOptions* out = &invocation->search;
  // Words may begin with "-" (an excluded word) and stand anywhere, so the
  // options ("--name", "--name=value", "--name value") are taken out first;
  // "--" ends them.
  std::vector<char*> options = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--") {
      for (++i; i < argc; ++i) out->words.push_back(argv[i]);
      break;
    }
    if (arg.substr(0, 2) != "--") {
      out->words.push_back(argv[i]);
      continue;
    }
    options.push_back(argv[i]);
    // Without '=', find gives npos; npos - 2 still exceeds the rest, so substr takes the whole
    // name after "--".
    std::string_view name = arg.substr(2, arg.find('=') - 2);
    // A value-taking option as the last word gets no value pushed, and getopt_long then returns
    // ':' for it.
    if (arg.find('=') == std::string_view::npos && TakesValue(name) && i + 1 < argc)
      options.push_back(argv[++i]);
  }
  // getopt_long expects a null-terminated argv; count leaves the null out.
  options.push_back(nullptr);
  int count = static_cast<int>(options.size()) - 1;
  // optind 0 makes glibc's getopt start over, which is needed because ParseCommandLine has already
  // run it, possibly more than once through debug. opterr 0 keeps getopt silent so errors come
  // back through *error. The leading ':' makes a missing required value return ':' instead of '?'.
  optind = 0;
  opterr = 0;
  for (int c; (c = getopt_long(count, options.data(), "+:", kSearchOptions, nullptr)) != -1;) {
    switch (c) {
      case kFrom: out->from = optarg; break;
      case kTo: out->to = optarg; break;
      case kIn:
        out->in = optarg;
        if (out->in != "docs" && out->in != "mail" && out->in != "cache" && out->in != "all") {
          *error = "--in: expected docs, mail, cache or all: " + out->in;
          return false;
        }
        break;
      case kAdvanced: out->advanced = true; break;
      case kRank: out->rank = optarg; break;
      case kPage:
        if (!ParseNumber("--page", optarg, 1, kMaxHit, &out->page, error)) return false;
        break;
      case kSize:
        if (!ParseNumber("--size", optarg, 1, kMaxHit, &out->size, error)) return false;
        break;
      case kRaw: invocation->raw = true; break;
      case kColor:
        if (!ParseColor(optarg, &invocation->color, error)) return false;
        break;
      case kServer: invocation->server = true; break;
      // optind counts positions in options, not in argv, so options[optind - 1] is the offending
      // option.
      case ':': *error = std::string("missing value of ") + options[optind - 1]; return false;
      default: *error = std::string("unknown option: ") + options[optind - 1]; return false;
    }
  }
  // The page and size alone are not a search: at least words, --rank, --from or --to is needed.
  if (out->words.empty() && out->rank.empty() && out->from.empty() && out->to.empty()) {
    *error = "search: nothing to search for";
    return false;
  }
  if (!out->rank.empty() && !out->advanced) {
    *error = "--rank: only with --advanced";
    return false;
  }
  return true;
}

// Words are joined with single spaces; no words give the empty string.
std::string Join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// Plain substring search for each "&key=": "a&q=b" is refused, while "a&b" or "q=b" without the
// ampersand passes.
bool HoldsKey(const std::string& value) {
  for (const char* key : kRequestKeys) {
    if (value.find(key) != std::string::npos) return true;
  }
  return false;
}

// "debug" and the command after it, which is parsed on its own: the
// options given before "debug" hold for it too.
bool ParseDebug(int argc, char** argv, Invocation* out, std::string* error) {
  // A bare "debug" (argc 1) sets kDebug itself. Otherwise the rest is parsed as a whole command
  // line, which resets *out, so the earlier options are copied first and merged back afterwards.
  // Example: "trevalo --raw debug search x" keeps raw. A --color given before debug overrides the
  // inner one unless it was auto.
  if (argc == 1) {
    out->command = Command::kDebug;
  } else {
    const Invocation before = *out;
    if (!ParseCommandLine(argc, argv, out, error)) return false;
    if (out->command != Command::kSearch && out->command != Command::kAgents && out->command != Command::kOpen) {
      *error = "debug: only search, agents or open can follow";
      return false;
    }
    out->raw = out->raw || before.raw;
    out->server = out->server || before.server;
    if (before.color != Color::kAuto) out->color = before.color;
  }
  // This check covers both forms, and for the longer one it comes after the merge, so --server
  // before or after "debug" is refused.
  if (out->server) {
    *error = "debug: --server searches in the service, whose switches are its own";
    return false;
  }
  out->debug = true;
  return true;
}

}  // namespace

const char* UsageText() {
  return "usage: trevalo [--raw] [--color[=WHEN]] <command> [arguments]\n"
         "\n"
         "commands:\n"
         "  add <folder>...       index these folders (registers the file agent when needed)\n"
         "  add --mail <mailbox>...\n"
         "                        index the mail of these Maildirs, mbox files or folders\n"
         "                        holding them (registers the mail agent when needed)\n"
         "  index [options]       bring the index up to date (runs zeruzovoru with the options)\n"
         "  search [options] <words>...\n"
         "                        search the index: words, +required, -excluded,\n"
         "                        \"a phrase\", field:value (title:, location:, author:, ...)\n"
         "      --from DATE       only documents dated on or after DATE (your locale's form)\n"
         "      --to DATE         only documents dated on or before DATE\n"
         "      --in SOURCE       docs, mail, cache or all (default all)\n"
         "      --advanced        the words are a boolean query: a & b, a | b, !a, (...), \"...\"\n"
         "      --rank WORDS      with --advanced: the words that order the hits\n"
         "      --page N          page N of the hits (default 1)\n"
         "      --size N          hits per page, 1 to 200 (default 10)\n"
         "  open <number>         open hit <number> of the last search in the viewer (on a\n"
         "                        terminal through $PAGER); or open <object string>\n"
         "  agents                list the enabled agents\n"
         "  serve                 serve searches to the user's other processes until\n"
         "                        stopped; the other commands search through it\n"
         "  debug [command]       choose in a dialog which parts write debug lines to the\n"
         "                        log (client, engine, each agent), then run the command\n"
         "                        (search, agents or open) with them, in this process\n"
         "  indexer               bring the indexer's window to the front, or start it\n"
         "\n"
         "options:\n"
         "  --raw                 print the client library's replies as they are (on a\n"
         "                        terminal, control bytes are shown as \\xNN)\n"
         "  --server              search only through a running \"trevalo serve\"\n"
         "  --color[=WHEN]        highlight the words found in each hit's text: always\n"
         "                        (without WHEN), never, or auto (the default: on a\n"
         "                        colour terminal, unless NO_COLOR is set)\n"
         "  --help, --version\n"
         "\n"
         "The configuration store is $TREVALO_REGISTRY, else ~/.config/trevalo/registry.db.\n";
}

// *out is reset first, so nothing carries over from an earlier call. "+" stops getopt_long at the
// first non-option, the command, so global options must come before it. --help and --version
// return at once and ignore the rest.
bool ParseCommandLine(int argc, char** argv, Invocation* out, std::string* error) {
  static const option kOptions[] = {{"raw", no_argument, nullptr, 'r'},
                                    {"server", no_argument, nullptr, 's'},
                                    {"color", optional_argument, nullptr, 'c'},
                                    {"help", no_argument, nullptr, 'h'},
                                    {"version", no_argument, nullptr, 'V'},
                                    {nullptr, 0, nullptr, 0}};
  *out = Invocation{};
  optind = 0;
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, "+", kOptions, nullptr)) != -1;) {
    switch (c) {
      case 'r': out->raw = true; break;
      case 's': out->server = true; break;
      case 'c':
        if (!ParseColor(optarg, &out->color, error)) return false;
        break;
      case 'h': out->command = Command::kHelp; return true;
      case 'V': out->command = Command::kVersion; return true;
      // With opterr 0, an unknown option comes back as '?' and lands here.
      default: *error = std::string("unknown option: ") + argv[optind - 1]; return false;
    }
  }
  if (optind >= argc) {
    *error = "no command given";
    return false;
  }
  // sub_argv[0] is the command itself, so each command's parser treats it like a program name and
  // reads its arguments from index 1.
  std::string command = argv[optind];
  int sub_argc = argc - optind;
  char** sub_argv = argv + optind;
  if (command == "add") {
    out->command = Command::kAdd;
    // "--mail" is taken anywhere before "--"; after "--" every word, even "--x", is a path. Words
    // starting with a single '-' are always paths.
    bool options = true;
    for (int i = 1; i < sub_argc; ++i) {
      std::string_view arg = sub_argv[i];
      if (options && arg == "--") {
        options = false;
      } else if (options && arg == "--mail") {
        out->mail = true;
      } else if (options && arg.substr(0, 2) == "--") {
        *error = "add: unknown option: " + std::string(arg);
        return false;
      } else {
        out->paths.push_back(sub_argv[i]);
      }
    }
    if (out->paths.empty()) {
      *error = out->mail ? "add: no mailbox given" : "add: no folder given";
      return false;
    }
    return true;
  }
  if (command == "index") {
    // Everything after "index", options included, is passed on as given.
    for (int i = 1; i < sub_argc; ++i) out->passed.push_back(sub_argv[i]);
    out->command = Command::kIndex;
    return true;
  }
  if (command == "agents") {
    out->command = Command::kAgents;
    if (sub_argc > 1) {
      *error = "agents: takes no arguments";
      return false;
    }
    return true;
  }
  if (command == "open") {
    out->command = Command::kOpen;
    // Exactly one argument: sub_argc counts the command word too.
    if (sub_argc != 2) {
      *error = "open: give one hit number or object string";
      return false;
    }
    out->open = sub_argv[1];
    return true;
  }
  if (command == "serve") {
    out->command = Command::kServe;
    if (sub_argc > 1) {
      *error = "serve: takes no arguments";
      return false;
    }
    return true;
  }
  if (command == "debug") return ParseDebug(sub_argc, sub_argv, out, error);
  if (command == "indexer") {
    out->command = Command::kIndexer;
    if (sub_argc > 1) {
      *error = "indexer: takes no arguments";
      return false;
    }
    return true;
  }
  if (command == "search") {
    out->command = Command::kSearch;
    return ParseSearch(sub_argc, sub_argv, out, error);
  }
  if (command == "help") {
    out->command = Command::kHelp;
    return true;
  }
  *error = "unknown command: " + command;
  return false;
}

// always and never decide alone. auto needs fd to be a terminal, TERM set, non-empty and not
// "dumb", and NO_COLOR unset or empty. For example, TERM=xterm on a terminal with NO_COLOR=""
// gives colour.
bool UseColor(Color color, int fd) {
  if (color != Color::kAuto) return color == Color::kAlways;
  const char* term = std::getenv("TERM");
  const char* no_color = std::getenv("NO_COLOR");
  return isatty(fd) && term != nullptr && *term != '\0' && std::string_view(term) != "dumb" &&
         (no_color == nullptr || *no_color == '\0');
}

// The words, --rank, --from and --to are all checked for request keys before anything is built.
// start is the zero-based first hit: page 3 with size 50 gives 100 and adds "&stq=100", page 5
// with size 50 gives 200 and is refused, and page 1 adds no stq. Both factors are at most 200, so
// the product cannot overflow.
bool BuildRequest(const SearchOptions& options, std::string* request, std::string* error) {
  std::string words = Join(options.words);
  const std::pair<const char*, const std::string*> kValues[] = {
      {"words", &words}, {"--rank", &options.rank}, {"--from", &options.from},
      {"--to", &options.to}};
  for (const auto& [name, value] : kValues) {
    if (HoldsKey(*value)) {
      *error = std::string(name) + ": may not hold a request key such as \"&q=\": " + *value;
      return false;
    }
  }
  int start = (options.page - 1) * options.size;
  if (start >= kMaxHit) {
    *error = "--page: only the first 200 hits can be listed";
    return false;
  }
  *request = options.advanced ? "pg=a&q=" + words + "&r=" + options.rank : "pg=q&q=" + words;
  if (options.in != "all") *request += "&what=" + options.in;
  if (!options.from.empty()) *request += "&d0=" + options.from;
  if (!options.to.empty()) *request += "&d1=" + options.to;
  if (start > 0) *request += "&stq=" + std::to_string(start);
  // The limit applies to the whole request, keys included, so it is checked only after every part
  // is appended.
  if (request->size() > TRVJCLIENT_MAX_REQUEST) {
    *error = "the search is too long (" + std::to_string(request->size()) + " bytes, at most " +
             std::to_string(TRVJCLIENT_MAX_REQUEST) + ")";
    return false;
  }
  return true;
}

}  // namespace trevalo
