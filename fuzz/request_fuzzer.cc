// Any bytes as a request of the search front end (a C string, so it ends at
// the first zero byte), translated into the engine's query and ranking texts.
// A refused request must leave exactly "error=" and its code as the reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "query.h"
#include "trvcmn/ctype8.h"

namespace {

jclient::QueryContext MakeContext() {
  CTYPE8_VECTORS vectors{};
  if (!GetCtype8Pointers(&vectors)) std::abort();
  jclient::QueryContext context;
  context.or_join = {" OR ", "(", ")"};
  context.class_table = vectors.classTable;
  return context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const jclient::QueryContext context = MakeContext();
  const std::string request(reinterpret_cast<const char*>(data), size);
  jclient::CQuery query;
  const uint32_t code = query.Translate(request.c_str(), 10, context);
  std::string expected;
  if (code != 0) jclient::AppendError(code, &expected);
  if (query.reply() != expected) std::abort();
  return 0;
}
