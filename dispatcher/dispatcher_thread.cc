// Loading the library starts the dispatcher thread, which reads the
// language, makes the hidden dispatcher window and serves it until the
// process ends.
#include <cstdint>
#include <string>
#include <thread>

#include "dispatcher_resources.h"
#include "dispatcher_state.h"
#include "dispatcher_window.h"
#include "host_process.h"
#include "platform/dialog.h"
#include "platform/error_codes.h"
#include "platform/message_queue.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/system_events.h"
#include "platform/window.h"
#include "platform/window_classes.h"

namespace ptvdll {

platform::ResourceSource& Resources() {
  static auto* resources = new platform::ResourceSource(&BuiltInResources());
  return *resources;
}

std::atomic<platform::HWND>& DispatcherWindowHandle() {
  static std::atomic<platform::HWND> window{nullptr};
  return window;
}

namespace {

constexpr char kConfigKey[] = "SOFTWARE\\Korvane\\Trevalo Search\\Corvisk\\1.0";

bool ReadString(platform::HKEY key, const char* name, std::string* value) {
  char buffer[1024];
  uint32_t size = sizeof buffer - 1;
  if (platform::RegQueryValue(key, name, nullptr, reinterpret_cast<uint8_t*>(buffer), &size) !=
      platform::ERROR_SUCCESS) {
    return false;
  }
  buffer[size] = '\0';
  *value = buffer;  // a stored terminating NUL ends the text
  return true;
}

bool IsEnglish(const std::string& code) {
  return code.size() == 2 && (code[0] == 'E' || code[0] == 'e') && (code[1] == 'N' || code[1] == 'n');
}

// The language library, ptvdll + the code, from the toolkit's directory
// ("AppPath"); without one, found by name beside the program and the
// deliverables. None, or one that does not load: the built-in resources.
void LoadLanguageLibrary() {
  platform::HKEY key = nullptr;
  if (platform::RegCreateKey(HKEY_CURRENT_USER, kConfigKey, platform::KEY_READ | platform::KEY_WRITE, &key,
                             nullptr) != platform::ERROR_SUCCESS) {
    return;
  }
  std::string code, dir;
  if (ReadString(key, "Language", &code) && !IsEnglish(code)) {
    std::string name = "ptvdll" + code;
    if (ReadString(key, "AppPath", &dir) && !dir.empty()) name = dir + "/" + name + ".so";
    // Kept loaded for the life of the process: the resources point into it.
    if (platform::HMODULE library = platform::LoadLibrary(name)) (void)Resources().Use(library);
  }
  platform::RegCloseKey(key);
}

void RunDispatcher() {
  LoadLanguageLibrary();
  // Before the window: once a host has seen OpenConnection return, its
  // system events are heard.
  platform::ListenForSystemEvents();
  platform::ResourceScope scope(Resources());
  auto* window = new DispatcherWindow;  // lives as long as the process
  if (!window->Create()) EndHost();
  platform::HWND handle = window->GetSafeHwnd();
  platform::ShowWindow(handle, platform::SW_HIDE);
  DispatcherWindowHandle().store(handle);
  platform::MSG msg;
  while (platform::GetMessage(&msg, nullptr) > 0) {
    if (!platform::IsDialogMessage(handle, &msg)) platform::DispatchMessage(&msg);
  }
}

// Runs when the host loads the library (or starts, when it links it).
__attribute__((constructor)) void StartDispatcher() { std::thread(RunDispatcher).detach(); }

}  // namespace
}  // namespace ptvdll
