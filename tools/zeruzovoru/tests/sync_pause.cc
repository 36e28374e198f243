// Preloaded into the indexer by its tests to stop it inside a commit: the
// $ZERUZOVORU_TEST_SYNC_PAUSE-th call of fsync or fdatasync (the points at
// which the index makes its writes durable) writes the process id to
// $ZERUZOVORU_TEST_MARK and never returns, so that the test can kill the
// process at that point.
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace {

std::atomic<int> g_syncs{0};

void MaybePause() {
  const char* at = std::getenv("ZERUZOVORU_TEST_SYNC_PAUSE");
  if (at == nullptr || ++g_syncs != std::atoi(at)) return;
  if (const char* mark = std::getenv("ZERUZOVORU_TEST_MARK")) std::ofstream(mark) << getpid() << "\n";
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

using SyncFn = int (*)(int);

}  // namespace

extern "C" __attribute__((visibility("default"))) int fdatasync(int fd) {
  MaybePause();
  static const auto real = reinterpret_cast<SyncFn>(dlsym(RTLD_NEXT, "fdatasync"));
  return real(fd);
}

extern "C" __attribute__((visibility("default"))) int fsync(int fd) {
  MaybePause();
  static const auto real = reinterpret_cast<SyncFn>(dlsym(RTLD_NEXT, "fsync"));
  return real(fd);
}
