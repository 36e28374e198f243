// Registration of the user and group attribute pages in the directory's
// display specifiers, so that the administration tool shows them.
#ifndef TREVALO_DISPSPEC_DISPLAY_SPECIFIERS_H_
#define TREVALO_DISPSPEC_DISPLAY_SPECIFIERS_H_

#include <array>
#include <string_view>

#include "platform/hresult.h"

namespace dispspec {

using platform::HRESULT;

// One registration: the display specifier, how the presence check finds it,
// the page entry appended to its adminPropertyPages, and the message shown
// when binding it or appending fails.
struct PageRegistration {
  std::u16string_view specifier_rdn;  // before ",CN=<language>,CN=DisplaySpecifiers,"
  std::u16string_view search_filter;
  std::u16string_view value;
  std::string_view bind_failure;
  std::string_view append_failure;
};

// User first, then group. The values are compared exactly, letter case
// included, so they are written exactly so (lower-case "d3").
inline constexpr std::array<PageRegistration, 2> kRegistrations = {{
    {u"CN=user-Display", u"cn=user-display", u"8,{83D96840-0494-11d3-B5A9-0000F8710084}",
     "Couldn't get user display specifier", "Couldn't add user display specifier"},
    {u"CN=group-Display", u"cn=group-display", u"5,{CC901391-54CC-11d3-B5B7-0000F8710084}",
     "Couldn't get group display specifier", "Couldn't add group display specifier"},
}};

inline constexpr char kSetupCaption[] = "Active Directory Setup";

// The whole run: appends each value its display specifier lacks, in the
// container of the user's language. The first failure shows one message
// box and ends the run; its code is returned (S_OK when all went well).
HRESULT RegisterDisplaySpecifiers();

// Whether the display specifier that filter finds below the language
// container of configuration_nc holds value exactly. Also true when the
// check cannot be made (no connection, bind or search failing), so that
// nothing is appended on a guess.
bool IsPagesValuePresent(std::u16string_view configuration_nc, std::u16string_view filter,
                         std::u16string_view value);

// The failure box: the message with the system's text for code, or with the
// code in hexadecimal when the system has none; at most 511 characters.
void ShowSetupError(std::string_view message, HRESULT code);

}  // namespace dispspec

#endif  // TREVALO_DISPSPEC_DISPLAY_SPECIFIERS_H_
