// Dialog templates, menu templates and icons: the resources a deliverable
// keeps as constant tables beside its string table (resources.h).
//
// A dialog template, as a deliverable writes it:
//   constexpr ControlTemplate kDebugControls[] = {
//       CheckBox(1083, "jclient", 10, 10, 60, 10),
//       DefButton(IDOK, "OK", 129, 7, 50, 14),
//   };
//   constexpr DialogTemplate kDialogs[] = {
//       Dialog(142, "Debug Logging", 186, 95, kDebugControls),
//   };
// Positions and sizes are in dialog units: a quarter of the dialog font's
// average character width horizontally, an eighth of its height vertically.
#ifndef TREVALO_PLATFORM_RESOURCE_TEMPLATES_H_
#define TREVALO_PLATFORM_RESOURCE_TEMPLATES_H_

#include <cstddef>
#include <cstdint>

namespace platform {

// clang-format off
// Window and control styles: the original platform's numbers, which
// templates and programs test.
inline constexpr uint32_t WS_CHILD         = 0x40000000;
inline constexpr uint32_t WS_VISIBLE       = 0x10000000;
inline constexpr uint32_t WS_DISABLED      = 0x08000000;
inline constexpr uint32_t WS_CAPTION       = 0x00C00000;
inline constexpr uint32_t WS_BORDER        = 0x00800000;
inline constexpr uint32_t WS_VSCROLL       = 0x00200000;
inline constexpr uint32_t WS_SYSMENU       = 0x00080000;
inline constexpr uint32_t WS_GROUP         = 0x00020000;
inline constexpr uint32_t WS_TABSTOP       = 0x00010000;
inline constexpr uint32_t WS_POPUP         = 0x80000000;
inline constexpr uint32_t DS_MODALFRAME    = 0x00000080;
inline constexpr uint32_t DS_SETFONT       = 0x00000040;
inline constexpr uint32_t DS_CONTEXTHELP   = 0x00002000;
inline constexpr uint32_t DS_CONTROL       = 0x00000400;  // a page inside a sheet

inline constexpr uint32_t ES_LEFT          = 0x0000;
inline constexpr uint32_t ES_MULTILINE     = 0x0004;
inline constexpr uint32_t ES_PASSWORD      = 0x0020;
inline constexpr uint32_t ES_AUTOHSCROLL   = 0x0080;
inline constexpr uint32_t ES_READONLY      = 0x0800;
inline constexpr uint32_t ES_WANTRETURN    = 0x1000;
inline constexpr uint32_t ES_NUMBER        = 0x2000;

inline constexpr uint32_t SS_LEFT          = 0x0000;
inline constexpr uint32_t SS_CENTER        = 0x0001;
inline constexpr uint32_t SS_RIGHT         = 0x0002;
inline constexpr uint32_t SS_ICON          = 0x0003;

inline constexpr uint32_t LBS_NOTIFY       = 0x0001;
inline constexpr uint32_t LBS_SORT         = 0x0002;
inline constexpr uint32_t LVS_REPORT       = 0x0001;
inline constexpr uint32_t LVS_SORTASCENDING = 0x0010;
// clang-format on

// A dialog, menu or icon is named by a number or by a name.
struct ResourceRef {
  uint32_t id = 0;             // used when name is null
  const char* name = nullptr;  // case-insensitive
  constexpr ResourceRef(uint32_t number) : id(number) {}  // NOLINT: numbers are the common case
  constexpr ResourceRef(const char* text) : name(text) {}  // NOLINT
};

// A resource number passed where a name is expected, as the original
// platform's page descriptions and calls carry it.
constexpr const char* MAKEINTRESOURCE(uint32_t id) { return reinterpret_cast<const char*>(uintptr_t(id)); }
constexpr bool IS_INTRESOURCE(const char* p) { return reinterpret_cast<uintptr_t>(p) <= 0xFFFF; }
inline ResourceRef ResourceRefFrom(const char* p) {
  return IS_INTRESOURCE(p) ? ResourceRef(uint32_t(reinterpret_cast<uintptr_t>(p))) : ResourceRef(p);
}

enum class ControlKind : uint32_t {
  kLabel = 1,      // static text
  kEdit = 2,
  kButton = 3,     // push button
  kDefButton = 4,  // the default push button (Enter)
  kCheckBox = 5,
  kRadioButton = 6,
  kGroupBox = 7,
  kListBox = 8,
  kCheckList = 9,  // a list view with a check box per line
  kIcon = 10,      // static icon: text holds the icon's number in decimal
};

// One control of a dialog template. Plain C layout: templates cross a
// library boundary inside the resource table.
struct ControlTemplate {
  ControlKind kind;
  int32_t id;          // -1: none (labels, group boxes)
  const char* text;    // CP1252; empty for none
  int16_t x, y, cx, cy;  // dialog units
  uint32_t style;      // WS_*, ES_*, SS_*, LBS_*; WS_CHILD is implied
};

struct DialogTemplate {
  uint32_t id;          // resource number; 0 when only named
  const char* name;     // resource name, or null
  const char* caption;  // CP1252
  int16_t cx, cy;       // dialog units
  const char* font;     // face name, e.g. "MS Sans Serif"
  uint16_t point_size;
  uint32_t style;       // WS_*, DS_*
  const ControlTemplate* controls;
  size_t control_count;
};

// clang-format off
inline constexpr uint32_t MF_STRING     = 0x0000;
inline constexpr uint32_t MF_GRAYED     = 0x0001;
inline constexpr uint32_t MF_DISABLED   = 0x0002;
inline constexpr uint32_t MF_CHECKED    = 0x0008;
inline constexpr uint32_t MF_POPUP      = 0x0010;
inline constexpr uint32_t MF_SEPARATOR  = 0x0800;
inline constexpr uint32_t MFS_DEFAULT   = 0x1000;
// clang-format on

// A menu as a flattened tree: each item's depth says which pop-up holds it
// (depth 0: the menu bar itself; an item with MF_POPUP opens the items of
// depth + 1 that follow it).
struct MenuItemTemplate {
  uint16_t depth;
  uint32_t flags;     // MF_*
  uint32_t command;   // 0 for pop-ups and separators
  const char* text;   // CP1252; '&' marks the access key
};

struct MenuTemplate {
  uint32_t id;
  const char* name;
  const MenuItemTemplate* items;
  size_t item_count;
};

// An icon: an image of our own making, as its file's bytes.
struct IconResource {
  uint32_t id;
  const char* name;
  const char* media_type;  // "image/png" or "image/svg+xml"
  const unsigned char* data;
  size_t size;
};

// Builders, so that a template reads like the table it is.
constexpr ControlTemplate Label(const char* text, int x, int y, int cx, int cy, uint32_t style = SS_LEFT,
                                int id = -1) {
  return {ControlKind::kLabel, id, text, int16_t(x), int16_t(y), int16_t(cx), int16_t(cy), style | WS_VISIBLE};
}
constexpr ControlTemplate Edit(int id, int x, int y, int cx, int cy,
                               uint32_t style = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP) {
  return {ControlKind::kEdit, id, "", int16_t(x), int16_t(y), int16_t(cx), int16_t(cy), style | WS_VISIBLE};
}
constexpr ControlTemplate Button(int id, const char* text, int x, int y, int cx, int cy,
                                 uint32_t style = WS_TABSTOP | WS_VISIBLE) {
  return {ControlKind::kButton, id, text, int16_t(x), int16_t(y), int16_t(cx), int16_t(cy), style};
}
constexpr ControlTemplate DefButton(int id, const char* text, int x, int y, int cx, int cy,
                                    uint32_t style = WS_TABSTOP | WS_VISIBLE) {
  return {ControlKind::kDefButton, id, text, int16_t(x), int16_t(y), int16_t(cx), int16_t(cy), style};
}
constexpr ControlTemplate CheckBox(int id, const char* text, int x, int y, int cx, int cy,
                                   uint32_t style = WS_TABSTOP | WS_VISIBLE) {
  return {ControlKind::kCheckBox, id, text, int16_t(x), int16_t(y), int16_t(cx), int16_t(cy), style};
}
constexpr ControlTemplate RadioButton(int id, const char* text, int x, int y, int cx, int cy,
                                      uint32_t style = WS_VISIBLE) {
  return {ControlKind::kRadioButton, id, text, int16_t(x), int16_t(y), int16_t(cx), int16_t(cy), style};
}
constexpr ControlTemplate GroupBox(const char* text, int x, int y, int cx, int cy, int id = -1) {
  return {ControlKind::kGroupBox, id, text, int16_t(x), int16_t(y), int16_t(cx), int16_t(cy), WS_VISIBLE};
}
constexpr ControlTemplate ListBox(int id, int x, int y, int cx, int cy,
                                  uint32_t style = LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP) {
  return {ControlKind::kListBox, id, "", int16_t(x), int16_t(y), int16_t(cx), int16_t(cy), style | WS_VISIBLE};
}
constexpr ControlTemplate CheckList(int id, int x, int y, int cx, int cy,
                                    uint32_t style = LVS_REPORT | WS_BORDER | WS_TABSTOP) {
  return {ControlKind::kCheckList, id, "", int16_t(x), int16_t(y), int16_t(cx), int16_t(cy), style | WS_VISIBLE};
}
constexpr ControlTemplate Icon(const char* icon_number, int x, int y, int id = -1) {
  return {ControlKind::kIcon, id, icon_number, int16_t(x), int16_t(y), 21, 20, SS_ICON | WS_VISIBLE};
}

inline constexpr uint32_t kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
inline constexpr uint32_t kPageStyle = WS_CHILD | DS_CONTROL | DS_SETFONT;

template <size_t N>
constexpr DialogTemplate Dialog(uint32_t id, const char* caption, int cx, int cy,
                                const ControlTemplate (&controls)[N], uint32_t style = kDialogStyle,
                                const char* font = "MS Sans Serif", uint16_t point_size = 8) {
  return {id, nullptr, caption, int16_t(cx), int16_t(cy), font, point_size, style, controls, N};
}

template <size_t N>
constexpr MenuTemplate Menu(uint32_t id, const MenuItemTemplate (&items)[N]) {
  return {id, nullptr, items, N};
}

}  // namespace platform

#endif  // TREVALO_PLATFORM_RESOURCE_TEMPLATES_H_
