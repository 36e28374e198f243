// Text between the terminal and the toolkit: what the user types, in the
// locale's encoding, becomes the toolkit's CP1252; what reaches the terminal
// carries no control character of a document's making.
#ifndef TREVALO_TOOLS_TREVALO_TERMINAL_TEXT_H_
#define TREVALO_TOOLS_TREVALO_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

namespace trevalo {

// The encoding of the arguments: the locale's character set (setlocale must
// have run), e.g. "UTF-8", or "ANSI_X3.4-1968" in the C locale.
std::string ArgumentCodeset();

// text, in codeset, as CP1252. ASCII (the C locale) passes as it is, so
// that bytes typed in CP1252 stay searchable. False with *error when a
// character has no CP1252 form ("the character 'ж' (U+0436) cannot be
// searched") or text is not valid in codeset.
bool ToToolkitText(std::string_view text, const std::string& codeset, std::string* out,
                   std::string* error);

// UTF-8 text for a person: every control character (C0, DEL, C1) a space.
std::string Printable(std::string_view utf8);

// A reply's bytes as they are, except the control bytes other than the line
// feed and the bytes 0x80 to 0x9F (controls to an 8-bit terminal), which
// become visible escapes "\xNN".
std::string EscapeControls(std::string_view raw);

}  // namespace trevalo

#endif  // TREVALO_TOOLS_TREVALO_TERMINAL_TEXT_H_
