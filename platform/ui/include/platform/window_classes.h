// A thin window class library on this runtime: dialogs, property pages
// and property sheets as C++ objects whose messages reach member handlers
// through constant tables (message maps), as the deliverables' bases for
// dialogs and pages are written.
//
// A class adds a map that names its handlers and the map of its base; a
// message no entry takes goes to the class's built-in handling (OnInitDialog,
// OnOK, OnCancel, the page notifications), then to the dialog manager:
//
//   class DebugDialog : public CDialog {
//    public:
//     DebugDialog() : CDialog(142, nullptr) {}
//    protected:
//     const MessageMap* GetMessageMap() const override { return &messageMap; }
//     intptr_t OnInitDialog() override;
//     void OnOK() override;
//     void OnSelectAll();
//     static const MessageEntry messageEntries[];
//     static const MessageMap messageMap;
//   };
//   const MessageEntry DebugDialog::messageEntries[] = {
//       OnCommand<&DebugDialog::OnSelectAll>(3),
//   };
//   const MessageMap DebugDialog::messageMap = MakeMessageMap(&CDialog::messageMap, messageEntries);
//
// Templates and strings come from the resources in force on the calling
// thread when a dialog is shown or a page is made: a library that shows its
// dialogs opens a ResourceScope with its own ResourceSource first.
//
// Objects live on the thread that owns their windows; the handle map
// (CWnd::FromHandle) may be read from any thread.
#ifndef TREVALO_PLATFORM_WINDOW_CLASSES_H_
#define TREVALO_PLATFORM_WINDOW_CLASSES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/property_sheet.h"
#include "platform/resources.h"
#include "platform/ui_types.h"

namespace platform {

class CWnd;

// One row of a message map: which message (for WM_COMMAND also which
// control and notification code) and the handler that takes it.
struct MessageEntry {
  UINT message;
  int id;     // WM_COMMAND: the control's id
  UINT code;  // WM_COMMAND: the notification code
  LRESULT (*call)(CWnd& self, WPARAM wparam, LPARAM lparam);
};

// A class's entries and the map of its base (null for CWnd's).
struct MessageMap {
  const MessageMap* base;
  const MessageEntry* entries;
  size_t count;
};

template <size_t N>
constexpr MessageMap MakeMessageMap(const MessageMap* base, const MessageEntry (&entries)[N]) {
  return {base, entries, N};
}

namespace window_classes_internal {
template <typename T>
struct MemberOf;
template <typename C, typename F>
struct MemberOf<F C::*> {
  using type = C;
};
template <auto Handler>
using ClassOf = typename MemberOf<decltype(Handler)>::type;
}  // namespace window_classes_internal

// Any message to a handler LRESULT (Class::*)(WPARAM, LPARAM); its result
// is the message's result.
template <auto Handler>
constexpr MessageEntry OnMessage(UINT message) {
  return {message, 0, 0, [](CWnd& self, WPARAM wparam, LPARAM lparam) -> LRESULT {
            using Class = window_classes_internal::ClassOf<Handler>;
            return (static_cast<Class&>(self).*Handler)(wparam, lparam);
          }};
}

// WM_COMMAND from control id with that notification code to a handler
// void (Class::*)().
template <auto Handler>
constexpr MessageEntry OnCommand(int id, UINT code = BN_CLICKED) {
  return {WM_COMMAND, id, code, [](CWnd& self, WPARAM, LPARAM) -> LRESULT {
            using Class = window_classes_internal::ClassOf<Handler>;
            (static_cast<Class&>(self).*Handler)();
            return 0;
          }};
}

// Makes resources the ones in force on this thread until the scope ends
// (scopes nest).
class ResourceScope {
 public:
  explicit ResourceScope(const ResourceSource& resources);
  ~ResourceScope();
  ResourceScope(const ResourceScope&) = delete;
  ResourceScope& operator=(const ResourceScope&) = delete;

