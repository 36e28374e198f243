/*
 * Checks the command-line front end with tables of cases. Parse builds a main-style argv from
 * words and calls ParseCommandLine. For searches, the resulting Invocation then goes to
 * BuildRequest, and the request string and page size are compared exactly. Other tables pin the
 * exact error text for each rejected line, the values that parse yet must not reach the request,
 * and how --color is read. UseColor is checked against a pseudo-terminal and a pipe under
 * different TERM and NO_COLOR settings.
 */
#include "cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <string>
#include <vector>

namespace trevalo {
namespace {

// Parses a command line written as words.
bool Parse(std::vector<std::string> words, Invocation* out, std::string* error) {
  // ParseCommandLine sees argv as main would: the program name first and a null after the last
  // word.
  words.insert(words.begin(), "trevalo");
  std::vector<char*> argv;
  // The pointers stay valid because words, a copy, is not changed until the call returns.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return ParseCommandLine(static_cast<int>(words.size()), argv.data(), out, error);
}

struct RequestCase {
  std::vector<std::string> words;
  const char* request;
  // The page size the parse must leave in invocation.search.size; 10 when --size is absent.
  int size;
};

// From the rows: words join with single spaces, "--in all" adds no what= key, "--" ends options so
// "-draft" is a word, and options may follow the words. --page 3 with --size 20 gives stq=40,
// skipping the 40 hits of the first two pages.
const RequestCase kRequests[] = {
    {{"search", "apple", "pie"}, "pg=q&q=apple pie", 10},
    {{"search", "+apple", "-pie", "--in", "docs"}, "pg=q&q=+apple -pie&what=docs", 10},
    {{"search", "--in", "all", "x"}, "pg=q&q=x", 10},
    {{"search", "--from", "1/2/1998", "--to", "3/4/1999", "x"},
     "pg=q&q=x&d0=1/2/1998&d1=3/4/1999", 10},
    {{"search", "--page", "3", "--size", "20", "x"}, "pg=q&q=x&stq=40", 20},
    {{"search", "--advanced", "--rank", "apple", "apple & (pear | plum)"},
     "pg=a&q=apple & (pear | plum)&r=apple", 10},
    {{"search", "--size", "200", "x"}, "pg=q&q=x", 200},
    {{"search", "title:report", "--", "-draft"}, "pg=q&q=title:report -draft", 10},
    {{"--raw", "search", "x", "--in", "mail"}, "pg=q&q=x&what=mail", 10},
    // Ampersands that are no key pass as they are.
    {{"search", "R&D"}, "pg=q&q=R&D", 10},
};

TEST(Cli, BuildsSearchRequests) {
  for (const RequestCase& c : kRequests) {
    SCOPED_TRACE(c.request);
    Invocation invocation;
    std::string error, request;
    // ASSERT stops the test at the first failing row, which SCOPED_TRACE names by its request.
    ASSERT_TRUE(Parse(c.words, &invocation, &error)) << error;
    EXPECT_EQ(invocation.command, Command::kSearch);
    ASSERT_TRUE(BuildRequest(invocation.search, &request, &error)) << error;
    EXPECT_EQ(request, c.request);
    EXPECT_EQ(invocation.search.size, c.size);
  }
}

struct ErrorCase {
  std::vector<std::string> words;
  const char* error;
};

// Messages must match exactly. An empty or overlong --size is "not a number" rather than "out of
// range", and "debug search" fails with search's own message.
const ErrorCase kErrors[] = {
    {{}, "no command given"},
    {{"frobnicate"}, "unknown command: frobnicate"},
    {{"--bogus", "search", "x"}, "unknown option: --bogus"},
    {{"add"}, "add: no folder given"},
    {{"add", "--mail"}, "add: no mailbox given"},
    {{"add", "--post", "/a"}, "add: unknown option: --post"},
    {{"agents", "x"}, "agents: takes no arguments"},
    {{"serve", "x"}, "serve: takes no arguments"},
    {{"open"}, "open: give one hit number or object string"},
    {{"open", "1", "2"}, "open: give one hit number or object string"},
    {{"indexer", "now"}, "indexer: takes no arguments"},
    {{"debug", "index"}, "debug: only search, agents or open can follow"},
    {{"debug", "debug"}, "debug: only search, agents or open can follow"},
    {{"debug", "search"}, "search: nothing to search for"},
    {{"--server", "debug"}, "debug: --server searches in the service, whose switches are its own"},
    {{"debug", "search", "x", "--server"}, "debug: --server searches in the service, whose switches are its own"},
    {{"search"}, "search: nothing to search for"},
    {{"search", "--page", "x", "a"}, "--page: not a number: x"},
    {{"search", "--page", "0", "a"}, "--page: out of range (1 to 200): 0"},
    {{"search", "--size", "201", "a"}, "--size: out of range (1 to 200): 201"},
    {{"search", "--size", "10x", "a"}, "--size: not a number: 10x"},
    {{"search", "--size", "", "a"}, "--size: not a number: "},
    {{"search", "--size", "99999999999", "a"}, "--size: not a number: 99999999999"},
    {{"search", "--in", "web", "a"}, "--in: expected docs, mail, cache or all: web"},
    {{"search", "--rank", "a", "b"}, "--rank: only with --advanced"},
    {{"search", "a", "--page"}, "missing value of --page"},
};

TEST(Cli, RejectsBadCommandLines) {
  for (const ErrorCase& c : kErrors) {
    SCOPED_TRACE(c.error);
    Invocation invocation;
    std::string error;
    // Every row must fail and leave exactly its message in error.
    EXPECT_FALSE(Parse(c.words, &invocation, &error));
    EXPECT_EQ(error, c.error);
  }
}

// Each line parses, but BuildRequest must refuse it. An ampersand followed by a key would add or
// replace one, unlike "R&D" above; page 21 of 10 would start after the 200th hit; and a
// 20000-character query is too long. Only a non-empty error is checked.
TEST(Cli, RefusesValuesThatWouldChangeTheRequest) {
  const std::vector<std::vector<std::string>> kBad = {
      {"search", "cat&what=mail"},
      {"search", "--from", "1/1/1998&q=x", "cat"},
      {"search", "--advanced", "--rank", "a&stq=5", "b"},
      {"search", "--page", "21", "cat"},  // past the 200th hit
      {"search", "--advanced", std::string(20000, '(')},  // longer than the client takes
  };
  for (const auto& words : kBad) {
    SCOPED_TRACE(words[1]);
    Invocation invocation;
    std::string error, request;
    ASSERT_TRUE(Parse(words, &invocation, &error)) << error;
    EXPECT_FALSE(BuildRequest(invocation.search, &request, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(Cli, OtherCommands) {
  Invocation invocation;
  std::string error;
  ASSERT_TRUE(Parse({"add", "/a", "b c"}, &invocation, &error));
  EXPECT_EQ(invocation.command, Command::kAdd);
  EXPECT_EQ(invocation.paths, (std::vector<std::string>{"/a", "b c"}));
  EXPECT_FALSE(invocation.mail);
  // "--" lets a path begin with dashes, and the earlier paths are replaced, not added to.
  ASSERT_TRUE(Parse({"add", "--mail", "--", "--Maildir"}, &invocation, &error));
  EXPECT_TRUE(invocation.mail);
  EXPECT_EQ(invocation.paths, std::vector<std::string>{"--Maildir"});
  ASSERT_TRUE(Parse({"index", "--watch"}, &invocation, &error));
  EXPECT_EQ(invocation.command, Command::kIndex);
  // Words after index are not parsed but kept in passed as given.
  EXPECT_EQ(invocation.passed, std::vector<std::string>{"--watch"});
  ASSERT_TRUE(Parse({"--raw", "agents"}, &invocation, &error));
  EXPECT_EQ(invocation.command, Command::kAgents);
  EXPECT_TRUE(invocation.raw);
  ASSERT_TRUE(Parse({"--version"}, &invocation, &error));
  EXPECT_EQ(invocation.command, Command::kVersion);
  ASSERT_TRUE(Parse({"serve"}, &invocation, &error));
  EXPECT_EQ(invocation.command, Command::kServe);
  ASSERT_TRUE(Parse({"open", "3"}, &invocation, &error));
  EXPECT_EQ(invocation.command, Command::kOpen);
  EXPECT_EQ(invocation.open, "3");
  // --server before the command or among a search's options.
  for (const auto& words : {std::vector<std::string>{"--server", "agents"},
                            std::vector<std::string>{"search", "x", "--server"}}) {
    ASSERT_TRUE(Parse(words, &invocation, &error)) << error;
    EXPECT_TRUE(invocation.server);
  }
  // The invocation still holds the --server parse, so this checks that Parse sets server back to
  // false.
  ASSERT_TRUE(Parse({"search", "x"}, &invocation, &error));
  EXPECT_FALSE(invocation.server);
  EXPECT_FALSE(invocation.debug);
  ASSERT_TRUE(Parse({"indexer"}, &invocation, &error));
  EXPECT_EQ(invocation.command, Command::kIndexer);
}

TEST(Cli, DebugThenACommand) {
  Invocation invocation;
  std::string error;
  ASSERT_TRUE(Parse({"debug"}, &invocation, &error)) << error;
  EXPECT_EQ(invocation.command, Command::kDebug);
  EXPECT_TRUE(invocation.debug);
  // Options before "debug" hold for the command after it.
  ASSERT_TRUE(Parse({"--raw", "debug", "search", "--in", "docs", "x"}, &invocation, &error)) << error;
  EXPECT_EQ(invocation.command, Command::kSearch);
  EXPECT_TRUE(invocation.debug);
  EXPECT_TRUE(invocation.raw);
  std::string request;
  ASSERT_TRUE(BuildRequest(invocation.search, &request, &error));
  // debug itself leaves no trace in the request.
  EXPECT_EQ(request, "pg=q&q=x&what=docs");
  ASSERT_TRUE(Parse({"debug", "open", "2"}, &invocation, &error)) << error;
  EXPECT_EQ(invocation.command, Command::kOpen);
  EXPECT_EQ(invocation.open, "2");
  EXPECT_TRUE(invocation.debug);
}

TEST(Cli, ColorAsLsAndGrepTakeIt) {
  struct Case {
    std::vector<std::string> words;
    Color color;
  };
  // A bare --color means always, the last --color wins, and if-tty is another name for auto.
  const Case kCases[] = {
      {{"search", "x"}, Color::kAuto},
      {{"--color", "search", "x"}, Color::kAlways},
      {{"--color=never", "search", "x"}, Color::kNever},
      {{"search", "--color=always", "x"}, Color::kAlways},
      {{"--color=never", "search", "x", "--color=auto"}, Color::kAuto},
      {{"search", "--color=if-tty", "x"}, Color::kAuto},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    Invocation invocation;
    std::string error;
    ASSERT_TRUE(Parse(c.words, &invocation, &error)) << error;
    EXPECT_EQ(invocation.color, c.color);
    // Each --color form is taken as an option, never as a search word.
    EXPECT_EQ(invocation.search.words, std::vector<std::string>{"x"});
  }
  Invocation invocation;
  std::string error;
  EXPECT_FALSE(Parse({"search", "--color=sometimes", "x"}, &invocation, &error));
  EXPECT_EQ(error, "--color: expected always, never or auto: sometimes");
}

// auto colours a terminal only, and only when TERM and NO_COLOR allow it;
// always and never do as they say wherever the output goes.
TEST(Cli, UseColor) {
  // A pseudo-terminal's master side stands for a terminal without one being attached; the pipe's
  // write end stands for redirected output.
  int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  struct Case {
    const char* term;      // null: unset
    const char* no_color;  // null: unset
    Color color;
    bool on_terminal, on_pipe;
  };
  // With auto, NO_COLOR set but empty still allows colour while "1" stops it, and a dumb or unset
  // TERM stops it. Always colours even a pipe despite both, and never colours nothing.
  const Case kCases[] = {
      {"xterm", nullptr, Color::kAuto, true, false},
      {"xterm", "", Color::kAuto, true, false},
      {"xterm", "1", Color::kAuto, false, false},
      {"dumb", nullptr, Color::kAuto, false, false},
      {nullptr, nullptr, Color::kAuto, false, false},
      {"dumb", "1", Color::kAlways, true, true},
      {"xterm", nullptr, Color::kNever, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.term ? c.term : "(unset)") + " NO_COLOR=" + (c.no_color ? c.no_color : "(unset)") +
                 " " + std::to_string(static_cast<int>(c.color)));
    c.term ? setenv("TERM", c.term, 1) : unsetenv("TERM");
    c.no_color ? setenv("NO_COLOR", c.no_color, 1) : unsetenv("NO_COLOR");
    // The environment is changed before each pair of calls, so the result must follow TERM and
    // NO_COLOR as they are at the call.
    EXPECT_EQ(UseColor(c.color, terminal), c.on_terminal);
    EXPECT_EQ(UseColor(c.color, pipe_ends[1]), c.on_pipe);
  }
  close(terminal);
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

}  // namespace
}  // namespace trevalo
