// The help engine: topics from help files shown through the presenter.
#include "platform/help.h"

#include <string>

#include "help_file.h"
#include "platform/dialog.h"
#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/presenter.h"

namespace platform {
namespace {

using ui_internal::HelpFile;

// This menu word is used when the help file gives none or cannot be read.
constexpr char kDefaultWhatsThis[] = "&What's This?";
// The command must be nonzero, because TrackPopupMenu with TPM_RETURNCMD returns 0 when nothing is
// chosen.
constexpr UINT kWhatsThisCommand = 1;

// The topic of the control, or nothing: the map's pairs end at a zero id.
bool TopicOfControl(HWND control, uintptr_t map, uint32_t* topic) {
  // Control id 0 can never match, because the scan stops at the pair whose id is 0.
  int id = GetDlgCtrlID(control);
  for (auto* pair = reinterpret_cast<const uint32_t*>(map); pair[0] != 0; pair += 2) {
    if (pair[0] == static_cast<uint32_t>(id)) {
      *topic = pair[1];
      return true;
    }
  }
  return false;
}

void Report(HWND window, const std::string& text) { MessageBox(window, text, "Help", MB_OK | MB_ICONERROR); }

void ShowTopic(HWND window, const std::string& path, const Result<HelpFile>& file, uint32_t topic) {
  // The read status's message already names the path.
  if (!file.ok()) return Report(window, "Cannot read the help file " + file.status().message() + ".");
  auto found = file->topics.find(topic);
  if (found == file->topics.end()) {
    return Report(window, "The help file " + path + " has no topic " + std::to_string(topic) + ".");
  }
  GetPresenter()->ShowHelp(HelpPopup{window, path, topic, found->second});
}

// The engine's one-item menu at the cursor; true when its item was chosen.
bool WhatsThisChosen(HWND control, const Result<HelpFile>& file) {
  // This is the one place the file's whats_this word is used.
  std::string word = file.ok() && !file->whats_this.empty() ? file->whats_this : kDefaultWhatsThis;
  HMENU menu = CreatePopupMenu();
  AppendMenu(menu, MF_STRING, kWhatsThisCommand, word.c_str());
  POINT cursor;
  GetCursorPos(&cursor);
  intptr_t chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, cursor.x, cursor.y, control);
  // The menu is destroyed whether or not its item was chosen.
  DestroyMenu(menu);
  return chosen == kWhatsThisCommand;
}

bool BadCall() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

}  // namespace

// A null file name fails with ERROR_INVALID_PARAMETER. Every other command re-reads the file on
// each call. Problems with the file are shown in a message box, and the call still returns true.
bool WinHelp(HWND window, const char* help_file, UINT command, uintptr_t data) {
  if (help_file == nullptr) return BadCall();
  const std::string path(help_file);
  uint32_t topic = 0;
  switch (command) {
    case HELP_QUIT:
      return true;
    case HELP_CONTEXT:
    case HELP_CONTEXTPOPUP:
      ShowTopic(window, path, ui_internal::ReadHelpFile(path), static_cast<uint32_t>(data));
      return true;
    case HELP_CONTENTS: {
      Result<HelpFile> file = ui_internal::ReadHelpFile(path);
      if (file.ok() && file->topics.empty()) {
        Report(window, "The help file " + path + " has no topics.");
      } else {
        // For an unreadable file, the topic number here is never looked up, because ShowTopic
        // reports the read error first.
        ShowTopic(window, path, file, file.ok() ? file->first_topic : 0);
      }
      return true;
    }
    case HELP_WM_HELP:
      if (data == 0) return BadCall();
      // For HELP_WM_HELP, window is the control itself. A control not in the map shows nothing and
      // still counts as success.
      if (TopicOfControl(window, data, &topic)) ShowTopic(window, path, ui_internal::ReadHelpFile(path), topic);
      return true;
    case HELP_CONTEXTMENU: {
      if (data == 0) return BadCall();
      if (!TopicOfControl(window, data, &topic)) return true;
      Result<HelpFile> file = ui_internal::ReadHelpFile(path);
      // The file is read before the menu is shown, so the menu can carry the file's own word, and
      // the same read is reused for the topic.
      if (WhatsThisChosen(window, file)) ShowTopic(window, path, file, topic);
      return true;
    }
    default:
      return BadCall();
  }
}

}  // namespace platform
