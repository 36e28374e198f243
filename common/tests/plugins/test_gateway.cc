// A small gateway for the gateway table's tests, built twice:
//   test_gateway_ok      initGateway hands out its table
//   test_gateway_noinit  the library has no initGateway
// Tests read what it was told through TestGatewayState (the same library
// loaded once more by name).
#include <string>

#include "trvcmn/gateway.h"

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct State {
  std::string keys;  // each initGateway's key, then "|"
  std::string language;
  int deinits = 0;
};
State g_state;

int DoDeInit() {
  ++g_state.deinits;
  return 0;
}

[[maybe_unused]] GATEWAY_VECTORS g_vectors = {{}, DoDeInit};

}  // namespace

#ifndef TEST_GATEWAY_NO_INIT
TEST_EXPORT int initGateway(const char* key, const char* language, GATEWAY_VECTORS** vectors) {
  g_state.keys += std::string(key) + "|";
  g_state.language = language ? language : "";
  *vectors = &g_vectors;
  return 0;
}
#endif

TEST_EXPORT void TestGatewayState(const char** keys, const char** language, int* deinits) {
  *keys = g_state.keys.c_str();
  *language = g_state.language.c_str();
  *deinits = g_state.deinits;
}
