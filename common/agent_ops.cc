// Checked calls into an agent's operation table.
#include "trvcmn/agent_ops.h"

#include <string_view>
#include <utility>

#include "platform/error_codes.h"

namespace trvcmn {
namespace {

using platform::Result;
using platform::Status;

// ERROR_NOT_SUPPORTED with the missing slot named, as in "the agent has no listing".
Status Missing(const char* slot) {
  return Status::Error(platform::ERROR_NOT_SUPPORTED, std::string("the agent has no ") + slot);
}

// The agent's return code becomes the status code; for example, rc 5 from EnumBegin gives code 5
// with "EnumBegin failed".
Status Failed(const char* slot, int rc) {
  return Status::Error(static_cast<uint32_t>(rc), std::string(slot) + " failed");
}

// The index takes field names of ASCII letters and digits only.
bool IsFieldName(std::string_view name) {
  // An empty name is rejected.
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// ERROR_INVALID_DATA for an answer that cannot be used as given, with the slot and the problem
// named.
Status Broken(const char* slot, const char* what) {
  return Status::Error(platform::ERROR_INVALID_DATA, std::string(slot) + " " + what);
}

// The extension slots sit in the reserved array and are cast to their function types here.
AGENT_SET_CANCEL_FN CancelSlot(const AGENT_VECTORS& v) {
  return reinterpret_cast<AGENT_SET_CANCEL_FN>(v.reserved[AGENT_SLOT_SET_CANCEL]);
}

AGENT_CONCURRENT_READS_FN ConcurrentReadsSlot(const AGENT_VECTORS& v) {
  return reinterpret_cast<AGENT_CONCURRENT_READS_FN>(v.reserved[AGENT_SLOT_CONCURRENT_READS]);
}

}  // namespace

// ---------------------------------------------------------------- listing

AgentEnumeration::AgentEnumeration(AgentEnumeration&& other) noexcept
    : vectors_(std::exchange(other.vectors_, nullptr)), cookie_(other.cookie_) {}

// Ends its own listing before taking over the other's, so each listing that was begun gets one
// EnumEnd. The moved-from object holds null and ends nothing.
AgentEnumeration& AgentEnumeration::operator=(AgentEnumeration&& other) noexcept {
  if (this != &other) {
    if (vectors_ != nullptr) vectors_->EnumEnd(cookie_);
    vectors_ = std::exchange(other.vectors_, nullptr);
    cookie_ = other.cookie_;
  }
  return *this;
}

AgentEnumeration::~AgentEnumeration() {
  if (vectors_ != nullptr) vectors_->EnumEnd(cookie_);
}

Result<AgentEnumeration::Step> AgentEnumeration::Next(AGENT_DOC_ENTRY* entry) {
  *entry = AGENT_DOC_ENTRY{};
  const int rc = vectors_->EnumNext(cookie_, entry);
  if (rc == static_cast<int>(platform::ERROR_NO_MORE_ITEMS)) return Step::kEnd;
  // AGENT_ENUM_INCOMPLETE is not a failure: the entry names a part that could not be listed.
  if (rc != 0 && rc != AGENT_ENUM_INCOMPLETE) return Failed("EnumNext", rc);
  // Without a handle, neither a document nor a missed part can be named.
  if (entry->handle == nullptr) return Broken("EnumNext", "gave an entry without a handle");
  // Needs a vectors_ set by List; a moved-from enumeration has none.
  return rc == 0 ? Step::kDocument : Step::kUnlisted;
}

Result<AgentEnumeration> AgentOps::List(const char* root) const {
  // All three slots are needed: begin, step and end.
  if (v_->EnumBegin == nullptr || v_->EnumNext == nullptr || v_->EnumEnd == nullptr)
    return Missing("listing");
  AGENT_COOKIE cookie = 0;
  // The listing is ended whatever EnumBegin answered.
  AgentEnumeration enumeration(v_, cookie);
  // EnumBegin writes the cookie straight into the object that will end the listing.
  const int rc = v_->EnumBegin(root, &enumeration.cookie_);
  // Returning destroys the enumeration, whose destructor calls EnumEnd with that cookie.
  if (rc != 0) return Failed("EnumBegin", rc);
  return enumeration;
}

// --------------------------------------------------------------- documents

Result<AgentDocument> AgentOps::ReadDocument(const OBJECT_HANDLE& handle) const {
  // Both slots are required, since the document is given back through FreeDocument.
  if (v_->GetDocument == nullptr || v_->FreeDocument == nullptr) return Missing("GetDocument");
  AGENT_DOCUMENT* raw = nullptr;
  const int rc = v_->GetDocument(&handle, &raw);
  // Ownership is taken before rc is checked, so every return below frees the document.
  AgentDocument::Record record(raw, v_->FreeDocument);
  if (rc != 0) return Failed("GetDocument", rc);
  if (!record) return Status::Error(platform::ERROR_GEN_FAILURE, "GetDocument gave no document");
  const AGENT_DOCUMENT& d = *record;
  // All six texts must be set, even when empty.
  for (const char* text : {d.title, d.subject, d.author, d.location, d.extension, d.text})
    if (text == nullptr) return Broken("GetDocument", "left a text unset");
  // Fields come in pairs, a name then its text. For example, fieldCount 3 means fields[0] to
  // fields[5], with the names at 0, 2 and 4.
  if (d.fieldCount != 0 && d.fields == nullptr) return Broken("GetDocument", "gave fields without their texts");
  for (size_t i = 0; i < 2 * d.fieldCount; ++i)
    if (d.fields[i] == nullptr) return Broken("GetDocument", "left a field's text unset");
  for (size_t i = 0; i < d.fieldCount; ++i)
    if (!IsFieldName(d.fields[2 * i])) return Broken("GetDocument", "gave a field name that is not letters and digits");
  return AgentDocument(std::move(record));
}

bool AgentOps::ConcurrentReads() const {
  // The slot is optional; without it, concurrent reads count as not supported.
  AGENT_CONCURRENT_READS_FN concurrent = ConcurrentReadsSlot(*v_);
  return concurrent != nullptr && concurrent() != 0;
}

// A missing GetDebug reads as off.
bool AgentOps::Debug() const { return v_->GetDebug != nullptr && v_->GetDebug() != 0; }

void AgentOps::SetDebug(bool on) const {
  // A missing SetDebug makes the call a no-op.
  if (v_->SetDebug != nullptr) v_->SetDebug(on ? 1 : 0);
}

// ------------------------------------------------------------------- roots

Result<std::string> AgentOps::RootLocation(const std::string& root) const {
  if (v_->GetRootLocation == nullptr) return Missing("GetRootLocation");
  // First try with 256 bytes.
  std::string buffer(256, '\0');
  unsigned long needed = 0;
  int rc = v_->GetRootLocation(root.c_str(), buffer.data(), buffer.size(), &needed);
  // One retry, and only when the agent asks for more. For example, needed 300 gives a 300-byte
  // buffer and a second call. An answer of too small with needed of 256 or less falls through as a
  // failure.
  if (rc == static_cast<int>(platform::ERROR_INSUFFICIENT_BUFFER) && needed > buffer.size()) {
    buffer.assign(needed, '\0');
    rc = v_->GetRootLocation(root.c_str(), buffer.data(), buffer.size(), &needed);
  }
  if (rc != 0) return Failed("GetRootLocation", rc);
  // Up to the zero byte, which the buffer's own end guarantees.
  return std::string(buffer.c_str());
}

// ------------------------------------------------------------------ fields

void FieldNameBuffer::Resize(unsigned long size) {
  // Rounds up to whole pointers plus one. For example, size 20 with 8-byte pointers gives 3 words;
  // size_ keeps the byte count asked for.
  size_ = size;
  words_.assign(size / sizeof(char*) + 1, nullptr);
}

Result<std::vector<std::string>> AgentOps::FieldNames(FieldNameBuffer& buffer) const {
  if (v_->GetFieldNames == nullptr) return Missing("GetFieldNames");
  unsigned long needed = 0, count = 0;
  int rc = v_->GetFieldNames(buffer.data(), buffer.size(), &needed, &count);
  // One retry, with the buffer grown to the size the agent reported.
  if (rc == static_cast<int>(platform::ERROR_INSUFFICIENT_BUFFER)) {
    buffer.Resize(needed);
    // Cleared so that only the second call's answers count.
    needed = count = 0;
    rc = v_->GetFieldNames(buffer.data(), buffer.size(), &needed, &count);
  }
  if (rc != 0) return Failed("GetFieldNames", rc);
  // More pointers than the buffer holds: its contents are not names.
  if (count > buffer.size() / sizeof(char*)) return Broken("GetFieldNames", "gave a count beyond its buffer");
  std::vector<std::string> names;
  for (unsigned long i = 0; i < count; ++i)
    if (buffer.data()[i] != nullptr) names.emplace_back(buffer.data()[i]);
  return names;
}

// ------------------------------------------------------------------ cancel

AgentCancelQuestion::AgentCancelQuestion(AgentCancelQuestion&& other) noexcept
    : set_(std::exchange(other.set_, nullptr)) {}

AgentCancelQuestion::~AgentCancelQuestion() {
  // Passing nulls withdraws the callback; a moved-from object holds null and withdraws nothing.
  if (set_ != nullptr) set_(nullptr, nullptr);
}

// Installs the callback at once. The returned object withdraws it when destroyed, so context must
// outlive that object.
Result<AgentCancelQuestion> AgentOps::AskCancel(AGENT_CANCELLED_FN cancelled, void* context) const {
  AGENT_SET_CANCEL_FN set = CancelSlot(*v_);
  if (set == nullptr) return Missing("SetCancel");
  set(cancelled, context);
  return AgentCancelQuestion(set);
}

std::optional<AgentOps> AgentOps::Of(const AGENT_ENTRY& entry) {
  // Only enabled == 1 with a table qualifies; for example, an entry holding 2 gives nullopt.
  if (entry.enabled != 1 || entry.vectors == nullptr) return std::nullopt;
  return AgentOps(*entry.vectors);
}

// ----------------------------------------------------------------- reading

namespace {
// An int, like the agents' own return codes, so that callers test both alike.
constexpr int kNotSupported = static_cast<int>(platform::ERROR_NOT_SUPPORTED);
}  // namespace

// Each wrapper answers kNotSupported for an empty slot and otherwise passes the agent's code
// through unchanged.
int AgentReading::Open(AGENT_COOKIE* cookie, OBJECT_HANDLE* handle) const {
  if (r_->Open == nullptr) return kNotSupported;
  return r_->Open(cookie, handle);
}

int AgentReading::Read(AGENT_COOKIE cookie, unsigned char* buffer, unsigned long size,
                       unsigned long* got) const {
  if (r_->Read == nullptr) return kNotSupported;
  return r_->Read(cookie, buffer, size, got);
}

// No retry on a short buffer here; the caller uses needed and count to size the next call.
int AgentReading::ReadAttributes(AGENT_COOKIE cookie, long* out, unsigned char* buffer,
                                 unsigned long size, unsigned long* needed,
                                 unsigned long* count) const {
  if (r_->ReadAttributes == nullptr) return kNotSupported;
  return r_->ReadAttributes(cookie, out, buffer, size, needed, count);
}

int AgentReading::Seek(AGENT_COOKIE cookie, unsigned long origin, long offset) const {
  if (r_->Seek == nullptr) return kNotSupported;
  return r_->Seek(cookie, origin, offset);
}

int AgentReading::Tell(AGENT_COOKIE cookie, unsigned long* position) const {
  if (r_->Tell == nullptr) return kNotSupported;
  return r_->Tell(cookie, position);
}

int AgentReading::GetInfo(AGENT_COOKIE cookie, unsigned long id, void* info) const {
  if (r_->GetInfo == nullptr) return kNotSupported;
  return r_->GetInfo(cookie, id, info);
}

// Close has the same rule as the other wrappers: an empty slot answers kNotSupported.
int AgentReading::Close(AGENT_COOKIE cookie) const {
  if (r_->Close == nullptr) return kNotSupported;
  return r_->Close(cookie);
}

}  // namespace trvcmn
