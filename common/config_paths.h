// The start-up values of the configuration: language code and help file.
#ifndef TREVALO_TRVCMN_CONFIG_PATHS_H_
#define TREVALO_TRVCMN_CONFIG_PATHS_H_

#include <string>

namespace trvcmn {

// "Language" of the configuration root; "" when it cannot be read.
std::string ReadLanguageCode();

// GetAppPath's text (whatever it left), "/zeruzovoru", the language code
// unless it is exactly "EN", ".hlp".
std::string BuildHelpFilePath(const std::string& language);

}  // namespace trvcmn

#endif  // TREVALO_TRVCMN_CONFIG_PATHS_H_
