// Log entries of the indexer.
#include "log_entry.h"

#include "trvcmn/log.h"
#include "trvcmn/log_stamp.h"

namespace zeruzovoru {

void LogEntry(int line, const std::string& message) {
  WriteToLog("%s, %s, line %d,\t", trvcmn::LogTimeStampNow().c_str(), "zeruzovoru", line);
  WriteToLog("%s", message.c_str());
  WriteToLog("\n");
}

}  // namespace zeruzovoru
