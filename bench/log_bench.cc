// Appends per second to the program's log file (WriteToLog), by text size
// and number of threads. Each append opens the file twice, takes the named
// lock and closes again, so this measures the file system as much as us.
// Runs in a private sandbox (its own store, temporary and runtime folders).
#include <benchmark/benchmark.h>

#include <string>

#include "trvtest/sandbox.h"
#include "trvcmn/log.h"

namespace {

void BM_WriteToLog(benchmark::State& state) {
  const std::string text(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) WriteToLog("%s\n", text.c_str());
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteToLog)->Arg(64)->Arg(4096)->Threads(1)->Threads(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
