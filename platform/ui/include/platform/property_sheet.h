// Property sheets: a window with a tab per page and OK, Cancel and Apply.
//
// A page is described by a PROPSHEETPAGE (our own layout; on this 64-bit
// system dwSize holds sizeof(PROPSHEETPAGE), 88 bytes, with the header
// title fields), made into a page with CreatePropertySheetPage. Whoever
// offers pages (a shell extension's AddPages, say) hands them to the
// sheet's add-page function; PropertySheet shows the pages it got.
//
// A page's window is made when the page is first shown. What its dialog
// procedure sees: WM_INITDIALOG with lParam the page's PROPSHEETPAGE copy;
// WM_NOTIFY with a PSHNOTIFY from the sheet, whose answer goes in
// DWLP_MSGRESULT:
//   PSN_SETACTIVE   it is about to show; -1 keeps the sheet on its page
//   PSN_KILLACTIVE  it is about to be left (another tab, Apply, OK); TRUE
//                   means its fields are not valid and it stays
//   PSN_APPLY       write the changes back (lParam TRUE when OK closes):
//                   PSNRET_INVALID stops and shows this page,
//                   PSNRET_INVALID_NOCHANGEPAGE stops where the sheet is
//   PSN_QUERYCANCEL (the page showing) TRUE keeps the sheet open
//   PSN_RESET       Cancel closes the sheet
// A page sends PSM_CHANGED (wParam its own window) to its parent, the
// sheet, to enable Apply, PSM_UNCHANGED to take that back. Apply sends
// PSN_APPLY to every page that was created, in tab order, and disables
// itself; OK does the same, then closes; Cancel and Escape send PSN_RESET
// to those pages and close without applying.
//
// The page callback gets PSPCB_ADDREF (when the page is made),
// PSPCB_CREATE (before the page's window is made; 0 refuses it, and the
// page leaves the sheet) and PSPCB_RELEASE (once, when the page is
// destroyed, shown or not). With PSP_USEREFPARENT the counter pcRefParent
// points to goes up (atomically) while the page exists.
#ifndef TREVALO_PLATFORM_PROPERTY_SHEET_H_
#define TREVALO_PLATFORM_PROPERTY_SHEET_H_

#include <cstdint>
#include <vector>

#include "platform/module.h"
#include "platform/ui_types.h"

namespace platform {

// clang-format off
inline constexpr uint32_t PSP_DEFAULT      = 0x0000;
inline constexpr uint32_t PSP_DLGINDIRECT  = 0x0001;  // pszTemplate points to a DialogTemplate
inline constexpr uint32_t PSP_USETITLE     = 0x0008;
inline constexpr uint32_t PSP_HASHELP      = 0x0020;
inline constexpr uint32_t PSP_USEREFPARENT = 0x0040;
inline constexpr uint32_t PSP_USECALLBACK  = 0x0080;

inline constexpr UINT PSPCB_ADDREF  = 0;
inline constexpr UINT PSPCB_RELEASE = 1;
inline constexpr UINT PSPCB_CREATE  = 2;

inline constexpr UINT PSN_FIRST       = static_cast<UINT>(-200);
inline constexpr UINT PSN_SETACTIVE   = PSN_FIRST - 0;
inline constexpr UINT PSN_KILLACTIVE  = PSN_FIRST - 1;
inline constexpr UINT PSN_APPLY       = PSN_FIRST - 2;
inline constexpr UINT PSN_RESET       = PSN_FIRST - 3;
inline constexpr UINT PSN_HELP        = PSN_FIRST - 5;
inline constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;

inline constexpr LONG_PTR PSNRET_NOERROR              = 0;
inline constexpr LONG_PTR PSNRET_INVALID              = 1;
inline constexpr LONG_PTR PSNRET_INVALID_NOCHANGEPAGE = 2;

inline constexpr UINT PSM_SETCURSEL   = WM_USER + 101;
inline constexpr UINT PSM_CHANGED     = WM_USER + 104;  // wParam the page's window
inline constexpr UINT PSM_UNCHANGED   = WM_USER + 109;
inline constexpr UINT PSM_APPLY       = WM_USER + 110;
inline constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;  // wParam PSBTN_*

inline constexpr WPARAM PSBTN_OK       = 1;
inline constexpr WPARAM PSBTN_APPLYNOW = 4;
inline constexpr WPARAM PSBTN_CANCEL   = 5;

inline constexpr int ID_APPLY_NOW = 0x3021;  // the sheet's Apply button

inline constexpr uint32_t PSH_DEFAULT    = 0x0000;
inline constexpr uint32_t PSH_PROPTITLE  = 0x0001;  // "Properties for " + caption
inline constexpr uint32_t PSH_NOAPPLYNOW = 0x0080;
inline constexpr uint32_t PSH_MODELESS   = 0x0400;

inline constexpr int MAXPROPPAGES = 100;
// clang-format on

struct PROPSHEETPAGE;
struct PropertySheetPage;  // what CreatePropertySheetPage makes
using HPROPSHEETPAGE = PropertySheetPage*;
using LPFNPSPCALLBACK = UINT (*)(HWND, UINT message, PROPSHEETPAGE* page);
using LPFNADDPROPSHEETPAGE = int (*)(HPROPSHEETPAGE page, LPARAM param);  // nonzero: taken

struct PROPSHEETPAGE {
  uint32_t dwSize = sizeof(PROPSHEETPAGE);
  uint32_t dwFlags = PSP_DEFAULT;
  HMODULE hInstance = nullptr;      // whose resources hold the template
  const char* pszTemplate = nullptr;  // MAKEINTRESOURCE(id), a name, or a DialogTemplate* (PSP_DLGINDIRECT)
  const void* hIcon = nullptr;      // unused
  const char* pszTitle = nullptr;   // with PSP_USETITLE: the tab caption, or MAKEINTRESOURCE(string id)
  DLGPROC pfnDlgProc = nullptr;
  LPARAM lParam = 0;
  LPFNPSPCALLBACK pfnCallback = nullptr;  // with PSP_USECALLBACK
  UINT* pcRefParent = nullptr;      // with PSP_USEREFPARENT
  const char* pszHeaderTitle = nullptr;
  const char* pszHeaderSubTitle = nullptr;
};

// What a page's PSN_* notification points to. lParam: for PSN_APPLY, TRUE
// when OK is closing the sheet, FALSE for Apply.
struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam = 0;
};

