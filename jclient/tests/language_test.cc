// jclientInit's language resource library, in a fresh process per case:
// trvcmn reads the language code when it is loaded, so each case writes the
// code first and only then loads trvjclient (and with it trvcmn).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/presenter.h"
#include "platform/registry.h"

namespace {

constexpr char kConfigRoot[] = "SOFTWARE\\Korvane\\Trevalo Search\\Corvisk\\1.0";

std::string Bin() { return std::getenv("TREVALO_TEST_BIN"); }

[[noreturn]] void Finish(bool ok, const std::string& why) {
  if (!ok) std::fprintf(stderr, "%s\n", why.c_str());
  std::_Exit(ok ? 0 : 1);
}

std::string LogText() {
  std::ifstream log(std::string(std::getenv("TREVALO_RUNTIME_DIR")) + "/JCLIENT_LANGUAGE_TEST.LOG");
  std::stringstream text;
  text << log.rdbuf();
  return text.str();
}

bool Loaded(const std::string& library) {
  void* handle = dlopen((Bin() + "/" + library).c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

// Sets the language code and loads the client (and with it trvcmn).
void* LoadClientWithLanguage(const std::string& code) {
  platform::HKEY key = nullptr;
  if (platform::RegCreateKey(HKEY_CURRENT_USER, kConfigRoot, platform::KEY_ALL_ACCESS, &key,
                             nullptr) != 0 ||
      platform::RegSetValue(key, "Language", platform::REG_SZ,
                            reinterpret_cast<const uint8_t*>(code.c_str()),
                            static_cast<uint32_t>(code.size() + 1)) != 0) {
    Finish(false, "cannot write the language code");
  }
  platform::RegCloseKey(key);
  void* client = dlopen((Bin() + "/trvjclient.so").c_str(), RTLD_NOW);
  if (client == nullptr) Finish(false, dlerror());
  return client;
}

// Runs in the forked child: sets the code, loads the client, initialises
// it, and checks which resource library it loaded and what it logged.
void InitWithLanguage(const std::string& code, const char* resource_library,
                      const std::string& logged) {
  void* client = LoadClientWithLanguage(code);
  auto init = reinterpret_cast<void (*)()>(dlsym(client, "jclientInit"));
  auto deinit = reinterpret_cast<void (*)()>(dlsym(client, "jclientDeInit"));
  init();
  if (resource_library != nullptr && !Loaded(resource_library))
    Finish(false, std::string(resource_library) + " is not loaded");
  deinit();
  if (resource_library != nullptr && std::string(resource_library) != "trvjclient.so" &&
      Loaded(resource_library)) {
    Finish(false, std::string(resource_library) + " was not freed");
  }
  std::string log = LogText();
  bool found = log.find("jclientInit(): error - LoadLibrary(") != std::string::npos;
  if (logged.empty() && found) Finish(false, "unexpected log line:\n" + log);
  if (!logged.empty() && log.find(logged) == std::string::npos)
    Finish(false, "missing log line " + logged + " in:\n" + log);
  Finish(true, "");
}

TEST(Language, GermanLibraryIsLoadedAndFreed) {
  EXPECT_EXIT(InitWithLanguage("DE", "trvjclientDE.so", ""), testing::ExitedWithCode(0), "");
}

// The debug-logging dialog in German, and its help from the German help
// file beside the host program.
void GermanDialogAndHelp() {
  void* client = LoadClientWithLanguage("DE");
  auto presenter = std::make_shared<platform::ScriptedPresenter>();
  platform::SetPresenter(presenter);
  std::string caption, select_all;
  presenter->OnDialog(142, [&](platform::DialogDriver& d) {
    platform::DialogSnapshot shot = d.Snapshot();
    caption = shot.caption;
    for (const platform::ControlState& c : shot.controls)
      if (c.id == 3) select_all = c.text;
    d.AskHelp(1083);
    d.Press(2);
  });
  reinterpret_cast<void (*)()>(dlsym(client, "jclientInit"))();
  reinterpret_cast<void (*)()>(dlsym(client, "jclientDebugLogDlg"))();
  reinterpret_cast<void (*)()>(dlsym(client, "jclientDeInit"))();
  if (caption != "Debug-Protokollierung" || select_all != "Alle ausw\xE4hlen")
    Finish(false, "not the German dialog: " + caption + " / " + select_all);
  std::vector<platform::HelpPopup> help = presenter->help();
  const std::string file = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() +
                           "/zeruzovoruDE.hlp";
  if (help.size() != 1 || help[0].file != file || help[0].topic != 14201 ||
      !help[0].text.starts_with("jclient\n\nSolange das K\xE4stchen angekreuzt ist")) {
    Finish(false, help.empty() ? "no help shown" : "help: " + help[0].file + ": " + help[0].text);
  }
  Finish(true, "");
}

TEST(Language, GermanDialogWithGermanHelp) {
  EXPECT_EXIT(GermanDialogAndHelp(), testing::ExitedWithCode(0), "");
}

TEST(Language, EnglishLoadsNothing) {
  EXPECT_EXIT(InitWithLanguage("EN", nullptr, ""), testing::ExitedWithCode(0), "");
}

TEST(Language, MissingLibraryIsLoggedAndEnglishStays) {
  EXPECT_EXIT(InitWithLanguage("XX", nullptr,
                               "jclient, line 101,\tjclientInit(): error - LoadLibrary(trvjclientXX)\n"),
              testing::ExitedWithCode(0), "");
  // Only "EN" exactly means English.
  EXPECT_EXIT(InitWithLanguage("en", nullptr, "LoadLibrary(trvjclienten)\n"),
              testing::ExitedWithCode(0), "");
}

// A language library that hands over no character vectors: the client
// ends the process at once, and no other library's exit code runs.
TEST(Language, MissingVectorsEndTheProcessAtOnce) {
  auto init_without_vectors = [] {
    // Would change the exit status if exit handlers ran.
    std::atexit([] { std::_Exit(7); });
    platform::HKEY key = nullptr;
    const std::string code = "XE";
    if (platform::RegCreateKey(HKEY_CURRENT_USER, kConfigRoot, platform::KEY_ALL_ACCESS, &key,
                               nullptr) != 0 ||
        platform::RegSetValue(key, "Language", platform::REG_SZ,
                              reinterpret_cast<const uint8_t*>(code.c_str()), 3) != 0) {
      Finish(false, "cannot write the language code");
    }
    platform::RegCloseKey(key);
    void* client = dlopen((Bin() + "/trvjclient.so").c_str(), RTLD_NOW);
    if (client == nullptr) Finish(false, dlerror());
    reinterpret_cast<void (*)()>(dlsym(client, "jclientInit"))();
    Finish(false, "jclientInit came back");
  };
  EXPECT_EXIT(init_without_vectors(), testing::ExitedWithCode(3), "");
}

TEST(Language, EmptyCodeNamesThisLibrary) {
  // "trvjclient" alone is this library, loaded already: nothing is logged
  // and releasing it at deinit leaves it loaded.
  EXPECT_EXIT(InitWithLanguage("", "trvjclient.so", ""), testing::ExitedWithCode(0), "");
}

}  // namespace
