// Replies of the client library shown to people: UTF-8 text with each hit's
// title, text, location, date and rank, and the failure a reply reports.
#ifndef TREVALO_TOOLS_TREVALO_SHOW_H_
#define TREVALO_TOOLS_TREVALO_SHOW_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <functional>
#include <utility>
#include <vector>

namespace trevalo {

struct Shown {
  std::string text;    // what to print, UTF-8
  int32_t error = 0;   // the reply's "error=" code, 0 when none
};

// Where a search's hit words (CP1252, as the reply lists them) lie in a
// hit's CP1252 text: (offset, length) of each, in order.
using HitWordSpans = std::function<std::vector<std::pair<size_t, size_t>>(
    std::string_view text, const std::vector<std::string>& hit_words)>;

// A search reply (count line, hit words, records, maybe an error at the
// end). Each hit shows its text below its title; with find_hit_words, the
// hit words in it are highlighted for a colour terminal.
Shown ShowSearchReply(std::string_view reply, const HitWordSpans& find_hit_words = nullptr);

// A reply of getAgentNames: one line per agent.
std::string ShowAgents(std::string_view reply);

// What a reply's error code means, for "trevalo: search: <this>".
std::string ErrorText(int32_t code);

// The code a reply ends with ("error=<code>" at its end); 0 when none.
int32_t TrailingError(std::string_view reply);

}  // namespace trevalo

#endif  // TREVALO_TOOLS_TREVALO_SHOW_H_
