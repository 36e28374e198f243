// Pictures of a dialog or property sheet as a person sees it now: plain
// text for a terminal, a README or a review, and SVG for a browser. Both
// come from one layout made from the dialog's snapshot (dialog_driver.h).
//
// The layout is in dialog units from the top left of the client area.
// Text maps 4 units across to a column and 8 down to a row (a dialog unit
// is a quarter of the font's average character width and an eighth of its
// height); SVG maps them to pixels of the usual 8-point dialog font.
// Text pictures draw controls as:
//   label text     [edit text___]   [ Button ]   [[ Default ]]   ( Disabled )
//   [x] check box  (*) radio button  {102} icon
//   +- group box ---+   list boxes in a frame, the selected line marked '>'
//   check lists in a frame, one "[x] line" each; a sheet's tabs as
//   "[Active]  Other" above the page.
#ifndef TREVALO_PLATFORM_DIALOG_RENDER_H_
#define TREVALO_PLATFORM_DIALOG_RENDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog_driver.h"

namespace platform {

// One thing drawn, in drawing order (frames before what they hold).
struct DrawnItem {
  enum class Shape : uint8_t {
    kText, kEdit, kButton, kDefaultButton, kCheckBox, kRadioButton, kGroupBox,
    kListBox, kCheckList, kIcon, kTab, kPage,
  };
  Shape shape = Shape::kText;
  int id = -1;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::string text;                  // CP1252, access-key markers removed
  uint32_t style = 0;
  bool checked = false;              // check boxes, radio buttons, the showing tab
  bool enabled = true;
  std::vector<ListLine> lines;
};

struct DialogLayout {
  std::string caption;  // CP1252
  int cx = 0, cy = 0;   // the client area, dialog units
  std::vector<DrawnItem> items;
};

// Hidden controls are left out. A sheet (its snapshot has the whole
// sheet's size and the showing page's controls, placed in the page) gets
// its tabs, a frame around the page and OK, Cancel and Apply below it
// (unless the snapshot holds them already).
DialogLayout LayOutDialog(const DialogSnapshot& dialog);

// UTF-8, one line per row, a frame with the caption in its top line; no
// trailing blanks.
std::string RenderDialogText(const DialogSnapshot& dialog);
// A standalone UTF-8 SVG document.
std::string RenderDialogSvg(const DialogSnapshot& dialog);

}  // namespace platform

#endif  // TREVALO_PLATFORM_DIALOG_RENDER_H_
