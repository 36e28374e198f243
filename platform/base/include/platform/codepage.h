// Text conversion at the edges: CP1252 (the search toolkit's bytes),
// UTF-8 (files, terminals, LDAP) and UTF-16 (BSTRs of the directory tools).
#ifndef TREVALO_PLATFORM_CODEPAGE_H_
#define TREVALO_PLATFORM_CODEPAGE_H_

#include <string>
#include <string_view>

namespace platform {

std::string Cp1252ToUtf8(std::string_view text);

// Characters CP1252 lacks become '?'. A byte that does not start a valid
// UTF-8 sequence is taken as a CP1252 byte already, so text in a legacy
// 8-bit encoding passes through instead of turning into question marks.
std::string Utf8ToCp1252(std::string_view text);

// Invalid UTF-8 becomes U+FFFD; unpaired surrogates become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// True when every byte sequence of text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace platform

#endif  // TREVALO_PLATFORM_CODEPAGE_H_
