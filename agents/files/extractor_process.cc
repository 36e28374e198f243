// Extractor programs under a budget.
#include "extractor_process.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/process.h"

namespace trvfiles {
namespace {

// Ends the program and reaps it; it is of no further use whatever happened.
void End(platform::Process& process) {
  (void)process.Terminate();
  (void)process.Wait();
}

// How often a quiet program's budget is looked at: a called-off read ends
// well within a second.
constexpr int kPollMilliseconds = 100;

}  // namespace

platform::Result<ExtractorOutput> RunExtractorProgram(const std::vector<std::string>& argv,
                                                      size_t limit, Budget& budget) {
  platform::SpawnOptions options;
  options.argv = argv;
  options.in = platform::Stdio::kNull;
  options.out = platform::Stdio::kPipe;
  options.err = platform::Stdio::kNull;
  auto child = platform::Spawn(options);
  if (!child.ok()) return child.status();
  ExtractorOutput result;
  platform::Process& process = child->process;
  const int fd = child->out.get();
  char buffer[65536];
  // Until its output ends, then until it exits.
  bool open = true;
  for (;;) {
    if (budget.ExhaustedNow()) {
      result.stopped = true;
      break;
    }
    if (!open) {
      platform::Status waited = process.Wait(std::chrono::milliseconds(kPollMilliseconds));
      if (waited.ok()) break;
      if (waited.code() != platform::WAIT_TIMEOUT) {
        End(process);
        return waited;
      }
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    const int n = poll(&p, 1, kPollMilliseconds);
    if (n < 0 && errno != EINTR) {
      const int e = errno;
      End(process);
      return platform::ErrnoStatus(e, argv[0]);
    }
    if (n <= 0) continue;
    const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, limit + 1 - result.output.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      open = false;
      continue;
    }
    result.output.append(buffer, static_cast<size_t>(got));
    if (result.output.size() > limit) {
      result.output.resize(limit);
      result.truncated = true;
      break;
    }
  }
  if (result.stopped || result.truncated) End(process);
  result.exit_code = process.exit_code().value_or(128 + 9);
  return result;
}

}  // namespace trvfiles
