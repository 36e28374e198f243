// One entry of the indexer in the program's log, by the toolkit's
// convention: stamp, unit and call-site line, then the message.
#ifndef TREVALO_ZERUZOVORU_LOG_ENTRY_H_
#define TREVALO_ZERUZOVORU_LOG_ENTRY_H_

#include <string>

namespace zeruzovoru {

void LogEntry(int line, const std::string& message);

}  // namespace zeruzovoru

#endif  // TREVALO_ZERUZOVORU_LOG_ENTRY_H_