// Copies page (dwSize bytes of it: a larger record keeps its owner's fields
// after ours) into a new page, finds its template and tab caption, and
// calls the callback with PSPCB_ADDREF. The template is a resource of
// hInstance's module (its TrevaloResources) or, with PSP_DLGINDIRECT, a
// DialogTemplate that outlives the page; the caption is pszTitle with
// PSP_USETITLE (text, or a string of the module), else the template's.
// Null with the last error set: ERROR_INVALID_PARAMETER for a bad record
// (no template or procedure; dwSize under 72 or over 4096, taken for
// garbage), ERROR_RESOURCE_NAME_NOT_FOUND or the module's lookup error.
HPROPSHEETPAGE CreatePropertySheetPage(const PROPSHEETPAGE* page);
// Destroys a page no sheet took: PSPCB_RELEASE, counter down. False with
// ERROR_INVALID_HANDLE for a page a sheet took or one already destroyed.
bool DestroyPropertySheetPage(HPROPSHEETPAGE page);

struct PROPSHEETHEADER {
  uint32_t dwSize = sizeof(PROPSHEETHEADER);
  uint32_t dwFlags = PSH_DEFAULT;
  HWND hwndParent = nullptr;
  HMODULE hInstance = nullptr;
  const char* pszCaption = nullptr;
  UINT nPages = 0;
  UINT nStartPage = 0;
  HPROPSHEETPAGE* phpage = nullptr;
};

// Shows the sheet, on nStartPage (or the first page). Modal: returns when
// it closes, 1 when a page applied (by Apply or OK), 0 when nothing was
// applied, -1 with ERROR_INVALID_PARAMETER on failure: a bad header, a
// handle that is no page made for a sheet, or no page could be created.
// The sheet owns every page it was given from here on, also when it
// fails, and destroys them all when it closes. With PSH_MODELESS returns
// the sheet's window at once; the thread's message loop serves it and OK
// or Cancel destroy it.
intptr_t PropertySheet(const PROPSHEETHEADER* header);

// An add-page function for hosts: param is a SheetPages*; refuses past
// MAXPROPPAGES.
struct SheetPages {
  std::vector<HPROPSHEETPAGE> pages;
};
int AddPageToList(HPROPSHEETPAGE page, LPARAM param);

// The sheet a page's window belongs to is its GetParent; the pages' windows
// of a sheet, created ones only, in tab order.
std::vector<HWND> GetSheetPages(HWND sheet);

}  // namespace platform

#endif  // TREVALO_PLATFORM_PROPERTY_SHEET_H_
