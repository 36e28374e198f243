// Reading the objects an agent opened (slots 5-10): an object's bytes are
// a run of one file's, and its attributes are made for the front end when
// first asked for. The agent's own Open (slot 4) makes the object and hands
// it to AddOpenObject.
#ifndef TREVALO_AGENTS_SUPPORT_OPEN_OBJECTS_H_
#define TREVALO_AGENTS_SUPPORT_OPEN_OBJECTS_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "trvcmn/agent.h"

namespace trvagent {

class OpenObject {
 public:
  using Attributes = std::vector<std::pair<std::string, std::string>>;

  virtual ~OpenObject() = default;

  // The attribute pairs, "location" first.
  virtual Attributes MakeAttributes() = 0;

  // Where the bytes are; the derived object keeps fd open.
  int fd = -1;
  uint64_t begin = 0;  // the object's first byte in the file
  uint64_t size = 0;   // its size when opened
  // A whole file is read to its end as it stands at each read (it may have
  // grown since); any other object ends at size.
  bool whole_file = false;
  int64_t modified = 0;

  uint64_t position = 0;  // from the object's first byte
  std::optional<Attributes> attributes;
};

// The end of slot 4: 0, with *cookie naming the object from now on.
int AddOpenObject(std::unique_ptr<OpenObject> object, AGENT_COOKIE* cookie);

int Read(AGENT_COOKIE cookie, unsigned char* buffer, unsigned long size, unsigned long* got);
int ReadAttributes(AGENT_COOKIE cookie, long* out, unsigned char* buffer, unsigned long size,
                   unsigned long* needed, unsigned long* count);
int Seek(AGENT_COOKIE cookie, unsigned long origin, long offset);
int Tell(AGENT_COOKIE cookie, unsigned long* position);
int GetInfo(AGENT_COOKIE cookie, unsigned long id, void* info);
int Close(AGENT_COOKIE cookie);
// Closes every object a caller left open (the agent is de-initialised).
void CloseAll();

}  // namespace trvagent

#endif  // TREVALO_AGENTS_SUPPORT_OPEN_OBJECTS_H_
