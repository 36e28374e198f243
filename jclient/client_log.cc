// Log lines of the client through the toolkit's log file.
#include "client_log.h"

#include "trvcmn/log.h"

namespace jclient {
namespace {

// Call-site numbers: they let a reader of the log find the line's origin.
enum CallSite : int {
  // The hundreds follow the unit: 1xx are logged under "jclient", 2xx under "jquery", 3xx under
  // "japprun".
  kSiteResourceLibrary = 101,
  kSiteCharacterVectors = 102,
  kSiteOrphanedSearch = 103,
  kSiteTranslation = 201,
  kSiteNullObjectString = 301,
  kSiteOpeningProblem = 302,
};

}  // namespace

void LogResourceLibraryMissing(const std::string& name) {
  WriteLogEntry("jclient", kSiteResourceLibrary, "jclientInit(): error - LoadLibrary(%s)",
                name.c_str());
}

void LogNoCharacterVectors() {
  WriteLogEntry("jclient", kSiteCharacterVectors,
                "PTV_JCLIENT: ERROR - Unable to get ctype pointers!\r\n");
}

void LogOrphanedSearchEnded(bool at_deinit) {
  // The chosen sentence is passed as an argument to "%s" and is never used as a format itself.
  WriteLogEntry("jclient", kSiteOrphanedSearch, "%s",
                at_deinit ? "jclientDeInit(): ended the open search of another thread"
                          : "ended the open search of a thread that ended without endSearch()");
}

void LogTranslation(const std::string& query, const std::string& ranking) {
  // Query and ranking go in as arguments, so a '%' in either is printed as it is.
  WriteLogEntry("jquery", kSiteTranslation, "CQuery is:%s\r\n\tranking is:%s", query.c_str(),
                ranking.c_str());
}

void LogNullObjectString() {
  // The empty argument makes the line read " Caller error, null parameter." with a leading space.
  WriteLogEntry("japprun", kSiteNullObjectString, "%s Caller error, null parameter.", "");
}

void LogOpeningProblem(const std::string& what) {
  // Passed through "%s", so a '%' in the text is not read as a format directive.
  WriteLogEntry("japprun", kSiteOpeningProblem, "%s", what.c_str());
}

}  // namespace jclient
