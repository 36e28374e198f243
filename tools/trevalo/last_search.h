// The page of the last search, kept for "trevalo open <number>": its hits'
// object strings, in the file "last-search" of the user's private runtime
// folder, replaced whole by every search:
//
//   first=<number of the page's first hit>\n
//   <object string of that hit>\n
//   <object string of the next hit>\n ...
#ifndef TREVALO_TOOLS_TREVALO_LAST_SEARCH_H_
#define TREVALO_TOOLS_TREVALO_LAST_SEARCH_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace trevalo {

// The hits one page of a search showed.
struct ShownHits {
  long first = 1;                       // the number the hits are shown from
  std::vector<std::string> object_ids;  // in the order shown
};

// The page a search reply holds ("docs=" gives its first number, each
// record's "objectid=" its hit).
ShownHits PageOfReply(std::string_view reply);

// Writes the page into dir (the runtime folder, with a trailing "/"):
// a private new file renamed over the old one, so a reader never sees half.
platform::Status SaveLastSearch(const std::string& dir, const ShownHits& page);

// The object string of hit number as the last search showed it.
// ERROR_FILE_NOT_FOUND when no search was kept, ERROR_INVALID_PARAMETER
// when the page does not hold that hit, ERROR_INVALID_DATA for a file that
// is not one of ours.
platform::Result<std::string> HitOfLastSearch(const std::string& dir, long number);

}  // namespace trevalo

#endif  // TREVALO_TOOLS_TREVALO_LAST_SEARCH_H_
