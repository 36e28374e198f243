// The terminal presenter's dialogs, property sheets, menus, help topics and
// notification icons.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dialog_render.h"
#include "platform/message_box.h"
#include "platform/presenter.h"
#include "terminal_input.h"
#include "ui_text.h"

namespace platform {

// One dialog being asked on the terminal, on a thread of its own so that
// the dialog's thread keeps serving its loop (and whoever sends to it).
struct TerminalPresenter::Form {
  // The dialog's driver, which this form acts through, and its window, which DialogEnded matches
  // to find this form.
  std::shared_ptr<DialogDriver> driver;
  HWND window = nullptr;
  int wake[2] = {-1, -1};  // written once when the dialog ends or the presenter goes
  // stopped lets Stop write its byte only once. finished is set by the form's thread as its last
  // step, after RunForm returns, so that DialogShown can join it at once.
  std::atomic<bool> stopped{false};
  std::atomic<bool> finished{false};
  std::thread thread;

  // The first call writes one byte and later calls do nothing, whether DialogEnded or the
  // presenter's destructor calls first. The byte makes the form's pending ReadTerminalLine return
  // kWoken.
  void Stop() {
    if (!stopped.exchange(true)) (void)!write(wake[1], "x", 1);
  }
  // Runs when the last shared_ptr goes. The thread's own lambda holds one, so the pipe stays open
  // for as long as that thread may read it.
  ~Form() {
    for (int fd : wake) {
      if (fd >= 0) close(fd);
    }
  }
};

namespace {

using Shape = DrawnItem::Shape;

// The shapes a person can act on. Text and every other shape are left out of the numbered list.
bool IsField(const DrawnItem& item) {
  switch (item.shape) {
    case Shape::kEdit:
    case Shape::kButton:
    case Shape::kDefaultButton:
    case Shape::kCheckBox:
    case Shape::kRadioButton:
    case Shape::kListBox:
    case Shape::kCheckList: return true;
    default: return false;
  }
}

// What a person may act on, in tab order: the template's order.
std::vector<DrawnItem> Fields(const DialogLayout& layout) {
  std::vector<DrawnItem> fields;
  // The most recent kText item. A non-field item between a label and its field does not clear it,
  // but any field does (see below).
  const DrawnItem* label = nullptr;
  for (const DrawnItem& item : layout.items) {
    if (item.shape == Shape::kText) {
      label = &item;
      continue;
    }
    if (!IsField(item)) continue;
    fields.push_back(item);
    // An edit or a list is named by the label just before it in the template.
    bool named = item.shape == Shape::kEdit || item.shape == Shape::kListBox || item.shape == Shape::kCheckList;
    if (named && label != nullptr) {
      std::string name = label->text;
      while (!name.empty() && (name.back() == ':' || name.back() == ' ')) name.pop_back();
      fields.back().text = name;
    } else if (named) {
      fields.back().text = "field " + std::to_string(item.id);
    }
    // A label names only the one field right after it. A second edit with no label of its own gets
    // "field <id>".
    label = nullptr;
  }
  return fields;
}

// Only an edit can be read only. Act refuses such a field before it asks for anything.
bool ReadOnly(const DrawnItem& item) { return item.shape == Shape::kEdit && (item.style & ES_READONLY); }

// Builds one line of the numbered list. An edit's text is read live from the snapshot's controls
// by id, and if two controls share an id the last one wins. A password shows one star per
// character, so "abc" shows as "***". A list box shows its last selected line.
std::string Describe(const DrawnItem& field, const DialogSnapshot& shot) {
  std::string text;
  switch (field.shape) {
    case Shape::kCheckBox: text = (field.checked ? "[x] " : "[ ] ") + field.text; break;
    case Shape::kRadioButton: text = (field.checked ? "(*) " : "( ) ") + field.text; break;
    case Shape::kEdit: {
      const ControlState* c = nullptr;
      for (const ControlState& s : shot.controls) {
        if (s.id == field.id) c = &s;
      }
      std::string value = c == nullptr ? "" : c->text;
      if (field.style & ES_PASSWORD) value.assign(value.size(), '*');
      text = field.text + ": \"" + value + "\"" + (ReadOnly(field) ? " (read only)" : "");
      break;
    }
    case Shape::kListBox: {
      text = field.text + ": ";
      std::string chosen = "nothing chosen";
      for (const ListLine& line : field.lines) {
        if (line.selected) chosen = "\"" + line.text + "\"";
      }
      text += chosen + ", " + std::to_string(field.lines.size()) + " lines";
      break;
    }
    case Shape::kCheckList: {
      int ticked = 0;
      // Each checked line adds 1, so three lines with two ticked read "2 of 3 ticked".
      for (const ListLine& line : field.lines) ticked += line.checked;
      text = field.text + ": " + std::to_string(ticked) + " of " + std::to_string(field.lines.size()) + " ticked";
      break;
    }
    // Buttons. The default one is marked "(Enter)" because Act presses it for an empty line.
    default: text = field.text + (field.shape == Shape::kDefaultButton ? " (Enter)" : ""); break;
  }
  return field.enabled ? text : text + " (disabled)";
}

// "12" as 12; -1 for anything else.
int Number(std::string_view text) {
  int n = -1;
  // The whole text must parse as a positive int. "12x", "0", "-3", "" and any value past int's
  // range all give -1.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc() && end == text.data() + text.size() && n > 0 ? n : -1;
}

bool IsEscape(std::string_view line) {
  // Accepts a raw ESC byte as the terminal delivers it, or the word typed out.
  return line == "\x1b" || line == "esc" || line == "Esc" || line == "ESC";
}

// A list's lines, numbered from 1, with their marks.
std::string NumberedLines(const DrawnItem& list) {
  std::string text;
  for (size_t i = 0; i < list.lines.size(); ++i) {
    const ListLine& l = list.lines[i];
    // A check list marks its ticks, and a list box marks its selected line with "> ".
    std::string mark = list.shape == Shape::kCheckList ? (l.checked ? "[x] " : "[ ] ") : (l.selected ? "> " : "  ");
    text += "    " + std::to_string(i + 1) + ") " + mark + l.text + "\n";
  }
  return text;
}

// "1 3,4" as the indexes 0, 2, 3; false when one is not a line of count,
// so that a typo changes nothing.
bool LineNumbers(std::string_view answer, int count, std::vector<int>* chosen) {
  // Splits on spaces and commas and skips empty pieces, so "1,,3 " gives 0 and 2. An empty answer
  // gives true with nothing chosen. On false the caller ignores whatever was already pushed.
  for (size_t pos = 0; pos < answer.size();) {
    size_t end = std::min(answer.find_first_of(" ,", pos), answer.size());
    if (end > pos) {
      int n = Number(answer.substr(pos, end - pos));
      if (n < 1 || n > count) return false;
      chosen->push_back(n - 1);
    }
    pos = end + 1;
  }
  return true;
}

// Prints the picture and then the numbered fields. The descriptions carry CP1252 text, so the list
// is converted to UTF-8. The Enter hint matches Act: "press the default" only when an enabled
// default button exists. The page hint appears only when the snapshot has pages.
std::string FormText(const DialogSnapshot& shot, const std::vector<DrawnItem>& fields) {
  std::string text = "\n" + RenderDialogText(shot);
  std::string list;
  for (size_t i = 0; i < fields.size(); ++i) {
    list += "  " + std::to_string(i + 1) + ") " + Describe(fields[i], shot) + "\n";
  }
  text += Utf8FromCp1252(list);
  const char* enter = "none";
  for (const DrawnItem& f : fields) {
    if (f.shape == Shape::kDefaultButton && f.enabled) enter = "press the default";
  }
  text += "Choose 1-" + std::to_string(fields.size()) + " (Enter: " + enter + ", Esc: Cancel, ?N: help on N, " +
          "!N: right-click N" + (shot.pages.empty() ? "" : ", pN: page N") + "): ";
  return text;
}

}  // namespace

void TerminalPresenter::Print(const std::string& text) {
  // out_mu_ keeps output from several form threads from interleaving. The flush shows prompts that
  // end without a line feed.
  std::lock_guard lock(out_mu_);
  std::fputs(text.c_str(), out_);
  std::fflush(out_);
}

TerminalPresenter::~TerminalPresenter() {
  // The forms are taken out under the lock and then stopped and joined outside it, so DialogEnded,
  // which takes forms_mu_, is not blocked during the joins. Stop wakes any thread that waits for a
  // line, so each join can return.
  std::vector<std::shared_ptr<Form>> forms;
  {
    std::lock_guard lock(forms_mu_);
    forms.swap(forms_);
  }
  for (auto& form : forms) {
    form->Stop();
    if (form->thread.joinable()) form->thread.join();
  }
}

void TerminalPresenter::DialogShown(std::shared_ptr<DialogDriver> dialog) {
  // With no terminal to read from, the dialog is printed once and cancelled.
  if (!isatty(in_fd_)) {
    Print(RenderDialogText(dialog->Snapshot()) + "(no terminal to ask: Cancel)\n");
    dialog->Close();
    return;
  }
  auto form = std::make_shared<Form>();
  form->driver = dialog;
  form->window = dialog->window();
  // If the wake pipe cannot be made, the dialog is cancelled. O_CLOEXEC keeps both ends out of any
  // program this process runs.
  if (pipe2(form->wake, O_CLOEXEC) != 0) {
    Print("(cannot ask on the terminal: Cancel)\n");
    dialog->Close();
    return;
  }
  std::vector<std::shared_ptr<Form>> done;
  {
    std::lock_guard lock(forms_mu_);
    // Forms whose threads have finished are removed here and joined after the lock is released.
    std::erase_if(forms_, [&](const auto& f) {
      if (f->finished) done.push_back(f);
      return f->finished.load();
    });
    forms_.push_back(form);
    // The thread is assigned while forms_mu_ is held, so the destructor, which swaps forms_ under
    // the same lock, always finds it set before it joins.
    form->thread = std::thread([this, form] {
      RunForm(*form);
      form->finished = true;
    });
  }
  for (auto& f : done) f->thread.join();
}

// The result is not used. Waking the form is enough, because RunForm returns on kWoken.
void TerminalPresenter::DialogEnded(HWND dialog, intptr_t /*result*/) {
  std::lock_guard lock(forms_mu_);
  for (auto& form : forms_) {
    if (form->window == dialog) form->Stop();
  }
}

void TerminalPresenter::RunForm(Form& form) {
  // Each round takes a fresh snapshot, so changes made by the program show up in the next prompt.
  // mu_ puts one question at a time on the terminal, across all forms and TrackMenu.
  while (!form.stopped && !form.driver->ended()) {
    DialogSnapshot shot = form.driver->Snapshot();
    std::string line;
    LineRead read;
    {
      std::lock_guard ask(mu_);
      Print(FormText(shot, Fields(LayOutDialog(shot))));
      read = ReadTerminalLine(in_fd_, &line, form.wake[0]);
    }
    // kWoken means the dialog ended or the presenter is going, so the form returns without
    // printing anything.
    if (read == LineRead::kWoken) return;
    if (read == LineRead::kEnd) {
      Print("\n(end of input: Cancel)\n");
      form.driver->Close();
      return;
    }
    // Outside the question's lock: the action may raise boxes that ask.
    if (!Act(form, shot, line)) Print("(not possible now)\n");
  }
}

// Does what the person typed; false when the dialog refused it.
bool TerminalPresenter::Act(Form& form, const DialogSnapshot& shot, const std::string& line) {
  DialogDriver& d = *form.driver;
  // The fields are rebuilt from the same snapshot that was printed, so a typed number means the
  // field the person saw.
  std::vector<DrawnItem> fields = Fields(LayOutDialog(shot));
  if (IsEscape(line)) return d.Close();
  // An empty line presses an enabled default button. With none, nothing happens and no refusal is
  // printed.
  if (line.empty()) {
    for (const DrawnItem& f : fields) {
      if (f.shape == Shape::kDefaultButton && f.enabled) return d.Press(f.id);
    }
    return true;
  }
  auto field_at = [&](std::string_view n) -> const DrawnItem* {
    int i = Number(n);
    return i >= 1 && i <= int(fields.size()) ? &fields[i - 1] : nullptr;
  };
  if (line[0] == '?' || line[0] == '!') {
    // "?" alone gives id -1, the dialog as a whole. "?3" gives field 3. "?9" with five fields is
    // refused.
    const DrawnItem* f = line.size() > 1 ? field_at(std::string_view(line).substr(1)) : nullptr;
    if (line.size() > 1 && f == nullptr) return false;
    int id = f ? f->id : -1;
    return line[0] == '?' ? d.AskHelp(id) : d.RightClick(id);
  }
  // "pN" is a page only when pages exist. Otherwise "p2" falls through to field_at and is refused.
  // SelectPage is 0-based and is called only for an in-range page.
  if ((line[0] == 'p' || line[0] == 'P') && !shot.pages.empty()) {
    int page = Number(std::string_view(line).substr(1));
    return page >= 1 && page <= int(shot.pages.size()) && d.SelectPage(page - 1);
  }
  const DrawnItem* f = field_at(line);
  if (f == nullptr || !f->enabled || ReadOnly(*f)) return false;
  // Takes mu_ as RunForm does and can be woken like it. Any result other than a line counts as
  // done with nothing changed.
  auto ask = [&](const std::string& prompt, std::string* answer) {
    std::lock_guard lock(mu_);
    Print(prompt);
    return ReadTerminalLine(in_fd_, answer, form.wake[0]) == LineRead::kLine;
  };
  std::string answer;
  switch (f->shape) {
    // A check box flips its state from the snapshot. A radio button can only be set.
    case Shape::kCheckBox: return d.SetChecked(f->id, !f->checked);
    case Shape::kRadioButton: return d.SetChecked(f->id, true);
    case Shape::kEdit:
      if (!ask(Utf8FromCp1252(f->text) + " (Enter keeps it, a single blank empties it): ", &answer)) return true;
      if (answer.empty()) return true;
      return d.Type(f->id, answer == " " ? "" : Cp1252FromUtf8(answer));
    case Shape::kListBox:
    case Shape::kCheckList: {
      // A check list flips each listed line from its snapshot state. A list box accepts at most
      // one number. Work stops at the first line the dialog refuses.
      bool ticks = f->shape == Shape::kCheckList;
      std::string prompt = ticks ? "Lines to tick or clear (numbers, Enter: none): " : "Line to choose (Enter: none): ";
      if (!ask(Utf8FromCp1252(NumberedLines(*f)) + prompt, &answer)) return true;
      std::vector<int> chosen;
      if (!LineNumbers(answer, int(f->lines.size()), &chosen) || (!ticks && chosen.size() > 1)) return false;
      for (int i : chosen) {
        if (!(ticks ? d.CheckLine(f->id, i, !f->lines[i].checked) : d.SelectLine(f->id, i))) return false;
      }
      return true;
    }
    default: return d.Press(f->id);
  }
}

// Only enabled items with a nonzero command get numbers, and commands[n - 1] maps a number back to
// its command. Each depth level indents two more spaces. The function returns 0 for no command.
// The question loops under mu_ until it gets a valid number. There is no wake descriptor, and
// messages are served while it waits.
uint32_t TerminalPresenter::TrackMenu(const MenuRequest& menu) {
  std::string text = "\nMenu:\n";
  std::vector<uint32_t> commands;
  for (const MenuLine& item : menu.lines) {
    std::string indent(2 + 2 * item.depth, ' ');
    std::string label = WithoutAccessKeys(item.text);
    if (item.flags & MF_SEPARATOR) {
      text += indent + "   ----\n";
    } else if (item.flags & MF_POPUP) {
      text += indent + label + " >\n";
    } else if (item.flags & (MF_GRAYED | MF_DISABLED) || item.command == 0) {
      text += indent + "   " + label + " (not available)\n";
    } else {
      commands.push_back(item.command);
      text += indent + std::to_string(commands.size()) + ") " + (item.flags & MF_CHECKED ? "[x] " : "") + label +
              (item.flags & MFS_DEFAULT ? " (default)" : "") + "\n";
    }
  }
  // Converted once, after the numbers were added, which are plain ASCII.
  text = Utf8FromCp1252(text);
  if (!isatty(in_fd_)) {
    Print(text + "(no terminal to ask: no command)\n");
    return 0;
  }
  std::lock_guard ask(mu_);
  for (;;) {
    Print(text + "Choose 1-" + std::to_string(commands.size()) + " (Enter: none): ");
    std::string line;
    if (ReadTerminalLine(in_fd_, &line, -1, true) != LineRead::kLine || line.empty() || IsEscape(line)) return 0;
    int n = Number(line);
    if (n >= 1 && n <= int(commands.size())) return commands[n - 1];
  }
}

void TerminalPresenter::NotifyIconChanged(const NotifyIconEvent& event) {
  switch (event.action) {
    case NotifyIconEvent::Action::kAdded: Print("icon added: " + Utf8FromCp1252(event.tip) + "\n"); break;
    case NotifyIconEvent::Action::kModified: Print("icon changed: " + Utf8FromCp1252(event.tip) + "\n"); break;
    case NotifyIconEvent::Action::kDeleted: Print("icon removed\n"); break;
  }
}

void TerminalPresenter::ShowHelp(const HelpPopup& popup) {
  std::string text = Utf8FromCp1252(popup.text);
  // A line feed is added when the help text lacks one, so the next prompt starts on a fresh line.
  if (!text.empty() && text.back() != '\n') text += '\n';
  Print("Help (topic " + std::to_string(popup.topic) + "):\n" + text);
}

}  // namespace platform
