// Text as a person sees it: CP1252 turned into UTF-8 for a terminal or an
// SVG file, and the access-key markers of control and menu texts.
#ifndef TREVALO_PLATFORM_UI_TEXT_H_
#define TREVALO_PLATFORM_UI_TEXT_H_

#include <string>
#include <string_view>

namespace platform {

// Bytes the code page leaves undefined become U+FFFD.
std::string Utf8FromCp1252(std::string_view text);

// "&File" shows as "File"; "&&" is a literal '&'.
std::string WithoutAccessKeys(std::string_view text);

}  // namespace platform

#endif  // TREVALO_PLATFORM_UI_TEXT_H_
