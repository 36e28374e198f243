// Run from an installed tree's bin/: prints the help file path, the file each
// library named on the command line was loaded from (by bare name, as the
// configuration names agents and language libraries), and every object in
// the process, for scripts/check-install.sh to hold against the prefix.
#include <link.h>

#include <cstdio>

#include "platform/module.h"
#include "trvcmn/config.h"

int main(int argc, char** argv) {
  std::printf("help %s\n", GetHelpFilePath());
  for (int i = 1; i < argc; ++i) {
    platform::HMODULE module = platform::LoadLibrary(argv[i]);
    if (module == nullptr) {
      std::fprintf(stderr, "install_probe: %s: %s\n", argv[i], platform::ModuleErrorText().c_str());
      return 1;
    }
    std::printf("library %s\n", platform::GetModuleFileName(module).c_str());
  }
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name != nullptr && *info->dlpi_name != '\0') std::printf("loaded %s\n", info->dlpi_name);
        return 0;
      },
      nullptr);
  return 0;
}
