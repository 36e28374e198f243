// The presenter: where everything that would be shown to a person goes.
//
// Programs use the TerminalPresenter, or on a desktop the desktop presenter
// (desktop_presenter.h); tests install a ScriptedPresenter that records
// what was shown and answers as scripted.
// Message boxes, dialogs and property sheets, pop-up menus, notification-
// area icons and help topics all come here; nothing in this interface
// assumes a terminal.
#ifndef TREVALO_PLATFORM_PRESENTER_H_
#define TREVALO_PLATFORM_PRESENTER_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog_driver.h"
#include "platform/resource_templates.h"
#include "platform/ui_types.h"

namespace platform {

// One message box as its caller asked for it.
struct MessageBoxRequest {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  uint32_t flags = 0;
};

// Something that happened to one of this process's windows that a person
// would see: restored, minimised, hidden, brought to the front.
struct WindowEvent {
  HWND window = nullptr;
  std::string caption;
  std::string change;  // "restored", "minimized", "shown", "hidden", "brought to front"
};

// One item of a pop-up menu as shown (pop-ups flattened: depth 0 is the
// pop-up being tracked).
struct MenuLine {
  int depth = 0;
  std::string text;     // CP1252, '&' kept
  uint32_t command = 0;
  uint32_t flags = 0;   // MF_* (MF_SEPARATOR, MF_CHECKED, MF_GRAYED, MF_POPUP, MFS_DEFAULT)
};

struct MenuRequest {
  HWND owner = nullptr;
  int x = 0, y = 0;     // where it was asked to show
  std::vector<MenuLine> lines;
};

// A notification-area icon added, modified or deleted.
struct NotifyIconEvent {
  enum class Action { kAdded, kModified, kDeleted } action = Action::kAdded;
  HWND owner = nullptr;
  uint32_t id = 0;
  std::string tip;                     // CP1252
  const IconResource* icon = nullptr;  // null: none
};

// A help topic shown as a pop-up next to window.
struct HelpPopup {
  HWND window = nullptr;
  std::string file;
  uint32_t topic = 0;
  std::string text;  // CP1252
};

// Implementations must be thread-safe: any thread may show a box or a
// dialog. A dialog's calls come on the dialog's own thread.
class Presenter {
 public:
  virtual ~Presenter() = default;
  // Returns the id of the button pressed: one of the box's buttons.
  virtual int ShowMessageBox(const MessageBoxRequest& box) = 0;
  virtual void WindowChanged(const WindowEvent& event) = 0;

  // A dialog or property sheet became visible. The presenter may act on it
  // through the driver before returning (a person at a terminal, a test's
  // script) or later from any thread (a desktop's own loop); a modal
  // dialog's loop runs until it ends. The default is the answer nobody
  // is there to give: Escape, which changes nothing.
  virtual void DialogShown(std::shared_ptr<DialogDriver> dialog) { dialog->Close(); }
  // The program changed what a shown dialog displays (control id, or -1
  // for the dialog itself: caption, page, Apply).
  virtual void DialogChanged(DialogDriver& /*dialog*/, int /*control_id*/) {}
  virtual void DialogEnded(HWND /*dialog*/, intptr_t /*result*/) {}
  // Returns the chosen command, 0 for none (the default: dismissed).
  virtual uint32_t TrackMenu(const MenuRequest& /*menu*/) { return 0; }
  virtual void NotifyIconChanged(const NotifyIconEvent& /*event*/) {}
  virtual void ShowHelp(const HelpPopup& /*popup*/) {}
};

// Records every box and window event; answers each box with the next queued
// button id, or with the box's default button when none is queued.
//
// Dialogs: a script given for a caption (or a template number) runs
// (once) on the dialog's thread when the next dialog with that caption (or
// made from that template) is shown; a dialog without a script stays open
// for the test to drive from its own thread (WaitForDialog) unless
// CloseUnscripted(true), which presses Escape.
// Menus take the next queued choice (none: dismissed). Everything a person
// would have seen is kept in order in seen(), one line per event.
class ScriptedPresenter final : public Presenter {
 public:
  using DialogScript = std::function<void(DialogDriver&)>;

  void QueueAnswer(int button_id);
  std::vector<MessageBoxRequest> boxes() const;
  std::vector<WindowEvent> window_events() const;

