// Log entries of the indexer.
#include "log_entry.h"

#include <ctime>

#include "trvcmn/log.h"

namespace zeruzovoru {

void LogEntry(int line, const std::string& message) {
  char stamp[64];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%d-%b-%Y %H:%M.%S", &local);
  WriteToLog("%s, %s, line %d,\t", stamp, "zeruzovoru", line);
  WriteToLog("%s", message.c_str());
  WriteToLog("\n");
}

}  // namespace zeruzovoru
