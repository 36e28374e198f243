// The quarn-props commands: registering the page servers, showing an
// object's property sheet, and setting fields of it as a person would type
// them. Each returns what failed and why.
#ifndef TREVALO_TOOLS_QUARN_PROPS_PROPS_COMMANDS_H_
#define TREVALO_TOOLS_QUARN_PROPS_PROPS_COMMANDS_H_

#include <string>
#include <utility>
#include <vector>

#include "platform/dialog_driver.h"
#include "platform/status.h"

namespace quarnprops {

// The page servers quarn-props registers, by library name.
inline constexpr const char* kPageServers[] = {"quarnadmin", "quarngadmin"};

// Calls each server's DllRegisterServer (DllUnregisterServer).
platform::Status RegisterServers(bool unregister);

// Shows the object's sheet through the process's presenter.
platform::Status ShowObject(const std::string& path);

// One FIELD=VALUE of the command line: the field is named by its label,
// without its colon, blanks and letter case («Uid», «home directory»).
using FieldValue = std::pair<std::string, std::string>;

// Types each value (UTF-8) into its field of the object's sheet and
// presses OK; a name no field has cancels the sheet, so nothing is
// written. Then opens the sheet again and fails when a field does not show
// what was typed (the directory refused the change, or the page reads the
// text otherwise, as « 42abc» for 42). *shown gets every field's text
// after the change («Uid», «1000»).
platform::Status SetFields(const std::string& path, const std::vector<FieldValue>& values,
                           std::vector<FieldValue>* shown);

// The edit fields of a page and the labels beside them: a label on the
// field's line, to its left. Labels without '&', ':' and trailing blanks.
std::vector<std::pair<std::string, int>> LabelledFields(const platform::DialogSnapshot& page);

}  // namespace quarnprops

#endif  // TREVALO_TOOLS_QUARN_PROPS_PROPS_COMMANDS_H_
