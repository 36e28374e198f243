// The scripted presenter: what tests install to see and answer everything
// a person would.
#include <algorithm>
#include <string>
#include <utility>

#include "platform/message_box.h"
#include "platform/presenter.h"

namespace platform {

namespace {

// Separators are skipped; the first item follows a space and later ones a bar. Example: Open, a
// separator and Exit with choice 5 give "menu: Open|Exit -> 5".
std::string MenuSummary(const MenuRequest& menu, uint32_t choice) {
  std::string line = "menu:";
  char sep = ' ';
  for (const MenuLine& item : menu.lines) {
    if (item.flags & MF_SEPARATOR) continue;
    line += sep;
    line += item.text;
    sep = '|';
  }
  return line + " -> " + std::to_string(choice);
}

}  // namespace

// Answers are used first in, first out, one per message box.
void ScriptedPresenter::QueueAnswer(int button_id) {
  std::lock_guard lock(mu_);
  answers_.push_back(button_id);
}

std::vector<MessageBoxRequest> ScriptedPresenter::boxes() const {
  std::lock_guard lock(mu_);
  return boxes_;
}

std::vector<WindowEvent> ScriptedPresenter::window_events() const {
  std::lock_guard lock(mu_);
  return events_;
}

int ScriptedPresenter::ShowMessageBox(const MessageBoxRequest& box) {
  std::lock_guard lock(mu_);
  boxes_.push_back(box);
  seen_.push_back("message box: " + box.caption + ": " + box.text);
  // When no answer is queued, the box gets the default button for its flags.
  if (answers_.empty()) return MessageBoxDefault(box.flags);
  int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void ScriptedPresenter::WindowChanged(const WindowEvent& event) {
  std::lock_guard lock(mu_);
  events_.push_back(event);
  seen_.push_back("window: " + event.caption + ": " + event.change);
}

// Scripts are kept in the order given; the first one that matches a shown dialog runs and is
// removed, so each runs at most once.
void ScriptedPresenter::OnDialog(std::string caption, DialogScript script) {
  std::lock_guard lock(mu_);
  scripts_.emplace_back(Wanted{std::move(caption), 0}, std::move(script));
}

void ScriptedPresenter::OnDialog(uint32_t template_id, DialogScript script) {
  std::lock_guard lock(mu_);
  scripts_.emplace_back(Wanted{{}, template_id}, std::move(script));
}

void ScriptedPresenter::CloseUnscripted(bool close) {
  std::lock_guard lock(mu_);
  close_unscripted_ = close;
}

// A shown dialog is handed to a matching script, closed when CloseUnscripted(true) was set, or
// otherwise kept in open_ for WaitForDialog. Every dialog's snapshot is recorded either way.
void ScriptedPresenter::DialogShown(std::shared_ptr<DialogDriver> dialog) {
  DialogSnapshot shot = dialog->Snapshot();
  DialogScript script;
  bool close;
  {
    std::lock_guard lock(mu_);
    seen_.push_back("dialog: " + shot.caption);
    auto it = std::find_if(scripts_.begin(), scripts_.end(),
                           [&](const auto& entry) { return entry.first.Matches(shot); });
    if (it != scripts_.end()) {
      script = std::move(it->second);
      scripts_.erase(it);
    }
    close = !script && close_unscripted_;
    if (!script && !close) open_.push_back(dialog);
    dialogs_.push_back(std::move(shot));
  }
  // Waiters are woken after the lock is released, so they can take it at once.
  shown_cv_.notify_all();
  // Outside the lock: the script's actions reach the dialog's procedure,
  // which may show further dialogs and boxes.
  if (script) {
    script(*dialog);
  } else if (close) {
    dialog->Close();
  }
}

void ScriptedPresenter::DialogChanged(DialogDriver& /*dialog*/, int /*control_id*/) {}

// Removing the dialog from open_ keeps WaitForDialog from returning it again.
void ScriptedPresenter::DialogEnded(HWND dialog, intptr_t result) {
  std::lock_guard lock(mu_);
  ended_.emplace_back(dialog, result);
  std::erase_if(open_, [&](const auto& d) { return d->window() == dialog; });
  seen_.push_back("dialog ended: " + std::to_string(result));
}

std::shared_ptr<DialogDriver> ScriptedPresenter::WaitForDialog(std::string_view caption,
                                                               std::chrono::milliseconds timeout) {
  return WaitFor(Wanted{std::string(caption), 0}, timeout);
}

std::shared_ptr<DialogDriver> ScriptedPresenter::WaitForDialog(uint32_t template_id,
                                                               std::chrono::milliseconds timeout) {
  return WaitFor(Wanted{{}, template_id}, timeout);
}

// Returns null on timeout. Only dialogs kept in open_ that have not ended can be found, so a
// scripted or auto-closed dialog never is. The predicate is checked once before any waiting.
std::shared_ptr<DialogDriver> ScriptedPresenter::WaitFor(const Wanted& wanted, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  std::shared_ptr<DialogDriver> found;
  shown_cv_.wait_for(lock, timeout, [&] {
    for (const auto& d : open_) {
      if (!d->ended() && wanted.Matches(d->Snapshot())) {
        found = d;
        return true;
      }
    }
    return false;
  });
  return found;
}

std::vector<DialogSnapshot> ScriptedPresenter::dialogs() const {
  std::lock_guard lock(mu_);
  return dialogs_;
}

std::vector<std::pair<HWND, intptr_t>> ScriptedPresenter::ended_dialogs() const {
  std::lock_guard lock(mu_);
  return ended_;
}

void ScriptedPresenter::QueueMenuChoice(uint32_t command) {
  std::lock_guard lock(mu_);
  menu_choices_.push_back(command);
}

// With no queued choice the menu answers 0.
uint32_t ScriptedPresenter::TrackMenu(const MenuRequest& menu) {
  std::lock_guard lock(mu_);
  uint32_t choice = 0;
  if (!menu_choices_.empty()) {
    choice = menu_choices_.front();
    menu_choices_.pop_front();
  }
  menus_.push_back(menu);
  seen_.push_back(MenuSummary(menu, choice));
  return choice;
}

std::vector<MenuRequest> ScriptedPresenter::menus() const {
  std::lock_guard lock(mu_);
  return menus_;
}

void ScriptedPresenter::NotifyIconChanged(const NotifyIconEvent& event) {
  // Indexed by the action's integer value: 0, 1 and 2 read as added, modified and deleted.
  static constexpr const char* kWords[] = {"added", "modified", "deleted"};
  std::lock_guard lock(mu_);
  icons_.push_back(event);
  // An event with no icon is logged with id 0.
  seen_.push_back(std::string("icon ") + kWords[static_cast<int>(event.action)] + " " +
                  std::to_string(event.icon ? event.icon->id : 0) + ": " + event.tip);
}

std::vector<NotifyIconEvent> ScriptedPresenter::icon_events() const {
  std::lock_guard lock(mu_);
  return icons_;
}

void ScriptedPresenter::ShowHelp(const HelpPopup& popup) {
  std::lock_guard lock(mu_);
  help_.push_back(popup);
  seen_.push_back("help " + std::to_string(popup.topic) + ": " + popup.text);
}

std::vector<HelpPopup> ScriptedPresenter::help() const {
  std::lock_guard lock(mu_);
  return help_;
}

// One line per presenter event, in the order the events arrived.
std::vector<std::string> ScriptedPresenter::seen() const {
  std::lock_guard lock(mu_);
  return seen_;
}

}  // namespace platform
