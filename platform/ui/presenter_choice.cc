// Which presenter a program gets, and the desktop presenter's library.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/desktop_presenter.h"
#include "platform/module.h"

namespace platform {

namespace {

// The library's entry points (platform/gtk/module.cc).
using CreateFn = bool (*)(std::shared_ptr<Presenter>* out, std::string* error);
using ReadFn = bool (*)(std::string_view title, ShownWindow* out);
using SaveFn = bool (*)(std::string_view title, const std::string& path, std::string* error);

std::mutex module_mu;
// Loaded once and never freed: its GTK thread lives as long as the process.
HMODULE desktop_module = nullptr;

// A failed load is not remembered: desktop_module stays null and the next call tries again. error
// is filled only when a load was tried and failed.
HMODULE DesktopModule(std::string* error) {
  std::lock_guard lock(module_mu);
  if (desktop_module == nullptr) {
    desktop_module = LoadLibrary(kDesktopPresenterLibrary);
    if (desktop_module == nullptr && error) *error = "cannot load " + std::string(kDesktopPresenterLibrary) + ": " +
                                                     ModuleErrorText();
  }
  return desktop_module;
}

// Never loads. The read and save calls below work only after a desktop presenter has been loaded.
HMODULE LoadedDesktopModule() {
  std::lock_guard lock(module_mu);
  return desktop_module;
}

// The first word of the presenter file under the user's configuration directory. It is empty when
// no directory is known, the file is missing, or it holds no word.
std::string Setting() {
  std::string dir;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
    dir = config;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    dir = std::string(home) + "/.config";
  } else {
    return "";
  }
  std::ifstream in(dir + "/trevalo/presenter");
  std::string word;
  in >> word;
  return word;
}

bool NonEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

// Only "terminal", or no session, gives the terminal. Any other wish gives the desktop: empty,
// "desktop" or an unknown word. For example, a variable of "terminal" with a display set gives the
// terminal. An empty variable with the setting "desktop" but no session gives the terminal too.
PresenterChoice ChoosePresenter(std::string_view variable, std::string_view setting, bool desktop_session) {
  std::string_view wish = variable.empty() ? setting : variable;
  if (!desktop_session || wish == "terminal") return PresenterChoice::kTerminal;
  return PresenterChoice::kDesktop;
}

// The library stays loaded even when its entry point is missing or refuses, and the reason goes to
// error.
std::shared_ptr<Presenter> LoadDesktopPresenter(std::string* error) {
  HMODULE module = DesktopModule(error);
  if (module == nullptr) return nullptr;
  auto create = GetProc<CreateFn>(module, "TrevaloCreateDesktopPresenter");
  std::shared_ptr<Presenter> presenter;
  std::string why;
  if (create == nullptr) {
    why = "no entry point in " + std::string(kDesktopPresenterLibrary);
  } else if (create(&presenter, &why)) {
    return presenter;
  }
  if (error) *error = why;
  return nullptr;
}

std::shared_ptr<Presenter> DefaultPresenter() {
  const char* variable = std::getenv(kPresenterVariable);
  // A non-empty variable wins, and the file is then not read.
  std::string setting = variable && *variable ? "" : Setting();
  std::string_view wish = variable && *variable ? std::string_view(variable) : std::string_view(setting);
  // Either display variable counts as a desktop session.
  bool session = NonEmpty("WAYLAND_DISPLAY") || NonEmpty("DISPLAY");
  if (ChoosePresenter(wish, setting, session) == PresenterChoice::kDesktop) {
    std::string error;
    if (std::shared_ptr<Presenter> desktop = LoadDesktopPresenter(&error)) return desktop;
    // Asked for by name: say why the terminal serves instead; on auto the
    // terminal is simply what a session without the library gets.
    if (wish == "desktop") std::fprintf(stderr, "(no desktop windows: %s; using the terminal)\n", error.c_str());
  } else if (wish == "desktop") {
    std::fprintf(stderr, "(no desktop session: using the terminal)\n");
  }
  return std::make_shared<TerminalPresenter>();
}

bool ReadDesktopWindow(std::string_view title, ShownWindow* out) {
  HMODULE module = LoadedDesktopModule();
  auto read = module ? GetProc<ReadFn>(module, "TrevaloReadDesktopWindow") : nullptr;
  // False when the desktop library was never loaded or lacks this entry point.
  return read != nullptr && read(title, out);
}

bool SaveDesktopWindowPng(std::string_view title, const std::string& path, std::string* error) {
  HMODULE module = LoadedDesktopModule();
  auto save = module ? GetProc<SaveFn>(module, "TrevaloSaveDesktopWindowPng") : nullptr;
  // Without a loaded library or this entry point, the call fails with that message instead of
  // loading anything.
  if (save == nullptr) {
    if (error) *error = "the desktop presenter is not loaded";
    return false;
  }
  return save(title, path, error);
}

}  // namespace platform
