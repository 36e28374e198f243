// dialogshot: a dialog or property page of a deliverable as a PNG, drawn
// by the desktop presenter on an X server of its own (Xvfb).
//
//   dialogshot [--german] [--page] [-o FILE.png] DELIVERABLE DIALOG
//
// DELIVERABLE is one of the deliverables below (their built-in English
// resources, and with --german their German resource library first), or
// any library that exports its resources (TrevaloResources). DIALOG is
// the template's number or name. --page shows it as the only page of a
// property sheet. Exit status: 0 written (its path printed), 1 failed (the
// reason on standard error), 64 bad arguments.
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "client_strings.h"
#include "dispatcher_resources.h"
#include "platform/codepage.h"
#include "platform/desktop_presenter.h"
#include "platform/dialog.h"
#include "platform/window.h"
#include "platform/message_queue.h"
#include "platform/module.h"
#include "platform/property_sheet.h"
#include "platform/resources.h"

namespace {

using namespace platform;

struct Deliverable {
  const char* name;
  const TrevaloResourceTable& (*built_in)();
  const char* german;  // its resource library
};
constexpr Deliverable kDeliverables[] = {
    {"trvjclient", jclient::BuiltInStrings, "trvjclientDE"},
    {"ptvdll", ptvdll::BuiltInResources, "ptvdllDE"},
};

int Usage() {
  std::fprintf(stderr, "usage: dialogshot [--german] [--page] [-o FILE.png] DELIVERABLE DIALOG\n"
                       "  DELIVERABLE: trvjclient, ptvdll, or a library that exports TrevaloResources\n");
  return 64;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "dialogshot: %s\n", why.c_str());
  return 1;
}

// Starts Xvfb on a free display and points DISPLAY at it; it ends with
// this program.
bool StartXvfb(std::string* error) {
  int fds[2];
  if (pipe(fds) != 0) {
    *error = "no pipe";
    return false;
  }
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    close(fds[0]);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  close(fds[1]);
  std::string display;
  char ch;
  while (read(fds[0], &ch, 1) == 1 && ch != '\n') display += ch;
  close(fds[0]);
  if (pid < 0 || display.empty()) {
    *error = "cannot start Xvfb (Debian package xvfb)";
    return false;
  }
  setenv("DISPLAY", (":" + display).c_str(), 1);
  return true;
}

intptr_t ShowsAsItIs(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  bool page = false, german = false;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--page") {
      page = true;
    } else if (a == "--german") {
      german = true;
    } else if (a == "-o" && i + 1 < argc) {
      out = argv[++i];
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      args.push_back(a);
    }
  }
  if (args.size() != 2) return Usage();
  const std::string& library = args[0];
  const std::string& dialog_name = args[1];
  char* end = nullptr;
  unsigned long number = std::strtoul(dialog_name.c_str(), &end, 10);
  bool by_number = end != dialog_name.c_str() && *end == '\0';
  ResourceRef ref = by_number ? ResourceRef(uint32_t(number)) : ResourceRef(dialog_name.c_str());
  if (out.empty()) out = dialog_name + ".png";

  // The deliverable's own resources, or the library's; German first when asked.
  const TrevaloResourceTable* built_in = nullptr;
  std::string german_library = library + "DE";
  for (const Deliverable& d : kDeliverables) {
    if (library == d.name) {
      built_in = &d.built_in();
      german_library = d.german;
    }
  }
  HMODULE module = nullptr;
  if (built_in == nullptr) {
    module = LoadLibrary(library);
    if (module == nullptr) return Fail("cannot load " + library + ": " + ModuleErrorText());
    built_in = ModuleResources(module);
    if (built_in == nullptr) return Fail(library + " has no resources (it exports no " + kResourceEntryPoint + ")");
  }
  ResourceSource resources(built_in);
  if (german) {
    HMODULE de = LoadLibrary(german_library);
    if (de == nullptr || !resources.Use(de)) return Fail("no German resources: " + german_library);
  }
  const DialogTemplate* dialog = resources.FindDialog(ref);
  if (dialog == nullptr) return Fail("no dialog " + dialog_name + " in " + library);

  std::string error;
  if (!StartXvfb(&error)) return Fail(error);
  // Software drawing, no accessibility bus: the same picture everywhere.
  setenv("GSK_RENDERER", "cairo", 1);
  setenv("GDK_BACKEND", "x11", 1);
  setenv("GTK_A11Y", "none", 1);
  std::shared_ptr<Presenter> desktop = LoadDesktopPresenter(&error);
  if (!desktop) return Fail(error);
  SetPresenter(desktop);

  HWND window;
  std::string caption;
  if (page) {
    PROPSHEETPAGE record;
    record.dwFlags = PSP_DLGINDIRECT;
    record.pszTemplate = reinterpret_cast<const char*>(dialog);
    record.pfnDlgProc = ShowsAsItIs;
    HPROPSHEETPAGE handle = CreatePropertySheetPage(&record);
    PROPSHEETHEADER header;
    header.dwFlags = PSH_MODELESS;
    caption = "Properties";
    header.pszCaption = caption.c_str();
    header.nPages = 1;
    header.phpage = &handle;
    window = reinterpret_cast<HWND>(PropertySheet(&header));
  } else {
    window = CreateDialogIndirectParam(*dialog, nullptr, ShowsAsItIs, 0);
    caption = dialog->caption ? dialog->caption : "";
    ShowWindow(window, SW_SHOW);
  }
  if (window == nullptr || window == reinterpret_cast<HWND>(-1)) return Fail("the dialog cannot be made");

  // The window is drawn on the presenter's own thread: serve this one's
  // messages meanwhile and take the picture once it shows.
  ShownWindow shown;
  std::string title = Cp1252ToUtf8(caption);
  for (int i = 0; i < 500 && !ReadDesktopWindow(title, &shown); ++i) {
    MSG msg;
    while (PeekMessage(&msg, nullptr, PM_REMOVE)) DispatchMessage(&msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!SaveDesktopWindowPng(title, out, &error)) return Fail(error);
  std::printf("%s\n", out.c_str());
  std::fflush(stdout);
  // GTK ends the process when its display goes: leave before that.
  std::_Exit(0);
}
