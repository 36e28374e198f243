// Reading the front end's request text: its parameters, the start and page
// values, and the OR-join that turns plain ranking words into a query.
#ifndef TREVALO_JCLIENT_REQUEST_H_
#define TREVALO_JCLIENT_REQUEST_H_

#include <string>
#include <string_view>

namespace jclient {

// The keys a request may hold. A value ends where any of them begins.
inline constexpr std::string_view kKeyWhat = "&what=";
inline constexpr std::string_view kKeyStart = "&stq=";
inline constexpr std::string_view kKeyQuery = "&q=";
inline constexpr std::string_view kKeyRanking = "&r=";
inline constexpr std::string_view kKeyFromDate = "&d0=";
inline constexpr std::string_view kKeyToDate = "&d1=";
inline constexpr std::string_view kKeyFormat = "&fmt=";

// Highest page size and start; no page reaches beyond the 200th hit.
inline constexpr int kMaxPage = 200;

// The value of `key` in `request`: from the byte after its first occurrence
// (exact case) to where the next of the ten keys begins, or the end. Used
// as is: no percent-decoding, no trimming. Empty when the key is absent.
std::string RequestValue(std::string_view request, std::string_view key);

// The request without leading white space and then one leading '?'.
std::string_view TrimRequest(std::string_view request);

// The page size argument, or kMaxPage when it is below 0 or above kMaxPage.
int ClampPageSize(int page_size);

// The leading decimal number of a start value (white space and a sign
// allowed, no digits gives 0), limited to 0..kMaxPage.
int ParseStart(std::string_view value);

// The separator and brackets of the OR-join; they come from the string
// resources so that a language library may replace them.
struct OrJoinWords {
  std::string separator;  // " OR "
  std::string open;       // "("
  std::string close;      // ")"
};

// Joins the words and double-quoted phrases of `text` with the separator
// inside the brackets. A text of spaces only (or empty) comes back as is;
// an unclosed phrase runs to the end.
std::string OrJoin(std::string_view text, const OrJoinWords& words);

}  // namespace jclient

#endif  // TREVALO_JCLIENT_REQUEST_H_
