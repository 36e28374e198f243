// Reading the client's replies in tests. A reply is key=value lines, each
// ended by one line feed; a record ends with an empty line.
#ifndef TREVALO_JCLIENT_TESTS_REPLY_H_
#define TREVALO_JCLIENT_TESTS_REPLY_H_

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "trvjclient/trvjclient.h"

namespace jclient_test {

// Takes a reply, frees it, and gives its text ("<null>" for none, a failure).
inline std::string Take(char* reply) {
  EXPECT_NE(reply, nullptr);
  if (reply == nullptr) return "<null>";
  std::string text = reply;
  jclientFree(reply);
  return text;
}

inline std::string FirstLine(const std::string& reply) { return reply.substr(0, reply.find('\n')); }

// The values of every line "key=...", in order.
inline std::vector<std::string> Values(const std::string& reply, std::string_view key) {
  const std::string prefix = std::string(key) + "=";
  std::vector<std::string> values;
  for (size_t at = 0; (at = reply.find(prefix, at)) != std::string::npos; at += prefix.size()) {
    if (at != 0 && reply[at - 1] != '\n') continue;
    const size_t from = at + prefix.size();
    values.push_back(reply.substr(from, reply.find('\n', from) - from));
  }
  return values;
}

}  // namespace jclient_test

#endif  // TREVALO_JCLIENT_TESTS_REPLY_H_
