// Text as a person sees and types it: CP1252 to and from UTF-8 for a
// terminal or an SVG file, and the access-key markers of control and menu
// texts.
#ifndef TREVALO_PLATFORM_UI_TEXT_H_
#define TREVALO_PLATFORM_UI_TEXT_H_

#include <string>
#include <string_view>

namespace platform {

// Bytes the code page leaves undefined become U+FFFD.
std::string Utf8FromCp1252(std::string_view text);

// What a person typed (UTF-8) as the dialogs hold it: characters the code
// page lacks become '?'; bytes that are not UTF-8 are kept as they are.
std::string Cp1252FromUtf8(std::string_view text);

// "&File" shows as "File"; "&&" is a literal '&'.
std::string WithoutAccessKeys(std::string_view text);

}  // namespace platform

#endif  // TREVALO_PLATFORM_UI_TEXT_H_
