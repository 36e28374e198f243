// Replies of the client library shown to people: UTF-8 text with each hit's
// title, location, date and rank, and the failure a reply reports.
#ifndef TREVALO_TOOLS_TREVALO_SHOW_H_
#define TREVALO_TOOLS_TREVALO_SHOW_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace trevalo {

struct Shown {
  std::string text;    // what to print, UTF-8
  int32_t error = 0;   // the reply's "error=" code, 0 when none
};

// A search reply (count line, hit words, records, maybe an error at the end).
Shown ShowSearchReply(std::string_view reply);

// A reply of getAgentNames: one line per agent.
std::string ShowAgents(std::string_view reply);

// What a reply's error code means, for "trevalo: search: <this>".
std::string ErrorText(int32_t code);

// The code a reply ends with ("error=<code>" at its end); 0 when none.
int32_t TrailingError(std::string_view reply);

}  // namespace trevalo

#endif  // TREVALO_TOOLS_TREVALO_SHOW_H_
