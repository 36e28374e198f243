// schemaext: extends a directory's schema for UNIX account data.
#include <cstdio>
#include <cstring>

#include "schema_run.h"
#include "trevalo/version.h"

namespace {

void Usage(std::FILE* out) {
  std::fputs(
      "usage: schemaext [--help | --version]\n"
      "Adds the UNIX account attributes and the posixAccount and posixGroup classes to the\n"
      "schema of the directory that LDAPURI (or ldap.conf) names, then attaches the classes\n"
      "to user and group. Run it once, as a schema administrator.\n"
      "Without a terminal to ask on, it leaves the schema master not writeable unless\n"
      "TREVALO_ASSUME_YES=1 is set.\n"
      "Exit status: 0 everything done; 1 done, but something failed (see the output);\n"
      "2 ended early (schema master, rights, registry, conflict check or root DSE);\n"
      "64 called with arguments.\n",
      out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    Usage(stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    PrintVersion("schemaext");
    return 0;
  }
  if (argc > 1) {
    Usage(stderr);
    return schemaext::kExitUsage;
  }
  return schemaext::RunSchemaExtension({});
}
