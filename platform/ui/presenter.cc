// The terminal presenter for programs, and the process's current presenter.
#include "platform/presenter.h"

#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/desktop_presenter.h"
#include "platform/message_box.h"
#include "terminal_input.h"

namespace platform {

namespace {

const char* IconWord(uint32_t flags) {
  // The icon bits select at most one word. None, or an unlisted value, prints no bracket.
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: return "Error";
    case MB_ICONQUESTION: return "Question";
    case MB_ICONWARNING: return "Warning";
    case MB_ICONINFORMATION: return "Information";
    default: return nullptr;
  }
}

// Gives "?" when the box's buttons have no such id.
const char* Label(uint32_t flags, int id) {
  for (const MessageBoxButton& b : MessageBoxButtons(flags)) {
    if (b.id == id) return b.label;
  }
  return "?";
}

}  // namespace

// Nobody to ask: the answer that changes nothing, unless the user said
// beforehand to agree.
int TerminalPresenter::AnswerUnasked(const MessageBoxRequest& box) {
  int safe = MessageBoxSafeAnswer(box.flags);
  int go_ahead = MessageBoxGoAheadAnswer(box.flags);
  // A one-button set, such as OK, leaves nothing to choose.
  if (MessageBoxButtons(box.flags).size() < 2) return safe;
  const char* assume = std::getenv(kAssumeYesVariable);
  // Only a set whose agreeing answer differs from its safe one can be agreed to. For Yes/No with
  // the variable exactly "1", Yes comes back. Abort/Retry/Ignore and Retry/Cancel use the same id
  // for both and always get the safe answer.
  if (go_ahead != safe && assume != nullptr && std::string_view(assume) == "1") {
    std::fprintf(out_, "(no terminal to ask: %s, as %s=1 says)\n", Label(box.flags, go_ahead), kAssumeYesVariable);
    return go_ahead;
  }
  if (go_ahead == safe) {
    std::fprintf(out_, "(no terminal to ask: %s)\n", Label(box.flags, safe));
  } else {
    std::fprintf(out_, "(no terminal to ask: %s; %s=1 would answer %s)\n", Label(box.flags, safe),
                 kAssumeYesVariable, Label(box.flags, go_ahead));
  }
  return safe;
}

int TerminalPresenter::ShowMessageBox(const MessageBoxRequest& box) {
  // Serializes boxes from several threads so their prompts and answers do not interleave.
  std::lock_guard lock(mu_);
  const char* icon = IconWord(box.flags);
  std::fprintf(out_, "%s%s%s%s: %s\n", box.caption.c_str(), icon ? " [" : "", icon ? icon : "", icon ? "]" : "",
               box.text.c_str());
  // A terminal on the input is asked; without one, the unattended rule decides.
  int answer = isatty(in_fd_) ? Ask(box) : AnswerUnasked(box);
  std::fflush(out_);
  return answer;
}

int TerminalPresenter::Ask(const MessageBoxRequest& box) {
  std::span<const MessageBoxButton> buttons = MessageBoxButtons(box.flags);
  // Shown in brackets and taken on an empty line. For example, a Yes/No/Cancel box whose default
  // bits pick the first button prints "1) Yes  2) No  3) Cancel  [Yes]: ".
  int fallback = MessageBoxDefault(box.flags);
  for (;;) {
    std::string prompt;
    for (size_t i = 0; i < buttons.size(); ++i) {
      prompt += std::to_string(i + 1) + ") " + buttons[i].label + "  ";
    }
    std::fprintf(out_, "%s[%s]: ", prompt.c_str(), Label(box.flags, fallback));
    std::fflush(out_);
    std::string line;
    // End of input is no answer (the terminal may have gone): nothing is agreed to.
    if (ReadTerminalLine(in_fd_, &line) != LineRead::kLine) return MessageBoxSafeAnswer(box.flags);
    if (line.empty()) return fallback;
    // Either the number or the label, in any case, is accepted. Anything else prints the prompt
    // again.
    for (size_t i = 0; i < buttons.size(); ++i) {
      if (line == std::to_string(i + 1) || strcasecmp(line.c_str(), buttons[i].label) == 0) return buttons[i].id;
    }
  }
}

void TerminalPresenter::WindowChanged(const WindowEvent& event) {
  Print(event.caption + ": " + event.change + "\n");
}

namespace {

std::mutex presenter_mu;

std::shared_ptr<Presenter>& Current() {
  // Chosen on the first call to GetPresenter or SetPresenter, and never freed.
  static auto* current = new std::shared_ptr<Presenter>(DefaultPresenter());
  return *current;
}

}  // namespace

void SetPresenter(std::shared_ptr<Presenter> presenter) {
  // Null installs a fresh terminal presenter rather than leaving none.
  if (!presenter) presenter = std::make_shared<TerminalPresenter>();
  std::lock_guard lock(presenter_mu);
  Current() = std::move(presenter);
}

std::shared_ptr<Presenter> GetPresenter() {
  std::lock_guard lock(presenter_mu);
  return Current();
}

}  // namespace platform
