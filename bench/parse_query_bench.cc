// ParseSimple throughput on long lines, in bytes per second. The tokenizer
// is one pass with a look-ahead inside a term, so time grows linearly with
// the text; the Complexity fit reports it.
#include <benchmark/benchmark.h>

#include <cstring>
#include <initializer_list>
#include <random>
#include <string>

#include "trvcmn/agent.h"
#include "trvcmn/parse_query.h"

namespace {

int TitleAndUrl(char** buffer, unsigned long capacity, unsigned long* needed, unsigned long* count) {
  static constexpr const char* kNames[] = {"title", "url"};
  size_t bytes = std::size(kNames) * sizeof(char*);
  for (const char* n : kNames) bytes += std::strlen(n) + 1;
  *needed = bytes;
  if (capacity < bytes) return 122;
  char* text = reinterpret_cast<char*>(buffer + std::size(kNames));
  for (size_t i = 0; i < std::size(kNames); ++i) {
    buffer[i] = text;
    std::strcpy(text, kNames[i]);
    text += std::strlen(kNames[i]) + 1;
  }
  *count = std::size(kNames);
  return 0;
}

// A parser with the fields «title» and «url», as the agents would give.
class Parser {
 public:
  Parser() {
    vectors_.GetFieldNames = TitleAndUrl;
    AGENT_ENTRY entry;
    entry.enabled = 1;
    entry.vectors = &vectors_;
    agents_.entries.push_back(entry);
    agents_.count = 1;
    parser_.Create(&agents_);
    agents_.entries.clear();  // nothing loaded for the table to unload
    agents_.count = 0;
  }
  CParseQuery& get() { return parser_; }

 private:
  AGENT_VECTORS vectors_{};
  CAgent agents_;
  CParseQuery parser_;
};

// Typical terms: words, signs, phrases, fields, punctuation inside words.
std::string MixedText(size_t size) {
  static constexpr const char* kTerms[] = {
      "apple",      "+pie",           "-crust",          "\"big apple tart\"", "title:report",
      "foo-bar",    "url:\"a b\"",    "x++",             "caf\xE9",            "wild*",
      "color:red",  "-title:draft",   "\"unfinished a",  "2024",               "e.g.",
  };
  std::mt19937 random(7);
  std::string text;
  while (text.size() < size) {
    text += kTerms[random() % std::size(kTerms)];
    text += ' ';
  }
  text.resize(size);
  return text;
}

// One long term of punctuation after a field name: the look-ahead scans it
// once, the emitting pass once more.
std::string LongLookAheadText(size_t size) {
  std::string text = "title:";
  text.append(size > text.size() ? size - text.size() : 0, ',');
  return text;
}

void Run(benchmark::State& state, std::string (*make)(size_t)) {
  Parser parser;
  const std::string text = make(static_cast<size_t>(state.range(0)));
  std::string query, ranking;
  for (auto _ : state) {
    benchmark::DoNotOptimize(parser.get().ParseSimple(text, &query, &ranking, 5));
    benchmark::DoNotOptimize(query.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
  state.SetComplexityN(state.range(0));
}

void BM_ParseSimpleMixed(benchmark::State& state) { Run(state, MixedText); }
void BM_ParseSimpleLongLookAhead(benchmark::State& state) { Run(state, LongLookAheadText); }

BENCHMARK(BM_ParseSimpleMixed)->RangeMultiplier(8)->Range(1 << 10, 1 << 22)->Complexity(benchmark::oN);
BENCHMARK(BM_ParseSimpleLongLookAhead)->RangeMultiplier(8)->Range(1 << 10, 1 << 22)->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
