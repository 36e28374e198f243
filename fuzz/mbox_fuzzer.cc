// Any bytes as an mbox file: every message's extent found, and each
// extent lies within the file and in order.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "mbox_scan.h"
#include "platform/unique_fd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::UniqueFd fd(memfd_create("mbox", MFD_CLOEXEC));
  if (!fd.valid() || write(fd.get(), data, size) != static_cast<ssize_t>(size)) return 0;
  trvmail::MboxScanner scanner(fd.get(), 0);
  trvmail::MboxMessage m;
  uint64_t last_end = 0;
  while (scanner.Next(&m) == 1) {
    if (m.offset < last_end || m.body < m.offset || m.end < m.body || m.end > size) std::abort();
    last_end = m.end;
  }
  return 0;
}
