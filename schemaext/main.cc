// schemaext: extends a directory's schema for UNIX account data.
#include <optional>

#include "schema_run.h"
#include "trevalo/command_line.h"

namespace {

// The exit statuses listed here are the values RunSchemaExtension and CheckCommandLine return.
const char kUsage[] =
    "usage: schemaext [--help | --version]\n"
    "Adds the UNIX account attributes and the posixAccount and posixGroup classes to the\n"
    "schema of the directory that LDAPURI (or ldap.conf) names, then attaches the classes\n"
    "to user and group. Run it once, as a schema administrator.\n"
    "Without a terminal to ask on, it leaves the schema master not writeable unless\n"
    "TREVALO_ASSUME_YES=1 is set.\n"
    "Exit status: 0 everything done; 1 done, but something failed (see the output);\n"
    "2 ended early (schema master, rights, registry, conflict check or root DSE);\n"
    "64 called with arguments.\n";

}  // namespace

// When CheckCommandLine yields a status, main exits with it before any directory work. Otherwise
// the run uses default RunOptions, so the key prompt reads from whatever key_fd defaults to.
int main(int argc, char** argv) {
  if (std::optional<int> done = CheckCommandLine(argc, argv, "schemaext", kUsage, 0, schemaext::kExitUsage))
    return *done;
  return schemaext::RunSchemaExtension({});
}
