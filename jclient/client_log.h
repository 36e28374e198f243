// Log lines of the client, in the toolkit's log-entry convention: the
// prefix (local time, unit, call site), the message, a line feed.
#ifndef TREVALO_JCLIENT_CLIENT_LOG_H_
#define TREVALO_JCLIENT_CLIENT_LOG_H_

#include <string>

namespace jclient {

// "jclientInit(): error - LoadLibrary(<name>)", unit "jclient"; written
// whatever the debug flag says.
void LogResourceLibraryMissing(const std::string& name);

// "PTV_JCLIENT: ERROR - Unable to get ctype pointers!", unit "jclient".
void LogNoCharacterVectors();

// An open search that its thread can no longer end, ended by the library:
// at jclientDeInit while another thread holds it, or when its thread ended
// without endSearch. Unit "jclient"; written whatever the debug flag says.
void LogOrphanedSearchEnded(bool at_deinit);

// The translation of a request, unit "jquery"; only while debugging.
void LogTranslation(const std::string& query, const std::string& ranking);

// runApp without an object string, unit "japprun"; only while debugging.
void LogNullObjectString();

// Why a document opening went wrong, unit "japprun"; only while debugging.
void LogOpeningProblem(const std::string& what);

}  // namespace jclient

#endif  // TREVALO_JCLIENT_CLIENT_LOG_H_
