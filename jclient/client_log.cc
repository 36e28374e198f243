// Log lines of the client through the toolkit's log file.
#include "client_log.h"

#include "trvcmn/log.h"
#include "trvcmn/log_stamp.h"

namespace jclient {
namespace {

// Call-site numbers: they let a reader of the log find the line's origin.
enum CallSite : int {
  kSiteResourceLibrary = 101,
  kSiteCharacterVectors = 102,
  kSiteOrphanedSearch = 103,
  kSiteTranslation = 201,
};

void WritePrefix(const char* unit, int site) {
  WriteToLog("%s, %s, line %d,\t", trvcmn::LogTimeStampNow().c_str(), unit, site);
}

}  // namespace

void LogResourceLibraryMissing(const std::string& name) {
  WritePrefix("jclient", kSiteResourceLibrary);
  WriteToLog("jclientInit(): error - LoadLibrary(%s)", name.c_str());
  WriteToLog("\n");
}

void LogNoCharacterVectors() {
  WritePrefix("jclient", kSiteCharacterVectors);
  WriteToLog("PTV_JCLIENT: ERROR - Unable to get ctype pointers!\r\n");
  WriteToLog("\n");
}

void LogOrphanedSearchEnded(bool at_deinit) {
  WritePrefix("jclient", kSiteOrphanedSearch);
  WriteToLog(at_deinit ? "jclientDeInit(): ended the open search of another thread"
                       : "ended the open search of a thread that ended without endSearch()");
  WriteToLog("\n");
}

void LogTranslation(const std::string& query, const std::string& ranking) {
  WritePrefix("jquery", kSiteTranslation);
  WriteToLog("CQuery is:%s\r\n\tranking is:%s", query.c_str(), ranking.c_str());
  WriteToLog("\n");
}

}  // namespace jclient
