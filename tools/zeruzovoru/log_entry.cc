// Log entries of the indexer.
#include "log_entry.h"

#include "trvcmn/log.h"

namespace zeruzovoru {

void LogEntry(int line, const std::string& message) {
  WriteLogEntry("zeruzovoru", line, "%s", message.c_str());
}

}  // namespace zeruzovoru
