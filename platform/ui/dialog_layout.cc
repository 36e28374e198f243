// The layout both dialog pictures are drawn from.
#include <algorithm>
#include <string>

#include "platform/dialog_render.h"
#include "platform/message_box.h"
#include "platform/property_sheet.h"
#include "ui_text.h"

namespace platform {

namespace {

using Shape = DrawnItem::Shape;

// Each control kind maps to exactly one drawn shape, and a kind value outside the listed cases
// falls through to plain text at the end.
Shape ShapeOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::kLabel: return Shape::kText;
    case ControlKind::kEdit: return Shape::kEdit;
    case ControlKind::kButton: return Shape::kButton;
    case ControlKind::kDefButton: return Shape::kDefaultButton;
    case ControlKind::kCheckBox: return Shape::kCheckBox;
    case ControlKind::kRadioButton: return Shape::kRadioButton;
    case ControlKind::kGroupBox: return Shape::kGroupBox;
    case ControlKind::kListBox: return Shape::kListBox;
    case ControlKind::kCheckList: return Shape::kCheckList;
    case ControlKind::kIcon: return Shape::kIcon;
  }
  return Shape::kText;
}

// Frames go first so that what sits inside them is drawn over them.
bool IsFrame(Shape shape) { return shape == Shape::kGroupBox || shape == Shape::kPage; }

// Shifts the control by (dx, dy) into the picture's client coordinates. An edit's text is kept
// exactly as entered, while every other control's text goes through WithoutAccessKeys.
DrawnItem FromControl(const ControlState& c, int dx, int dy) {
  DrawnItem item;
  item.shape = ShapeOf(c.kind);
  item.id = c.id;
  item.x = c.x + dx;
  item.y = c.y + dy;
  item.cx = c.cx;
  item.cy = c.cy;
  item.text = c.kind == ControlKind::kEdit ? c.text : WithoutAccessKeys(c.text);
  item.style = c.style;
  item.checked = c.checked;
  item.enabled = c.enabled;
  item.lines = c.lines;
  return item;
}

// A linear scan of the snapshot's controls, comparing ids only.
bool HasControl(const DialogSnapshot& dialog, int id) {
  return std::any_of(dialog.controls.begin(), dialog.controls.end(),
                     [&](const ControlState& c) { return c.id == id; });
}

// Sheet chrome in dialog units, as the sheet lays itself out.
constexpr int kMargin = 7;
constexpr int kTabHeight = 14;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonGap = 4;

// A sheet's snapshot has the whole sheet's size and the showing page's
// controls, placed in the page.
void LayOutSheet(const DialogSnapshot& sheet, DialogLayout* layout) {
  // The page starts as the sheet less its chrome, then grows to hold every control's far edge. For
  // example, a 212 by 188 sheet gives a page of 198 by 188 - (21 + 14 + 14) = 139 before the
  // controls are checked.
  int page_cx = sheet.cx - 2 * kMargin;
  int page_cy = sheet.cy - (3 * kMargin + kTabHeight + kButtonHeight);
  for (const ControlState& c : sheet.controls) {
    page_cx = std::max(page_cx, c.x + c.cx);
    page_cy = std::max(page_cy, c.y + c.cy);
  }
  int tab_x = kMargin;
  for (size_t i = 0; i < sheet.pages.size(); ++i) {
    DrawnItem tab;
    tab.shape = Shape::kTab;
    tab.text = sheet.pages[i];
    tab.x = tab_x;
    tab.y = kMargin;
    // Each tab is 4 dialog units per character plus two characters of padding, so "General" is 4 *
    // 9 = 36 units wide. The next tab starts 4 units after it.
    tab.cx = 4 * (int(tab.text.size()) + 2);
    tab.cy = kTabHeight;
    tab.checked = int(i) == sheet.active_page;
    tab_x += tab.cx + 4;
    layout->items.push_back(std::move(tab));
  }
  const int page_x = kMargin, page_y = kMargin + kTabHeight;
  DrawnItem page;
  page.shape = Shape::kPage;
  page.x = page_x;
  page.y = page_y;
  // tab_x ends just past the last tab's 4-unit gap, so the page is never narrower than the row of
  // tabs.
  page.cx = std::max(page_cx, tab_x - kMargin);
  page.cy = page_cy;
  layout->items.push_back(page);
  for (const ControlState& c : sheet.controls) {
    if (c.visible) layout->items.push_back(FromControl(c, page_x, page_y));
  }
  // The picture's size comes from the page as widened above, not from sheet.cx, so an oversized
  // control or tab row widens the whole picture.
  layout->cx = page.x + page.cx + kMargin;
  int buttons_y = page.y + page.cy + kMargin;
  layout->cy = buttons_y + kButtonHeight + kMargin;
  // When the page's controls include an IDOK, the sheet adds no button row of its own. The button
  // row's height is still reserved in layout->cy.
  if (HasControl(sheet, IDOK)) return;
  struct SheetButton {
    int id;
    const char* text;
  };
  constexpr SheetButton kButtons[] = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}, {ID_APPLY_NOW, "Apply"}};
  // The three buttons are right-aligned to the margin. With cx 212, x starts at 212 - 7 - 150 - 8
  // = 47, the buttons sit at 47, 101 and 155, and the last one ends at 205, which is cx minus the
  // margin.
  int x = layout->cx - kMargin - 3 * kButtonWidth - 2 * kButtonGap;
  for (const SheetButton& b : kButtons) {
    DrawnItem button;
    button.shape = b.id == IDOK ? Shape::kDefaultButton : Shape::kButton;
    button.id = b.id;
    button.text = b.text;
    button.x = x;
    button.y = buttons_y;
    button.cx = kButtonWidth;
    button.cy = kButtonHeight;
    // OK and Cancel are always enabled, and Apply only when the sheet says so.
    button.enabled = b.id != ID_APPLY_NOW || sheet.apply_enabled;
    layout->items.push_back(std::move(button));
    x += kButtonWidth + kButtonGap;
  }
}

}  // namespace

// A snapshot with pages is laid out as a property sheet. Any other snapshot keeps its own size and
// its visible controls, unshifted, in snapshot order.
DialogLayout LayOutDialog(const DialogSnapshot& dialog) {
  DialogLayout layout;
  layout.caption = dialog.caption;  // captions show '&' as it is
  if (!dialog.pages.empty()) {
    LayOutSheet(dialog, &layout);
  } else {
    layout.cx = dialog.cx;
    layout.cy = dialog.cy;
    for (const ControlState& c : dialog.controls) {
      if (c.visible) layout.items.push_back(FromControl(c, 0, 0));
    }
  }
  // Being stable, the partition keeps the order among the frames and among everything else, so
  // tabs stay in page order and controls stay in snapshot order after the frames.
  std::stable_partition(layout.items.begin(), layout.items.end(),
                        [](const DrawnItem& item) { return IsFrame(item.shape); });
  return layout;
}

}  // namespace platform
