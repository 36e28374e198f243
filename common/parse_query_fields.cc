// Filling the parser's field table from the agents, and looking names up.
#include <cctype>
#include <string>
#include <vector>

#include "platform/error_codes.h"
#include "trvcmn/agent.h"
#include "trvcmn/ctype8.h"
#include "trvcmn/parse_query.h"

namespace {

// Every field the agents report sends its terms to the query only.
constexpr int32_t kAgentFieldValue = -1;
// The name buffer starts this small and grows once per agent that needs more.
constexpr unsigned long kFirstBufferSize = 5;

// A byte buffer for GetFieldNames, aligned for the pointers at its start.
class NameBuffer {
 public:
  explicit NameBuffer(unsigned long size) { Resize(size); }
  void Resize(unsigned long size) {
    size_ = size;
    words_.assign(size / sizeof(char*) + 1, nullptr);
  }
  char** data() { return words_.data(); }
  unsigned long size() const { return size_; }

 private:
  std::vector<char*> words_;
  unsigned long size_ = 0;
};

// The field names of one agent: empty when it reports none or answers in a
// way whose count cannot be trusted.
std::vector<std::string> AgentFieldNames(AGENT_GET_FIELD_NAMES_FN get_field_names, NameBuffer& buffer) {
  unsigned long needed = 0, count = 0;
  int result = get_field_names(buffer.data(), buffer.size(), &needed, &count);
  if (result == static_cast<int>(platform::ERROR_INSUFFICIENT_BUFFER)) {
    buffer.Resize(needed);
    needed = count = 0;
    result = get_field_names(buffer.data(), buffer.size(), &needed, &count);
  }
  // After a failure, or with more pointers than the buffer holds, the
  // buffer's contents are not names.
  if (result != 0 || count > buffer.size() / sizeof(char*)) return {};
  std::vector<std::string> names;
  for (unsigned long i = 0; i < count; ++i)
    if (buffer.data()[i] != nullptr) names.emplace_back(buffer.data()[i]);
  return names;
}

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
  NameBuffer buffer(kFirstBufferSize);
  unsigned long total = agents->GetCountTotal();
  for (unsigned long i = 0; i < total && i < agents->entries.size(); ++i) {
    const AGENT_ENTRY& entry = agents->entries[i];
    if (entry.enabled != 1 || entry.vectors == nullptr || entry.vectors->GetFieldNames == nullptr)
      continue;
    for (std::string& name : AgentFieldNames(entry.vectors->GetFieldNames, buffer)) {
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
