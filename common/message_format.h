// Messages with numbered inserts, as the string tables write them:
// «Error writting to %1!s!.\n%2!s!.»
#ifndef TREVALO_TRVCMN_MESSAGE_FORMAT_H_
#define TREVALO_TRVCMN_MESSAGE_FORMAT_H_

#include <initializer_list>
#include <string>
#include <string_view>

namespace trvcmn {

// Replaces %1 ... %99 by the inserts (an optional !printf-type! after the
// number is accepted and ignored: every insert is a text). The escapes
// %% %! %. %t %r %n %b give "%", "!", ".", tab, carriage return, line break
// ("\r\n") and space; %0 ends the message. An insert number past the
// inserts given becomes empty text; any other "%x" stays as it stands.
std::string FormatInserts(std::string_view pattern, std::initializer_list<std::string_view> inserts);

}  // namespace trvcmn

#endif  // TREVALO_TRVCMN_MESSAGE_FORMAT_H_
