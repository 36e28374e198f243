// The presenter: where everything that would be shown to a person goes.
//
// Programs use the TerminalPresenter (the default); tests install a
// ScriptedPresenter that records what was shown and answers as scripted.
// Dialogs, menus and notification-area icons will reach the presenter
// through further virtual functions of the same interface.
#ifndef TREVALO_PLATFORM_PRESENTER_H_
#define TREVALO_PLATFORM_PRESENTER_H_

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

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

// Implementations must be thread-safe: any thread may show a box.
class Presenter {
 public:
  virtual ~Presenter() = default;
  // Returns the id of the button pressed: one of the box's buttons.
  virtual int ShowMessageBox(const MessageBoxRequest& box) = 0;
  virtual void WindowChanged(const WindowEvent& event) = 0;
};

// Records every box and window event; answers each box with the next queued
// button id, or with the box's default button when none is queued.
class ScriptedPresenter final : public Presenter {
 public:
  void QueueAnswer(int button_id);
  std::vector<MessageBoxRequest> boxes() const;
  std::vector<WindowEvent> window_events() const;

  int ShowMessageBox(const MessageBoxRequest& box) override;
  void WindowChanged(const WindowEvent& event) override;

 private:
  mutable std::mutex mu_;
  std::deque<int> answers_;
  std::vector<MessageBoxRequest> boxes_;
  std::vector<WindowEvent> events_;
};

// Prints boxes to out (standard error by default). When in_fd is a
// terminal it asks which button to press (Enter: the default button; end of
// input: the safe answer below); otherwise it never takes a choice
// that changes something (MessageBoxSafeAnswer) unless the environment
// variable TREVALO_ASSUME_YES is "1" (then MessageBoxGoAheadAnswer), and
// says which it took.
class TerminalPresenter final : public Presenter {
 public:
  static constexpr const char* kAssumeYesVariable = "TREVALO_ASSUME_YES";

  explicit TerminalPresenter(int in_fd = 0, std::FILE* out = stderr) : in_fd_(in_fd), out_(out) {}

  int ShowMessageBox(const MessageBoxRequest& box) override;
  void WindowChanged(const WindowEvent& event) override;

 private:
  int Ask(const MessageBoxRequest& box);
  int AnswerUnasked(const MessageBoxRequest& box);
  std::mutex mu_;  // one box at a time on the terminal
  int in_fd_;
  std::FILE* out_;
};

// The process's presenter; a TerminalPresenter until SetPresenter. Passing
// null restores the terminal one. The presenter stays alive while a call
// that took it runs, even when it is replaced meanwhile.
void SetPresenter(std::shared_ptr<Presenter> presenter);
std::shared_ptr<Presenter> GetPresenter();

}  // namespace platform

#endif  // TREVALO_PLATFORM_PRESENTER_H_
