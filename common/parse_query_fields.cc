// Filling the parser's field table from the agents, and looking names up.
#include <cctype>
#include <string>
#include <vector>

#include "trvcmn/agent.h"
#include "trvcmn/agent_ops.h"
#include "trvcmn/ctype8.h"
#include "trvcmn/parse_query.h"

namespace {

// Every field the agents report sends its terms to the query only.
constexpr int32_t kAgentFieldValue = -1;
// The name buffer starts this small and grows once per agent that needs more.
constexpr unsigned long kFirstBufferSize = 5;

void MakeLower(std::string& name) {
  CTYPE8_VECTORS ctype;
  const unsigned char* lower = GetCtype8Pointers(&ctype) ? ctype.lowerTable : nullptr;
  for (char& c : name) {
    auto byte = static_cast<unsigned char>(c);
    c = static_cast<char>(lower ? lower[byte] : std::tolower(byte));
  }
}

}  // namespace

int CParseQuery::Create(CAgent* agents) {
  if (agents == nullptr) return 0;
  trvcmn::FieldNameBuffer buffer(kFirstBufferSize);
  unsigned long total = agents->GetCountTotal();
  for (unsigned long i = 0; i < total && i < agents->entries.size(); ++i) {
    const auto ops = trvcmn::AgentOps::Of(agents->entries[i]);
    if (!ops) continue;
    // An agent without names, or whose answer cannot be trusted, adds none.
    auto names = ops->FieldNames(buffer);
    if (!names.ok()) continue;
    for (std::string& name : names.value()) {
      MakeLower(name);
      if (fields_.Find(name) == 0) fields_.Add(name, kAgentFieldValue);
    }
  }
  return 1;
}

int CParseQuery::FindField(const char* name, int length) {
  if (name == nullptr || length < 0) return 0;
  return fields_.Find(std::string_view(name, static_cast<size_t>(length)));
}
