// A host for the dispatcher tests that need a process of their own: loads
// ptvdll as a search service would, runs the commands of its command line
// in order, then prints "ready <pid>" and stays until it is ended.
//
//   open, close      OpenConnection, CloseConnection
//   exit-yes         Exit from the icon's menu, confirmed; then waits for
//                    the end without reading further commands
//   remove-icon      message 1125 to the dispatcher window
//   exit-busy        keeps the dispatcher thread opening and closing the
//                    exit confirmation (answered No), and ends the process
//                    with exit(0) while it does
//
// "ready" means that the dispatcher window exists (found by its English
// caption unless a connection was counted).
//
// Standard output gets one line per icon change ("icon added 104: <tip>",
// "icon modified 118: ...", "icon deleted 104: ...") and per dialog shown
// ("dialog 103"), flushed at once.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dialog.h"
#include "platform/message_queue.h"
#include "platform/module.h"
#include "platform/notify_icon.h"
#include "platform/presenter.h"
#include "platform/window.h"

namespace {

constexpr char kCaption[] = "Trevalo Search CD-ROM Toolkit Query Dispatcher";

// Set by exit-busy: the exit confirmation is refused, and counted.
std::atomic<bool> refuse_exit{false};
std::atomic<int> confirmations{0};

class PrintingPresenter final : public platform::Presenter {
 public:
  int ShowMessageBox(const platform::MessageBoxRequest&) override { return 1; }
  void WindowChanged(const platform::WindowEvent&) override {}
  void DialogShown(std::shared_ptr<platform::DialogDriver> dialog) override {
    uint32_t id = dialog->Snapshot().template_id;
    Print("dialog " + std::to_string(id));
    if (id == 103) ++confirmations;
    dialog->Press(id == 103 && !refuse_exit ? 1 : 2);  // Yes to the exit confirmation; anything else closes
  }
  uint32_t TrackMenu(const platform::MenuRequest&) override { return 1011; }  // Exit
  void NotifyIconChanged(const platform::NotifyIconEvent& e) override {
    static constexpr const char* kActions[] = {"added", "modified", "deleted"};
    Print(std::string("icon ") + kActions[static_cast<int>(e.action)] + " " +
          std::to_string(e.icon ? e.icon->id : 0) + ": " + e.tip);
  }

 private:
  void Print(const std::string& line) {
    std::lock_guard lock(mu_);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
  std::mutex mu_;
};

template <typename Fn>
Fn Export(platform::HMODULE library, const char* name) {
  Fn fn = platform::GetProc<Fn>(library, name);
  if (fn == nullptr) {
    std::fprintf(stderr, "test_host: ptvdll has no %s\n", name);
    std::exit(2);
  }
  return fn;
}

// The dispatcher window, once its thread has made it.
platform::HWND Dispatcher() {
  platform::HWND window;
  while ((window = platform::FindWindow(kCaption)) == nullptr) usleep(10000);
  return window;
}

// A right click on the dispatcher's icon. The window is found before it
// has added its icon, and a click on no icon is lost: waits for the icon.
void RightClickIcon(platform::HWND window) {
  while (!platform::ClickNotifyIcon(window, 104, platform::IconClick::kRight)) usleep(10000);
}

}  // namespace

int main(int argc, char** argv) {
  platform::SetPresenter(std::make_shared<PrintingPresenter>());
  const char* bin = std::getenv("TREVALO_TEST_BIN");
  platform::HMODULE library = platform::LoadLibrary(std::string(bin ? bin : ".") + "/ptvdll.so");
  if (library == nullptr) {
    std::fprintf(stderr, "test_host: %s\n", platform::ModuleErrorText().c_str());
    return 2;
  }
  auto open = Export<intptr_t (*)()>(library, "OpenConnection");
  auto close = Export<intptr_t (*)()>(library, "CloseConnection");
  Export<void (*)()>(library, "PutUp")();
  bool up = false;  // the window exists (OpenConnection waits for it)
  for (int i = 1; i < argc; ++i) {
    const std::string command = argv[i];
    if (command == "open") {
      open();
      up = true;
    } else if (command == "close") {
      close();
      up = true;
    } else if (command == "exit-yes") {
      RightClickIcon(Dispatcher());
      for (;;) pause();
    } else if (command == "exit-busy") {
      refuse_exit = true;
      platform::HWND window = Dispatcher();
      for (int click = 0; click < 100; ++click) RightClickIcon(window);
      while (confirmations < 5) usleep(1000);
      std::exit(0);
    } else if (command == "remove-icon") {
      platform::SendMessage(Dispatcher(), 1125, 0, 0);
    } else {
      std::fprintf(stderr, "test_host: unknown command %s\n", argv[i]);
      return 2;
    }
  }
  if (!up) Dispatcher();
  std::printf("ready %d\n", static_cast<int>(getpid()));
  std::fflush(stdout);
  for (;;) pause();
}
