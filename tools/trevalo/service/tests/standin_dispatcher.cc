// A stand-in for the dispatcher ptvdll with its three exports: it counts
// the connections reported to it and prints each tip the dispatcher's icon
// would show, as the terminal presenter prints icon changes.
#include <atomic>
#include <cstdint>
#include <cstdio>

namespace {

std::atomic<int> g_count{0};

intptr_t Report(int change) {
  const int count = g_count += change;
  if (count == 0) std::fprintf(stderr, "icon changed: Trevalo CD-ROM Query Dispatcher\n");
  else if (count == 1) std::fprintf(stderr, "icon changed: Trevalo Query Dispatcher - 1 Connection\n");
  else std::fprintf(stderr, "icon changed: Trevalo Query Dispatcher - %d Connections\n", count);
  std::fflush(stderr);
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) intptr_t PutUp() { return 0; }
extern "C" __attribute__((visibility("default"))) intptr_t OpenConnection() { return Report(1); }
extern "C" __attribute__((visibility("default"))) intptr_t CloseConnection() { return Report(-1); }
