// The search page's JSON: its parameters made into the client library's
// request, and the library's replies made into JSON for the page's script.
// The page speaks UTF-8; the library CP1252.
#ifndef TREVALO_TOOLS_TREVALO_WEB_PAGE_JSON_H_
#define TREVALO_TOOLS_TREVALO_WEB_PAGE_JSON_H_

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "show.h"

namespace trevalo {

// The parameters of a search (absent ones are empty):
//   q        the simple query, or with advanced=1 the boolean expression
//   advanced "1" for the boolean form
//   rank     its ranking words
//   from, to dates: yyyy-mm-dd, as a date field gives them, or the locale's form
//   in       docs, mail, cache or all (the default)
//   page     1-based, default 1;  size  hits per page, 1..200, default 10
using PageParams = std::map<std::string, std::string>;

// The request text and its page size; false with *error (UTF-8, for the
// page) when a parameter is out of range or cannot be searched.
bool RequestFromParams(const PageParams& params, std::string* request, int* page_size, std::string* error);

// A reply of a search or of further records:
//   {"first":1,"last":10,"total":57,
//    "words":[{"word":"apple","hits":12,"found":true}],
//    "hits":[{"title":"...","text":[{"t":"a recipe for "},{"t":"apple","hit":true}],
//             "author":"","subject":"","location":"...","rank":"...","date":"...",
//             "object":"..."}],
//    "error":{"code":-536608232,"text":"..."}}
// first, last and total only when the reply has its count line; error only
// when it ends in one. A hit's text comes in pieces, the hit words
// marked where find_hit_words finds them.
nlohmann::json SearchReplyJson(std::string_view reply, const HitWordSpans& find_hit_words);

// A reply of getAgentNames: [{"name":"Documents","id":0}].
nlohmann::json AgentsJson(std::string_view reply);

}  // namespace trevalo

#endif  // TREVALO_TOOLS_TREVALO_WEB_PAGE_JSON_H_
