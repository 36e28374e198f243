// The commands, on the COM and property-sheet path the administration tool
// takes; setting fields is a presenter that acts as a person at the sheet.
#include "props_commands.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include "object_pages.h"
#include "platform/class_factory.h"
#include "platform/codepage.h"
#include "platform/com.h"
#include "platform/error_codes.h"
#include "platform/error_text.h"
#include "platform/message_box.h"
#include "platform/module.h"
#include "platform/presenter.h"
#include "platform/property_sheet.h"
#include "platform/server_registration.h"

namespace quarnprops {

using namespace platform;

namespace {

// Lower case without blanks: how a field's name is compared.
std::string Key(std::string_view name) {
  // Two labels that differ only in case or blanks give the same key: «Home Directory» and «home
  // directory» both become "homedirectory", and a name on the command line matches either of them.
  std::string key;
  for (unsigned char c : name)
    if (!std::isspace(c)) key += static_cast<char>(std::tolower(c));
  return key;
}

// Every '&' is dropped wherever it stands, and then trailing colons and white space are dropped
// until none is left: "&Home directory: " becomes "Home directory". A colon inside the label
// stays.
std::string Clean(std::string label) {
  std::erase(label, '&');
  while (!label.empty() && (label.back() == ':' || std::isspace(static_cast<unsigned char>(label.back()))))
    label.pop_back();
  return label;
}

// COM for the command's thread.
class ComScope {
 public:
  // The result is kept so that the destructor calls CoUninitialize only after a successful
  // CoInitializeEx; a failed call is not balanced.
  ComScope() : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT hr_;
};

// Runs the object's sheet with presenter in charge while it shows.
Status RunSheet(const std::string& path, const std::shared_ptr<Presenter>& presenter, intptr_t* result) {
  // COM is initialised before the pages are loaded, as LoadObjectPages requires, and it stays
  // initialised until the sheet has closed and returned.
  ComScope com;
  Result<ObjectPages> object = LoadObjectPages(path);
  if (!object.ok()) return object.status();
  // The earlier presenter is saved so that it can be put back afterwards. With a null presenter
  // nothing is swapped and the process's own presenter runs the sheet.
  std::shared_ptr<Presenter> before = GetPresenter();
  if (presenter) SetPresenter(presenter);
  PROPSHEETHEADER header;
  header.dwFlags = PSH_PROPTITLE;
  header.pszCaption = object->name.c_str();
  header.nPages = static_cast<UINT>(object->pages.pages.size());
  // The page handles point into object's vector; object lives until this function returns, which
  // is after the sheet has closed.
  header.phpage = object->pages.pages.data();
  *result = PropertySheet(&header);
  // The earlier presenter is put back before the result is checked, so a sheet that failed to show
  // also leaves the process's presenter as it was.
  if (presenter) SetPresenter(before);
  // Lets COM unload the page servers' libraries once nothing holds them, for instance before a
  // later unregistering.
  CoFreeUnusedLibraries();
  if (*result < 0) return Status::Error(ERROR_INVALID_PARAMETER, path + ": the property sheet could not be shown");
  return Status();
}

// A person at the sheet: reads every labelled field of every page, types
// the wanted values and presses OK, or Cancel when a name matches no field.
// Message boxes and window events go to the presenter that was there.
class SheetTypist final : public Presenter {
 public:
  // Message boxes and window events are forwarded to others without a null check.
  SheetTypist(std::vector<FieldValue> wanted, std::shared_ptr<Presenter> others)
      : wanted_(std::move(wanted)), others_(std::move(others)) {}

  int ShowMessageBox(const MessageBoxRequest& box) override { return others_->ShowMessageBox(box); }
  void WindowChanged(const WindowEvent& event) override { others_->WindowChanged(event); }

  void DialogShown(std::shared_ptr<DialogDriver> sheet) override {
    struct Place {
      int page;
      int id;
    };
    std::map<std::string, Place> places;
    // Pages are counted from a first snapshot. std::max(pages, 1) reads a sheet that reports no
    // pages once, and SelectPage is called only when there is more than one page.
    int pages = static_cast<int>(sheet->Snapshot().pages.size());
    for (int page = 0; page < std::max(pages, 1); ++page) {
      if (pages > 1) sheet->SelectPage(page);
      DialogSnapshot shot = sheet->Snapshot();
      for (const auto& [label, id] : LabelledFields(shot)) {
        // emplace keeps the first field found for a key. A later field with the same key cannot be
        // typed into, but it is still listed in names_ and shown_.
        places.emplace(Key(label), Place{page, id});
        names_.push_back(label);
        for (const ControlState& control : shot.controls)
          if (control.id == id) shown_.push_back({label, Cp1252ToUtf8(control.text)});
      }
    }
    // With nothing wanted the sheet is only read and then cancelled; SetFields uses this to read
    // the fields back.
    if (wanted_.empty()) {
      sheet->Press(IDCANCEL);
      return;
    }
    // Every name is checked before any field is typed, so one unknown name cancels a sheet that
    // nothing has been typed into.
    for (const auto& [name, value] : wanted_)
      if (places.count(Key(name)) == 0) unknown_.push_back(name);
    if (!unknown_.empty()) {
      sheet->Press(IDCANCEL);
      return;
    }
    for (const auto& [name, value] : wanted_) {
      const Place& place = places.at(Key(name));
      // The field's page is selected again before typing, because the first pass ended on the last
      // page.
      if (pages > 1) sheet->SelectPage(place.page);
      if (!sheet->Type(place.id, Utf8ToCp1252(value))) refused_.push_back(name);
    }
    // OK is pressed only when every value was taken; a single refusal cancels the sheet, so none
    // of the typed values are written.
    sheet->Press(refused_.empty() ? IDOK : IDCANCEL);
  }

