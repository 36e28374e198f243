// Reads and writes per second on the configuration store: one process alone,
// and while a second process (forked by the benchmark) does the same on the
// same store. The second process's own rate is reported as a counter.
//
// Runs in a fresh sandbox (its own store); run by hand:
//   build/bin/registry_bench
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/error_codes.h"
#include "platform/registry.h"
#include "trvtest/sandbox.h"

namespace {

using platform::HKEY;

constexpr int kValues = 100;

HKEY OpenBenchKey(const std::string& path) {
  HKEY key = nullptr;
  if (platform::RegCreateKey(HKEY_CURRENT_USER, path, platform::KEY_ALL_ACCESS, &key, nullptr) !=
      platform::ERROR_SUCCESS) {
    std::fprintf(stderr, "registry_bench: cannot create %s\n", path.c_str());
    std::exit(1);
  }
  for (uint32_t i = 0; i < kValues; ++i) {
    platform::RegSetValue(key, "v" + std::to_string(i), platform::REG_DWORD,
                          reinterpret_cast<const uint8_t*>(&i), 4);
  }
  return key;
}

// One operation of the measured kind on key; the counter picks the value.
bool Operate(HKEY key, bool write, uint32_t n) {
  std::string name = "v" + std::to_string(n % kValues);
  if (write) {
    return platform::RegSetValue(key, name, platform::REG_DWORD,
                                 reinterpret_cast<const uint8_t*>(&n), 4) == platform::ERROR_SUCCESS;
  }
  uint32_t value = 0, size = 4;
  return platform::RegQueryValue(key, name, nullptr, reinterpret_cast<uint8_t*>(&value), &size) ==
         platform::ERROR_SUCCESS;
}

volatile sig_atomic_t stop_requested = 0;

// A forked process doing the same operations on a key of its own until it is
// told to stop; it then reports its operations per second through a pipe.
class SecondProcess {
 public:
  explicit SecondProcess(bool write) {
    int report[2];
    if (pipe(report) != 0) std::exit(1);
    // SIGTERM stays blocked until the child has its handler.
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, &old);
    pid_ = fork();
    if (pid_ == 0) {
      close(report[0]);
      Work(write, report[1], old);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    close(report[1]);
    fd_ = report[0];
    char ready;
    if (read(fd_, &ready, 1) != 1) std::exit(1);
  }

  // Stops the process; its operations per second.
  double Stop() {
    kill(pid_, SIGTERM);
    double rate = 0;
    if (read(fd_, &rate, sizeof rate) != sizeof rate) rate = 0;
    close(fd_);
    waitpid(pid_, nullptr, 0);
    return rate;
  }

 private:
  [[noreturn]] static void Work(bool writing, int fd, const sigset_t& mask) {
    std::signal(SIGTERM, [](int) { stop_requested = 1; });
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    HKEY key = OpenBenchKey("Bench\\Second");
    if (::write(fd, "r", 1) != 1) _exit(1);
    auto start = std::chrono::steady_clock::now();
    uint64_t done = 0;
    while (!stop_requested) done += Operate(key, writing, static_cast<uint32_t>(done));
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    double rate = done / took.count();
    _exit(::write(fd, &rate, sizeof rate) == sizeof rate ? 0 : 1);
  }

  pid_t pid_ = -1;
  int fd_ = -1;
};

void Run(benchmark::State& state, bool write, bool second) {
  HKEY key = OpenBenchKey("Bench\\First");
  SecondProcess* other = second ? new SecondProcess(write) : nullptr;
  uint32_t n = 0;
  for (auto _ : state) {
    if (!Operate(key, write, n++)) state.SkipWithError("registry call failed");
  }
  state.SetItemsProcessed(state.iterations());
  if (other != nullptr) {
    state.counters["second_process_per_s"] = other->Stop();
    delete other;
  }
  platform::RegCloseKey(key);
}

void BM_Read(benchmark::State& state) { Run(state, false, false); }
void BM_Write(benchmark::State& state) { Run(state, true, false); }
void BM_ReadWithSecondProcess(benchmark::State& state) { Run(state, false, true); }
void BM_WriteWithSecondProcess(benchmark::State& state) { Run(state, true, true); }

BENCHMARK(BM_Read)->UseRealTime();
BENCHMARK(BM_Write)->UseRealTime();
BENCHMARK(BM_ReadWithSecondProcess)->UseRealTime();
BENCHMARK(BM_WriteWithSecondProcess)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  trvtest::Sandbox sandbox;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
