// The trvreg commands, each a function over the configuration store that
// returns what failed and why. machine names another machine's store; empty
// is the local store.
#ifndef TREVALO_TOOLS_TRVREG_COMMANDS_H_
#define TREVALO_TOOLS_TRVREG_COMMANDS_H_

#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/status.h"
#include "reg_text.h"

namespace trvreg {

// Prints the key's values (name, type, data) in creation order and its
// subkeys in name order.
platform::Status Query(const std::string& machine, std::string_view key, std::ostream& out);

// Sets one value, creating the key and its parents when absent; either all
// of it is done or nothing.
platform::Status SetValue(const std::string& machine, std::string_view key,
                          const std::string& name, uint32_t type, const Bytes& data);

// Deletes the value name of key, or without a name the key with everything
// below it. A whole hive is not deleted.
platform::Status Delete(const std::string& machine, std::string_view key,
                        const std::optional<std::string>& name);

// Writes key and everything below it in the export format, as one consistent
// snapshot. Nothing is written when reading fails.
platform::Status Export(const std::string& machine, std::string_view key, std::ostream& out);
// The same into a file, which is replaced only when the export is complete
// and on the disk (see ReplaceFile).
platform::Status ExportToFile(const std::string& machine, std::string_view key,
                              const std::string& path);

// Reads a whole export-format text and writes it in one transaction: a fault
// anywhere in the text, or a write that fails, leaves the store unchanged.
platform::Status Import(const std::string& machine, std::istream& in);

}  // namespace trvreg

#endif  // TREVALO_TOOLS_TRVREG_COMMANDS_H_