  const std::vector<std::string>& names() const { return names_; }
  const std::vector<FieldValue>& shown() const { return shown_; }
  const std::vector<std::string>& unknown() const { return unknown_; }
  const std::vector<std::string>& refused() const { return refused_; }

 private:
  std::vector<FieldValue> wanted_;
  std::shared_ptr<Presenter> others_;
  std::vector<std::string> names_;
  std::vector<FieldValue> shown_;
  std::vector<std::string> unknown_;
  std::vector<std::string> refused_;
};

// Names are separated by ", ", and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

// For each edit control, the label chosen is the rightmost label that lies to its left on the same
// line. For an edit at x=120 with labels at x=10 and x=60, both within 4 of its y, the label at
// x=60 is chosen. An edit with no such label is left out. The order follows page.controls.
std::vector<std::pair<std::string, int>> LabelledFields(const DialogSnapshot& page) {
  std::vector<std::pair<std::string, int>> fields;
  for (const ControlState& edit : page.controls) {
    if (edit.kind != ControlKind::kEdit) continue;
    const ControlState* best = nullptr;
    for (const ControlState& label : page.controls) {
      // The label must start strictly left of the edit, and its y may differ from the edit's by 4
      // at most.
      if (label.kind != ControlKind::kLabel || label.x >= edit.x || std::abs(label.y - edit.y) > 4) continue;
      if (best == nullptr || label.x > best->x) best = &label;
    }
    if (best != nullptr) fields.push_back({Clean(Cp1252ToUtf8(best->text)), edit.id});
  }
  return fields;
}

// Stops at the first server that fails, so servers earlier in kPageServers stay registered (or
// unregistered).
Status RegisterServers(bool unregister) {
  for (const char* server : kPageServers) {
    HRESULT hr = unregister ? UnregisterServerLibrary(server) : RegisterServerLibrary(server);
    if (SUCCEEDED(hr)) continue;
    char code[16];
    // The HRESULT is printed as eight hex digits after 0x.
    std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(hr));
    std::string why = ModuleErrorText();
    // The module's own error text is preferred; when it is empty the system's text for hr is used,
    // and when neither exists the parenthesis is left out.
    if (why.empty()) why = SystemErrorText(hr).value_or("");
    return Status::Error(static_cast<uint32_t>(hr), std::string(server) + ": " +
                                                        (unregister ? "unregistering" : "registering") +
                                                        " failed: " + code + (why.empty() ? "" : " (" + why + ")"));
  }
  return Status();
}

Status ShowObject(const std::string& path) {
  intptr_t result = 0;
  return RunSheet(path, nullptr, &result);
}

// The first sheet types the values and presses OK. Unknown names are reported before refused ones,
// and both are reported before anything is read back.
Status SetFields(const std::string& path, const std::vector<FieldValue>& values, std::vector<FieldValue>* shown) {
  auto typist = std::make_shared<SheetTypist>(values, GetPresenter());
  intptr_t result = 0;
  Status status = RunSheet(path, typist, &result);
  if (!status.ok()) return status;
  if (!typist->unknown().empty()) {
    return Status::Error(ERROR_INVALID_PARAMETER, path + ": no field " + Joined(typist->unknown()) +
                                                      " (the fields are: " + Joined(typist->names()) +
                                                      "); nothing was changed");
  }
  if (!typist->refused().empty()) {
    return Status::Error(ERROR_ACCESS_DENIED, path + ": field " + Joined(typist->refused()) +
                                                  " takes no typing; nothing was changed");
  }
  // What the page shows now, read through the same path.
  auto reader = std::make_shared<SheetTypist>(std::vector<FieldValue>{}, GetPresenter());
  status = RunSheet(path, reader, &result);
  if (!status.ok()) return status;
  // *shown is filled even when the check below fails.
  if (shown != nullptr) *shown = reader->shown();
  std::vector<std::string> differing;
  for (const auto& [name, value] : values) {
    for (const auto& [label, text] : reader->shown()) {
      // Each value goes through CP1252 and back, so it is compared as it was typed. Empty values
      // are not checked. A name whose key matches several labels is checked against each of them.
      if (Key(label) == Key(name) && !value.empty() && text != Cp1252ToUtf8(Utf8ToCp1252(value)))
        differing.push_back(label + " shows «" + text + "», not «" + value + "»");
    }
  }
  if (!differing.empty()) {
    return Status::Error(ERROR_INVALID_DATA, path + ": after the change " + Joined(differing) +
                                                 " (the directory refused the change, or the page reads it so)");
  }
  return Status();
}

}  // namespace quarnprops
