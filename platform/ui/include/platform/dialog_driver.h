// How a person, or a test's script, acts on a dialog or a property sheet
// that is showing: what a presenter gets with every dialog.
//
// Every action reaches the dialog's procedure on the dialog's own thread as
// the messages a person's action would make (typing sends EN_CHANGE,
// ticking BN_CLICKED, a check-list tick LVN_ITEMCHANGED, F1 WM_HELP, a
// right click WM_CONTEXTMENU), so a driver may be used from any thread.
// Actions return false when the dialog has ended or the control is not
// there, is disabled or hidden, or is of another kind.
#ifndef TREVALO_PLATFORM_DIALOG_DRIVER_H_
#define TREVALO_PLATFORM_DIALOG_DRIVER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resource_templates.h"
#include "platform/ui_types.h"

namespace platform {

struct ListLine {
  std::string text;
  bool checked = false;
  bool selected = false;
  LPARAM data = 0;
};

// One control as a person sees it now.
struct ControlState {
  int id = -1;
  ControlKind kind = ControlKind::kLabel;
  std::string text;       // CP1252; for an icon, its number
  int16_t x = 0, y = 0, cx = 0, cy = 0;  // dialog units, from the template
  uint32_t style = 0;
  bool checked = false;   // check boxes and radio buttons
  bool enabled = true;
  bool visible = true;
  bool focused = false;
  std::vector<ListLine> lines;  // list boxes and check lists
};

// A dialog or sheet as a person sees it now: enough to draw it.
struct DialogSnapshot {
  HWND window = nullptr;
  uint32_t template_id = 0;      // 0 for a sheet
  std::string caption;           // CP1252
  int16_t cx = 0, cy = 0;        // dialog units
  std::string font;
  uint16_t point_size = 0;
  uint32_t style = 0;
  std::vector<ControlState> controls;
  // Sheets: the pages' tab captions, the page showing and whether Apply is
  // enabled; controls then hold the showing page's controls.
  std::vector<std::string> pages;
  int active_page = -1;
  bool apply_enabled = false;
  bool modal = true;
};

class DialogDriver {
 public:
  virtual ~DialogDriver() = default;

  virtual HWND window() const = 0;
  virtual DialogSnapshot Snapshot() const = 0;
  virtual bool ended() const = 0;

  // Replaces an edit's text as if typed (EN_CHANGE).
  virtual bool Type(int id, std::string_view text) = 0;
  // Sets a check box or radio button by clicking it when its state differs.
  virtual bool SetChecked(int id, bool checked) = 0;
  // Selects a list box line (LBN_SELCHANGE); double click: LBN_DBLCLK.
  virtual bool SelectLine(int id, int index, bool double_click = false) = 0;
  // Ticks or clears a check-list line (LVN_ITEMCHANGED).
  virtual bool CheckLine(int id, int index, bool checked) = 0;
  // Clicks a button; for a sheet also IDOK, IDCANCEL and ID_APPLY_NOW.
  virtual bool Press(int id) = 0;
  // Escape or the window's close box.
  virtual bool Close() = 0;
  // F1 with the focus on control id (-1: the dialog itself).
  virtual bool AskHelp(int id) = 0;
  // A right click on control id (-1: the dialog's background).
  virtual bool RightClick(int id) = 0;
  virtual bool SetFocus(int id) = 0;

  // Sheets: shows page index (PSN_KILLACTIVE on the old one first; a page
  // that refuses keeps the sheet where it is). False for a dialog.
  virtual bool SelectPage(int index) = 0;
};

}  // namespace platform

#endif  // TREVALO_PLATFORM_DIALOG_DRIVER_H_