  void OnDialog(std::string caption, DialogScript script);
  void OnDialog(uint32_t template_id, DialogScript script);
  void CloseUnscripted(bool close);
  // The driver of a shown, not yet ended dialog with that caption (or made
  // from that template), waiting up to timeout for it to be shown; null on
  // timeout.
  std::shared_ptr<DialogDriver> WaitForDialog(std::string_view caption,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::shared_ptr<DialogDriver> WaitForDialog(uint32_t template_id,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Snapshots of the dialogs when shown, in order.
  std::vector<DialogSnapshot> dialogs() const;
  std::vector<std::pair<HWND, intptr_t>> ended_dialogs() const;

  void QueueMenuChoice(uint32_t command);  // 0: dismiss
  std::vector<MenuRequest> menus() const;
  std::vector<NotifyIconEvent> icon_events() const;
  std::vector<HelpPopup> help() const;
  // Lines such as "dialog: Debug Logging", "menu: Exit|About ... -> 40002",
  // "icon added 104: <tip>", "help 1001: <text>", "message box: <text>".
  std::vector<std::string> seen() const;

  int ShowMessageBox(const MessageBoxRequest& box) override;
  void WindowChanged(const WindowEvent& event) override;
  void DialogShown(std::shared_ptr<DialogDriver> dialog) override;
  void DialogChanged(DialogDriver& dialog, int control_id) override;
  void DialogEnded(HWND dialog, intptr_t result) override;
  uint32_t TrackMenu(const MenuRequest& menu) override;
  void NotifyIconChanged(const NotifyIconEvent& event) override;
  void ShowHelp(const HelpPopup& popup) override;

 private:
  mutable std::mutex mu_;
  std::condition_variable shown_cv_;
  std::deque<int> answers_;
  std::vector<MessageBoxRequest> boxes_;
  std::vector<WindowEvent> events_;
  // Which dialogs a script or a wait is for: a caption, else a template.
  struct Wanted {
    std::string caption;
    uint32_t template_id = 0;
    bool Matches(const DialogSnapshot& shot) const {
      return caption.empty() ? shot.template_id == template_id : shot.caption == caption;
    }
  };
  std::shared_ptr<DialogDriver> WaitFor(const Wanted& wanted, std::chrono::milliseconds timeout);
  std::vector<std::pair<Wanted, DialogScript>> scripts_;
  bool close_unscripted_ = false;
  std::vector<std::shared_ptr<DialogDriver>> open_;
  std::vector<DialogSnapshot> dialogs_;
  std::vector<std::pair<HWND, intptr_t>> ended_;
  std::deque<uint32_t> menu_choices_;
  std::vector<MenuRequest> menus_;
  std::vector<NotifyIconEvent> icons_;
  std::vector<HelpPopup> help_;
  std::vector<std::string> seen_;
};

// Prints boxes to out (standard error by default). When in_fd is a
// terminal it asks which button to press (Enter: the default button; end of
// input: the safe answer below); otherwise it never takes a choice
// that changes something (MessageBoxSafeAnswer) unless the environment
// variable TREVALO_ASSUME_YES is "1" (then MessageBoxGoAheadAnswer), and
// says which it took.
//
// Dialogs and property sheets are drawn as text (dialog_render.h). On a
// terminal each becomes a form, asked on a thread of its own while the
// dialog's thread runs its loop: the fields in tab order, numbered, each
// chosen by its number (an edit asks for its new text, a check box or
// radio button is clicked, a list asks for a line, a check list for the
// lines to tick or clear, a button is pressed); Enter presses the default
// button (a sheet's OK), Esc cancels, "?N" asks for help on field N, "!N"
// right-clicks it and "pN" shows a sheet's page N. End of input is Esc.
// A menu is a list of numbered commands (Enter: none). Help topics print
// as text, notification-icon changes as one line each.
//
// Without a terminal nothing waits and nothing is changed: a dialog or
// sheet is drawn and closed as Esc closes it (Cancel: nothing applied,
// whatever TREVALO_ASSUME_YES says), a menu is printed and answers no
// command.
class TerminalPresenter final : public Presenter {
 public:
  static constexpr const char* kAssumeYesVariable = "TREVALO_ASSUME_YES";

  explicit TerminalPresenter(int in_fd = 0, std::FILE* out = stderr) : in_fd_(in_fd), out_(out) {}
  // Stops the forms still asking (their dialogs stay as they are).
  ~TerminalPresenter() override;

  int ShowMessageBox(const MessageBoxRequest& box) override;
  void WindowChanged(const WindowEvent& event) override;
  void DialogShown(std::shared_ptr<DialogDriver> dialog) override;
  void DialogEnded(HWND dialog, intptr_t result) override;
  uint32_t TrackMenu(const MenuRequest& menu) override;
  void NotifyIconChanged(const NotifyIconEvent& event) override;
  void ShowHelp(const HelpPopup& popup) override;

 private:
  struct Form;
  int Ask(const MessageBoxRequest& box);
  int AnswerUnasked(const MessageBoxRequest& box);
  void RunForm(Form& form);
  bool Act(Form& form, const DialogSnapshot& shot, const std::string& line);
  void Print(const std::string& text);
  // One question at a time on the terminal; recursive because a thread
  // waiting for a menu choice still handles messages, which may ask.
  std::recursive_mutex mu_;
  std::mutex out_mu_;  // what one call prints stays together
  std::mutex forms_mu_;
  std::vector<std::shared_ptr<Form>> forms_;
  int in_fd_;
  std::FILE* out_;
};

// The process's presenter; DefaultPresenter()'s choice (desktop_presenter.h)
// until SetPresenter. Passing null restores the terminal one. The presenter stays alive while a call
// that took it runs, even when it is replaced meanwhile.
void SetPresenter(std::shared_ptr<Presenter> presenter);
std::shared_ptr<Presenter> GetPresenter();

}  // namespace platform

#endif  // TREVALO_PLATFORM_PRESENTER_H_