 private:
  const ResourceSource* previous_;
};

// The resources in force on this thread; null outside every scope.
const ResourceSource* CurrentResources();

// A window object: the window it is attached to and the routing of that
// window's messages through the class's message map.
class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Null until the window exists and again after it is destroyed.
  HWND GetSafeHwnd() const { return window_; }
  // The object attached to window, or null.
  static CWnd* FromHandle(HWND window);

  LRESULT SendMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0) const;

 protected:
  virtual const MessageMap* GetMessageMap() const { return &messageMap; }
  // The entry of the map chain, most derived first, that takes the message;
  // true with its result in *result when there is one.
  bool RouteMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result);

  void Attach(HWND window);
  void Detach();

  static const MessageMap messageMap;

 private:
  HWND window_ = nullptr;
};

// A dialog on a template of the resources in force. Without a template
// DoModal and Create fail.
class CDialog : public CWnd {
 public:
  CDialog(unsigned int template_id, CWnd* parent);
  CDialog(const char* template_name, CWnd* parent);
  CDialog();
  ~CDialog() override;  // destroys a modeless dialog still open

  // Shows the dialog modally: EndDialog's result, -1 with the last error
  // set when there is no template or it cannot be shown.
  virtual intptr_t DoModal();
  // Shows it modelessly (the thread's message loop serves it); false with
  // the last error set on failure.
  bool Create();
  void EndDialog(intptr_t result);

 protected:
  // WM_INITDIALOG: TRUE lets the dialog manager set the focus.
  virtual intptr_t OnInitDialog() { return TRUE; }
  virtual void OnOK();      // IDOK clicked: ends with IDOK
  virtual void OnCancel();  // IDCANCEL clicked, Escape: ends with IDCANCEL

  // What the class itself does with a message no map entry took; false
  // leaves it to the dialog manager.
  virtual bool OnDialogMessage(UINT message, WPARAM wparam, LPARAM lparam, intptr_t* result);
  // Every message of the dialog's window.
  intptr_t DialogMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  DialogProc MakeDialogProc();
  const DialogTemplate* FindTemplate() const;

  uint32_t template_id_ = 0;
  std::string template_name_;  // used when template_id_ is 0
  CWnd* parent_ = nullptr;
};

// A page of a property sheet: a dialog template and a tab caption (the
// string resource caption_id, or the template's caption when 0).
class CPropertyPage : public CDialog {
 public:
  CPropertyPage(unsigned int template_id, unsigned int caption_id = 0);
  CPropertyPage(const char* template_name, unsigned int caption_id = 0);

  // The page for a sheet, from the resources in force; the object must
  // outlive it. Null with the last error set when the template is missing.
  HPROPSHEETPAGE CreatePage();
  // Tells the sheet that the page has changes to apply (Apply enabled) or
  // has none left.
  void SetModified(bool changed = true);

 protected:
  // The sheet's notifications. OnSetActive: false keeps the page from
  // showing; OnKillActive: false keeps it showing (invalid input); OnApply:
  // false keeps the sheet open on this page. The defaults accept;
  // OnApply calls OnOK and OnReset OnCancel, which on a page end nothing.
  virtual bool OnSetActive() { return true; }
  virtual bool OnKillActive() { return true; }
  virtual bool OnApply();
  virtual void OnReset();
  void OnOK() override {}
  void OnCancel() override {}

  bool OnDialogMessage(UINT message, WPARAM wparam, LPARAM lparam, intptr_t* result) override;

 private:
  static intptr_t PageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  unsigned int caption_id_;
  std::string caption_;
};

// A modal sheet over pages added in tab order.
class CPropertySheet {
 public:
  explicit CPropertySheet(std::string caption, CWnd* parent = nullptr) : caption_(std::move(caption)), parent_(parent) {}

  void AddPage(CPropertyPage* page) { pages_.push_back(page); }
  // PropertySheet's result: 1 when a page applied, 0 when none did, -1 on
  // failure.
  intptr_t DoModal();

 private:
  std::string caption_;
  CWnd* parent_;
  std::vector<CPropertyPage*> pages_;
};

}  // namespace platform

#endif  // TREVALO_PLATFORM_WINDOW_CLASSES_H_
