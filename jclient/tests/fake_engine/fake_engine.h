// A scripted stand-in for the index engine, built as trvidx.so into a
// folder of its own so that the client's tests can make the engine fail in
// every way the client must handle.
#ifndef TREVALO_JCLIENT_TESTS_FAKE_ENGINE_H_
#define TREVALO_JCLIENT_TESTS_FAKE_ENGINE_H_

#include <cstdint>
#include <string>
#include <vector>

#define FAKE_ENGINE_EXPORT __attribute__((visibility("default")))

// What the engine answers. Hit i has the title "Title i", the subject
// "Subject i", no author, the location "/docs/doc<i>.txt", the text
// "text <i>", rank 100 - i, the date 1998-02-01 10:30 UTC plus i days, the
// agent type 0 and a handle of the four bytes of i.
struct FakeEngineScript {
  uint32_t start_result = 0;
  unsigned long total = 57;
  uint32_t hit_words_result = 0;  // answered instead of the words
  int fail_at_hit = -1;           // this hit answers fail_code
  uint32_t fail_code = 0;
  bool fail_throws = false;       // ...throws std::bad_alloc instead, as the
                                  // client's own allocations may
  int big_hit = -1;               // this hit's text is 2000 bytes long
  bool big_fails_second_call = false;  // ...and IdxGetSearchResult answers 122
  uint32_t end_result = 0;
  // Raw record for every hit instead of the generated one, when not empty.
  std::vector<unsigned char> raw_record;
};

// One call the engine saw, in order: "start <query>|<ranking>", "words",
// "at <i>", "get", "end".
FAKE_ENGINE_EXPORT void FakeEngineReset(const FakeEngineScript& script);
FAKE_ENGINE_EXPORT std::vector<std::string> FakeEngineCalls();
// Searches started and not ended.
FAKE_ENGINE_EXPORT int FakeEngineOpenSearches();

#endif  // TREVALO_JCLIENT_TESTS_FAKE_ENGINE_H_
