// AgentOps: the calls into one agent's operation table, each checked. An
// absent slot answers ERROR_NOT_SUPPORTED instead of being called, an
// answer that breaks the conventions of agent_slots.h becomes a failure
// (ERROR_INVALID_DATA), and what the agent hands out (a listing, a document)
// is owned by an object that gives it back.
#ifndef TREVALO_TRVCMN_AGENT_OPS_H_
#define TREVALO_TRVCMN_AGENT_OPS_H_

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"
#include "trvcmn/agent.h"
#include "trvcmn/export.h"

namespace trvcmn {

// One listing (EnumBegin), ended (EnumEnd) when this goes.
class TRVCMN_EXPORT AgentEnumeration {
 public:
  enum class Step {
    kDocument,  // entry names a document
    kUnlisted,  // entry names a part that could not be listed (AGENT_ENUM_INCOMPLETE)
    kEnd,
  };

  AgentEnumeration(AgentEnumeration&& other) noexcept;
  AgentEnumeration& operator=(AgentEnumeration&& other) noexcept;
  AgentEnumeration(const AgentEnumeration&) = delete;
  AgentEnumeration& operator=(const AgentEnumeration&) = delete;
  ~AgentEnumeration();

  // What entry holds stays valid until the next call or the end. Every step
  // that is not kEnd carries a handle.
  platform::Result<Step> Next(AGENT_DOC_ENTRY* entry);

 private:
  friend class AgentOps;
  AgentEnumeration(const AGENT_VECTORS* vectors, AGENT_COOKIE cookie)
      : vectors_(vectors), cookie_(cookie) {}
  const AGENT_VECTORS* vectors_;
  AGENT_COOKIE cookie_;
};

// One record of GetDocument, released (FreeDocument) when this goes. Every
// text pointer of the record is set.
class TRVCMN_EXPORT AgentDocument {
 public:
  const AGENT_DOCUMENT& operator*() const { return *record_; }
  const AGENT_DOCUMENT* operator->() const { return record_.get(); }

 private:
  friend class AgentOps;
  using Record = std::unique_ptr<AGENT_DOCUMENT, AGENT_FREE_DOCUMENT_FN>;
  explicit AgentDocument(Record record) : record_(std::move(record)) {}
  Record record_;
};

// While it lives, the agent asks cancelled(context) while it reads (slot 15);
// the question is withdrawn when it goes.
class TRVCMN_EXPORT AgentCancelQuestion {
 public:
  AgentCancelQuestion(AgentCancelQuestion&& other) noexcept;
  AgentCancelQuestion& operator=(AgentCancelQuestion&&) = delete;
  AgentCancelQuestion(const AgentCancelQuestion&) = delete;
  AgentCancelQuestion& operator=(const AgentCancelQuestion&) = delete;
  ~AgentCancelQuestion();

 private:
  friend class AgentOps;
  explicit AgentCancelQuestion(AGENT_SET_CANCEL_FN set) : set_(set) {}
  AGENT_SET_CANCEL_FN set_;
};

// The buffer that GetFieldNames fills: aligned for the pointers at its
// start, grown when an agent asks for more and kept so that one buffer
// serves a whole table of agents.
class TRVCMN_EXPORT FieldNameBuffer {
 public:
  explicit FieldNameBuffer(unsigned long size) { Resize(size); }
  void Resize(unsigned long size);
  char** data() { return words_.data(); }
  unsigned long size() const { return size_; }

 private:
  std::vector<char*> words_;
  unsigned long size_ = 0;
};

class TRVCMN_EXPORT AgentOps {
 public:
  // The operations of an entry that is enabled (exactly 1) and loaded.
  static std::optional<AgentOps> Of(const AGENT_ENTRY& entry);
  // vectors stays the caller's and valid while this is used.
  explicit AgentOps(const AGENT_VECTORS& vectors) : v_(&vectors) {}

  // Lists the documents under root (a root key), or under every root when
  // root is null.
  platform::Result<AgentEnumeration> List(const char* root) const;
  // The agent's code when it skipped the document (ERROR_BAD_FORMAT for no
  // text, AGENT_ERROR_CANCELLED when called off, ...).
  platform::Result<AgentDocument> ReadDocument(const OBJECT_HANDLE& handle) const;
  // The location a root key names.
  platform::Result<std::string> RootLocation(const std::string& root) const;
  // The names of the fields the agent fills; buffer grows when it must.
  platform::Result<std::vector<std::string>> FieldNames(FieldNameBuffer& buffer) const;
  platform::Result<AgentCancelQuestion> AskCancel(AGENT_CANCELLED_FN cancelled, void* context) const;
  // True when the agent says ReadDocument may run on several threads at
  // once (slot 16); false when it does not say.
  bool ConcurrentReads() const;
  // The agent's own debug logging (slots 21 and 22): off when it does not
  // say; switching an agent without the slot does nothing.
  bool Debug() const;
  void SetDebug(bool on) const;

 private:
  const AGENT_VECTORS* v_;
};

// Calls into an agent's reading slots (4-10) that hand the agent's result
// back unchanged, and ERROR_NOT_SUPPORTED for an absent slot.
class TRVCMN_EXPORT AgentReading {
 public:
  explicit AgentReading(const READ_VECTORS& read) : r_(&read) {}

  // False when the agent can neither open nor close its objects: nothing
  // can be read through it then.
  bool usable() const { return r_->Open != nullptr && r_->Close != nullptr; }
  int Open(AGENT_COOKIE* cookie, OBJECT_HANDLE* handle) const;
  int Read(AGENT_COOKIE cookie, unsigned char* buffer, unsigned long size,
           unsigned long* got) const;
  int ReadAttributes(AGENT_COOKIE cookie, long* out, unsigned char* buffer, unsigned long size,
                     unsigned long* needed, unsigned long* count) const;
  int Seek(AGENT_COOKIE cookie, unsigned long origin, long offset) const;
  int Tell(AGENT_COOKIE cookie, unsigned long* position) const;
  int GetInfo(AGENT_COOKIE cookie, unsigned long id, void* info) const;
  int Close(AGENT_COOKIE cookie) const;

 private:
  const READ_VECTORS* r_;
};

}  // namespace trvcmn

#endif  // TREVALO_TRVCMN_AGENT_OPS_H_
