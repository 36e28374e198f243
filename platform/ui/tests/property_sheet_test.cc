/*
 * Tests property sheet pages and sheets by recording what each page hears. Describe builds page
 * records that point at a PageRole; its fields give the answer to each notification and its Log
 * appends to a vector shared by the test's pages. Each test then compares the exact sequence of
 * callbacks and notifications. CreatePropertySheetPage raises the caller's count through
 * pcRefParent and calls the addref callback. The sheet calls create when a page is first shown,
 * and calls release, with destroy first for pages that were made, as it lets the page go. The
 * handler registered with OnDialog acts as the person at the sheet: it takes snapshots, types,
 * selects pages and presses buttons.
 */
#include "platform/property_sheet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialog.h"
#include "platform/error_codes.h"
#include "platform/last_error.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/module.h"
#include "platform/presenter.h"
#include "platform/window.h"

namespace {

using namespace platform;

// Sets the presenter for one test and clears it on destruction, so an early return from a failed
// ASSERT still removes it.
class PresenterScope {
 public:
  explicit PresenterScope(std::shared_ptr<Presenter> p) { SetPresenter(std::move(p)); }
  ~PresenterScope() { SetPresenter(nullptr); }
};

// This edit is on the General page, so typing into it works only while that page is active.
constexpr int kNameEdit = 101;
// The id of the second control on dialog template 106 in the ui_test_pages module, not on this
// file's templates.
constexpr int kShellEdit = 201;

constexpr ControlTemplate kGeneralControls[] = {
    Label("Name:", 7, 10, 40, 8),
    Edit(kNameEdit, 50, 8, 120, 12),
    CheckBox(102, "Disabled", 50, 26, 80, 10),
};
// The template caption becomes the tab title unless PSP_USETITLE is set. In TwoPagesApplyThenOK,
// "Extra" shows as "More".
constexpr DialogTemplate kGeneral = Dialog(0, "General", 180, 100, kGeneralControls, kPageStyle);
constexpr ControlTemplate kExtraControls[] = {Edit(301, 10, 10, 100, 12)};
constexpr DialogTemplate kExtra = Dialog(0, "Extra", 120, 60, kExtraControls, kPageStyle);

// What a page does and says: its answers to the sheet, and everything it
// heard, in one log shared by the pages of a test.
struct PageRole {
  // Prefix for every log line, as in "general: init".
  const char* name;
  // Not owned: the vector must outlive every page that points at this role.
  std::vector<std::string>* log;
  // Returned for PSPCB_CREATE. A value of 0 drops the page from the sheet, and a sheet whose pages
  // all refuse fails with -1.
  UINT allow_create = 1;
  // Answer to PSN_SETACTIVE: 0 lets the page show, and -1 keeps the sheet on the current page.
  LONG_PTR set_active = 0;
  // TRUE answers PSN_KILLACTIVE as invalid fields, so the sheet will not leave the page.
  LONG_PTR kill_active = FALSE;
  // PSNRET_INVALID makes the sheet go back to the refusing page. PSNRET_INVALID_NOCHANGEPAGE keeps
  // whichever page is active.
  LONG_PTR apply = PSNRET_NOERROR;
  // TRUE answers PSN_QUERYCANCEL by keeping the sheet open.
  LONG_PTR query_cancel = FALSE;
  void Log(const std::string& what) const { log->push_back(std::string(name) + ": " + what); }
};

// A page procedure as the page extensions write them: its description in
// DWLP_USER from WM_INITDIALOG on, any command makes the sheet's Apply
// available.
intptr_t PageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  // Read before the switch. Until WM_INITDIALOG stores the role, DWLP_USER does not hold it yet,
  // which is why the init case uses the record's lParam directly.
  auto* role = reinterpret_cast<PageRole*>(GetWindowLongPtr(page, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG: {
      const auto* record = reinterpret_cast<const PROPSHEETPAGE*>(lparam);
      // The record's lParam is the PageRole pointer that Describe stored, so every later message
      // finds its role here.
      SetWindowLongPtr(page, DWLP_USER, record->lParam);
      reinterpret_cast<PageRole*>(record->lParam)->Log("init");
      return TRUE;
    }
    case WM_COMMAND:
      // Only edit changes tell the sheet. The page handle goes as wParam so the sheet knows which
      // page changed, and that enables Apply.
      if (HIWORD(wparam) == EN_CHANGE) SendMessage(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      return TRUE;
    case WM_NOTIFY: {
      const auto* note = reinterpret_cast<const PSHNOTIFY*>(lparam);
      LONG_PTR answer = 0;
      switch (note->hdr.code) {
        case PSN_SETACTIVE: role->Log("set active"); answer = role->set_active; break;
        case PSN_KILLACTIVE: role->Log("kill active"); answer = role->kill_active; break;
        // The notification's lParam is nonzero when OK applies and closes, and zero for the Apply
        // button alone.
        case PSN_APPLY: role->Log(note->lParam ? "apply, closing" : "apply"); answer = role->apply; break;
        // Reset has no answer, so 0 is written as the result.
        case PSN_RESET: role->Log("reset"); break;
        case PSN_QUERYCANCEL: role->Log("query cancel"); answer = role->query_cancel; break;
        // Notifications not listed are left unhandled rather than answered with 0.
        default: return FALSE;
      }
      // On every handled notification, the sheet named in hwndFrom already lists at least one
      // page.
      EXPECT_EQ(GetSheetPages(note->hdr.hwndFrom).empty(), false);
      // Dialog procedures return their answer through DWLP_MSGRESULT. Returning TRUE says the
      // message was handled, so the sheet reads that value.
      SetWindowLongPtr(page, DWLP_MSGRESULT, answer);
      return TRUE;
    }
    case WM_DESTROY:
      role->Log("destroy");
      return FALSE;
    default:
      return FALSE;
  }
}

UINT PageCallback(HWND, UINT message, PROPSHEETPAGE* record) {
  auto* role = reinterpret_cast<PageRole*>(record->lParam);
  // Indexed by the callback message, so the words' order follows the values of PSPCB_ADDREF,
  // PSPCB_RELEASE and PSPCB_CREATE.
  static constexpr const char* kWords[] = {"addref", "release", "create"};
  role->Log(std::string("callback ") + kWords[message]);
  // Only create can be refused; addref and release always get 1.
  return message == PSPCB_CREATE ? role->allow_create : 1;
}

// A page on an indirect template, counted in refs.
PROPSHEETPAGE Describe(const DialogTemplate& dialog, PageRole* role, UINT* refs) {
  PROPSHEETPAGE record;
  // PSP_DLGINDIRECT makes pszTemplate a DialogTemplate pointer rather than a resource name.
  // PSP_USECALLBACK brings in PageCallback, and PSP_USEREFPARENT counts the page in *refs.
  record.dwFlags = PSP_DLGINDIRECT | PSP_USECALLBACK | PSP_USEREFPARENT;
  record.pszTemplate = reinterpret_cast<const char*>(&dialog);
  record.pfnDlgProc = PageProc;
  record.lParam = reinterpret_cast<LPARAM>(role);
  record.pfnCallback = PageCallback;
  // The counter is shared by every page made from this record and must outlive them; each test
  // checks it returns to 0.
  record.pcRefParent = refs;
  return record;
}

// The vector is a by-value copy that lives for the whole call, so phpage stays valid. The result
// is 1 after OK, 0 after Cancel and -1 on failure; with PSH_MODELESS it is the sheet's window
// handle.
intptr_t ShowSheet(std::vector<HPROPSHEETPAGE> pages, const char* caption, uint32_t flags = PSH_DEFAULT) {
  PROPSHEETHEADER header;
  header.dwFlags = flags;
  header.pszCaption = caption;
  header.nPages = static_cast<UINT>(pages.size());
  header.phpage = pages.data();
  return PropertySheet(&header);
}

TEST(PropertySheetPage, RecordLayout) {
  // Callers fill dwSize themselves and extensions are built apart from the
  // sheet: the record's layout is an interface.
  EXPECT_EQ(sizeof(PROPSHEETPAGE), 88u);
  // A default-built record already carries its own size, so Describe and the module test never set
  // dwSize.
  EXPECT_EQ(PROPSHEETPAGE().dwSize, 88u);
  struct Field {
    const char* name;
    size_t offset, expected;
  };
  const Field kFields[] = {
      {"dwFlags", offsetof(PROPSHEETPAGE, dwFlags), 4},
      {"hInstance", offsetof(PROPSHEETPAGE, hInstance), 8},
      {"pszTemplate", offsetof(PROPSHEETPAGE, pszTemplate), 16},
      {"hIcon", offsetof(PROPSHEETPAGE, hIcon), 24},
      {"pszTitle", offsetof(PROPSHEETPAGE, pszTitle), 32},
      {"pfnDlgProc", offsetof(PROPSHEETPAGE, pfnDlgProc), 40},
      {"lParam", offsetof(PROPSHEETPAGE, lParam), 48},
      {"pfnCallback", offsetof(PROPSHEETPAGE, pfnCallback), 56},
      {"pcRefParent", offsetof(PROPSHEETPAGE, pcRefParent), 64},
      {"pszHeaderTitle", offsetof(PROPSHEETPAGE, pszHeaderTitle), 72},
      {"pszHeaderSubTitle", offsetof(PROPSHEETPAGE, pszHeaderSubTitle), 80},
  };
  for (const Field& f : kFields) {
    EXPECT_EQ(f.offset, f.expected) << f.name;
  }
}

TEST(PropertySheetPage, MadeAndDestroyedOutsideASheet) {
  std::vector<std::string> log;
  PageRole role{"page", &log};
  UINT refs = 0;
  // A caller's own fields after the record travel with it.
  struct Extended {
    // The record comes first, so a PROPSHEETPAGE pointer to it is also a pointer to the Extended,
    // which the callback below relies on.
    PROPSHEETPAGE record;
    uint64_t own = 0x5EED;
  } extended{Describe(kGeneral, &role, &refs)};
  // dwSize covers the extra field. The callback reads own through the record it is handed, which
  // works only if all dwSize bytes come with it.
  extended.record.dwSize = sizeof(Extended);
  // A lambda without captures converts to the callback's function pointer type.
  extended.record.pfnCallback = [](HWND, UINT message, PROPSHEETPAGE* record) -> UINT {
    if (message == PSPCB_ADDREF) {
      EXPECT_EQ(reinterpret_cast<Extended*>(record)->own, 0x5EEDu);
    }
    return PageCallback(nullptr, message, record);
  };
  HPROPSHEETPAGE page = CreatePropertySheetPage(&extended.record);
  ASSERT_NE(page, nullptr);
  // Making the page counts it once; destroying it takes that count back.
  EXPECT_EQ(refs, 1u);
  EXPECT_TRUE(DestroyPropertySheetPage(page));
  EXPECT_EQ(refs, 0u);
  // No create callback, because the page was never shown in a sheet.
  EXPECT_EQ(log, (std::vector<std::string>{"page: callback addref", "page: callback release"}));
  // Destroyed is gone: the stale handle is refused, not used.
  SetLastError(0);
  EXPECT_FALSE(DestroyPropertySheetPage(page));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(PropertySheetPage, BadRecordsAreRefused) {
  std::vector<std::string> log;
  PageRole role{"page", &log};
  UINT refs = 0;
  struct Case {
    const char* what;
    void (*spoil)(PROPSHEETPAGE&);
    uint32_t error;
  };
  const Case kCases[] = {
      {"too short", [](PROPSHEETPAGE& r) { r.dwSize = offsetof(PROPSHEETPAGE, pszHeaderTitle) - 8; },
       ERROR_INVALID_PARAMETER},
      {"size of garbage", [](PROPSHEETPAGE& r) { r.dwSize = 0xFFFFFFF0; }, ERROR_INVALID_PARAMETER},
      {"no template", [](PROPSHEETPAGE& r) { r.pszTemplate = nullptr; }, ERROR_INVALID_PARAMETER},
      {"no procedure", [](PROPSHEETPAGE& r) { r.pfnDlgProc = nullptr; }, ERROR_INVALID_PARAMETER},
      {"number without a module",
       [](PROPSHEETPAGE& r) {
         // Without PSP_DLGINDIRECT the template is a resource number. Describe set no hInstance to
         // find it in, so the record is refused.
         r.dwFlags &= ~PSP_DLGINDIRECT;
         r.pszTemplate = MAKEINTRESOURCE(106);
       },
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case spoils a fresh record, so one case's change cannot leak into the next.
    PROPSHEETPAGE record = Describe(kGeneral, &role, &refs);
    c.spoil(record);
    SetLastError(0);
    EXPECT_EQ(CreatePropertySheetPage(&record), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(CreatePropertySheetPage(nullptr), nullptr);
  // Refused records never reach the callback or the counter: no addref happens before the checks.
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(refs, 0u);
}

TEST(PropertySheetPage, TemplateAndTitleFromAModule) {
  HMODULE module = LoadLibrary("ui_test_pages");
  ASSERT_NE(module, nullptr) << ModuleErrorText();
  PROPSHEETPAGE record;
  record.hInstance = module;
  record.pfnDlgProc = PageProc;
  // Resource 107 is absent from the module, so creation fails with the resource error rather than
  // a parameter error.
  record.pszTemplate = MAKEINTRESOURCE(107);  // not there
  SetLastError(0);
  EXPECT_EQ(CreatePropertySheetPage(&record), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);

  std::vector<std::string> log;
  PageRole role{"unix", &log};
  record.pszTemplate = MAKEINTRESOURCE(106);
  // The assignment replaces every flag. Without PSP_DLGINDIRECT or PSP_USECALLBACK, the template
  // and the title 5001 are resources in hInstance, and no callback lines appear in the log.
  record.dwFlags = PSP_USETITLE;
  record.pszTitle = MAKEINTRESOURCE(5001);
  record.lParam = reinterpret_cast<LPARAM>(&role);
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  // With PSH_PROPTITLE the sheet's caption is built around the given caption "someone", so the
  // handler is registered under the built caption.
  scripted->OnDialog("Properties for someone", [](DialogDriver& sheet) {
    DialogSnapshot shot = sheet.Snapshot();
    EXPECT_EQ(shot.pages, std::vector<std::string>{"Unix"});
    ASSERT_EQ(shot.controls.size(), 2u);
    EXPECT_EQ(shot.controls[1].id, kShellEdit);
    EXPECT_TRUE(sheet.Type(kShellEdit, "/bin/sh"));
    EXPECT_TRUE(sheet.Press(IDOK));
  });
  // The page handle goes straight into the sheet. The sheet releases it, so the test does not
  // destroy it.
  EXPECT_EQ(ShowSheet({CreatePropertySheetPage(&record)}, "someone", PSH_PROPTITLE), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"unix: init", "unix: set active", "unix: kill active",
                                           "unix: apply, closing", "unix: destroy"}));
  // The module is freed only after the sheet has returned and the page is gone.
  FreeLibrary(module);
}

TEST(PropertySheetPage, AddPageFunctionStopsAtTheLimit) {
  std::vector<std::string> log;
  PageRole role{"page", &log};
  UINT refs = 0;
  PROPSHEETPAGE record = Describe(kGeneral, &role, &refs);
  HPROPSHEETPAGE page = CreatePropertySheetPage(&record);
  // With no list the page is refused and stays the caller's to destroy.
  EXPECT_EQ(AddPageToList(page, 0), 0);  // no list: refused, still the caller's
  SheetPages list;
  // The list is filled with null entries up to one short of the limit, so the next add fills the
  // last slot and the one after is refused.
  list.pages.resize(MAXPROPPAGES - 1);
  EXPECT_EQ(AddPageToList(page, reinterpret_cast<LPARAM>(&list)), 1);
  HPROPSHEETPAGE over = CreatePropertySheetPage(&record);
  EXPECT_EQ(AddPageToList(over, reinterpret_cast<LPARAM>(&list)), 0);
  EXPECT_EQ(list.pages.size(), size_t(MAXPROPPAGES));
  EXPECT_EQ(list.pages.back(), page);
  // AddPageToList never takes ownership, so both pages must still be destroyed here to bring refs
  // back to 0.
  EXPECT_TRUE(DestroyPropertySheetPage(page));
  EXPECT_TRUE(DestroyPropertySheetPage(over));
  EXPECT_EQ(refs, 0u);
}

// The sheet of two pages a person works through: a change enables Apply,
// Apply reaches both pages, OK applies and closes, each page is released
// once.
TEST(PropertySheet, TwoPagesApplyThenOK) {
  std::vector<std::string> log;
  PageRole general{"general", &log};
  PageRole extra{"extra", &log};
  UINT refs = 0;
  PROPSHEETPAGE one = Describe(kGeneral, &general, &refs);
  PROPSHEETPAGE two = Describe(kExtra, &extra, &refs);
  two.dwFlags |= PSP_USETITLE;
  two.pszTitle = "More";
  std::vector<HPROPSHEETPAGE> pages = {CreatePropertySheetPage(&one), CreatePropertySheetPage(&two)};
  EXPECT_EQ(refs, 2u);
  // Clearing the log drops the addref lines, so the comparison below starts at the sheet.
  log.clear();

  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  scripted->OnDialog("Account", [&](DialogDriver& sheet) {
    DialogSnapshot shot = sheet.Snapshot();
    EXPECT_EQ(shot.pages, (std::vector<std::string>{"General", "More"}));
    EXPECT_EQ(shot.active_page, 0);
    EXPECT_FALSE(shot.apply_enabled);
    // Apply is disabled until a page reports a change, so pressing it fails.
    EXPECT_FALSE(sheet.Press(ID_APPLY_NOW));  // nothing to apply yet
    EXPECT_EQ(GetSheetPages(sheet.window()).size(), 1u);  // the second page is made when first shown

    EXPECT_TRUE(sheet.Type(kNameEdit, "jdoe"));
    EXPECT_TRUE(sheet.Snapshot().apply_enabled);
    EXPECT_TRUE(sheet.SelectPage(1));
    shot = sheet.Snapshot();
    EXPECT_EQ(shot.active_page, 1);
    ASSERT_EQ(shot.controls.size(), 1u);
    EXPECT_EQ(shot.controls[0].id, 301);
    EXPECT_EQ(GetSheetPages(sheet.window()).size(), 2u);
    // Typing fails because the edit's page is not the one showing.
    EXPECT_FALSE(sheet.Type(kNameEdit, "x"));  // on the page that does not show

    // Apply first asks the active page to give up with kill active, then applies every page made
    // so far, in page order. It also disables Apply again.
    EXPECT_TRUE(sheet.Press(ID_APPLY_NOW));
    EXPECT_FALSE(sheet.Snapshot().apply_enabled);
    EXPECT_TRUE(sheet.Press(IDOK));
    EXPECT_TRUE(sheet.ended());
  });
  EXPECT_EQ(ShowSheet(pages, "Account"), 1);
  // Each page made is destroyed, then released, in page order, after both have applied with
  // closing set.
  EXPECT_EQ(log, (std::vector<std::string>{
                     "general: callback create", "general: init", "general: set active",
                     "general: kill active", "extra: callback create", "extra: init", "extra: set active",
                     "extra: kill active", "general: apply", "extra: apply",
                     "extra: kill active", "general: apply, closing", "extra: apply, closing",
                     "general: destroy", "general: callback release", "extra: destroy",
                     "extra: callback release"}));
  EXPECT_EQ(refs, 0u);
  ASSERT_EQ(scripted->ended_dialogs().size(), 1u);
}

TEST(PropertySheet, CancelResetsWithoutApplying) {
  std::vector<std::string> log;
  PageRole general{"general", &log};
  PageRole extra{"extra", &log};
  UINT refs = 0;
  PROPSHEETPAGE one = Describe(kGeneral, &general, &refs);
  PROPSHEETPAGE two = Describe(kExtra, &extra, &refs);
  std::vector<HPROPSHEETPAGE> pages = {CreatePropertySheetPage(&one), CreatePropertySheetPage(&two)};
  log.clear();
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  scripted->OnDialog("Account", [](DialogDriver& sheet) {
    EXPECT_TRUE(sheet.Type(kNameEdit, "jdoe"));
    // Only the active page hears query cancel and reset; no page hears kill active or apply.
    EXPECT_TRUE(sheet.Close());  // Escape is Cancel
  });
  EXPECT_EQ(ShowSheet(pages, "Account"), 0);
  // The page never shown is released all the same, without a window.
  EXPECT_EQ(log, (std::vector<std::string>{"general: callback create", "general: init", "general: set active",
                                           "general: query cancel", "general: reset", "general: destroy",
                                           "general: callback release", "extra: callback release"}));
  EXPECT_EQ(refs, 0u);
}

TEST(PropertySheet, PagesThatRefuse) {
  struct Case {
    const char* what;
    void (*setup)(PageRole& general, PageRole& extra);
    void (*act)(DialogDriver& sheet);
    int active_after;  // -1: the sheet has closed
  };
  const Case kCases[] = {
      {"invalid fields keep the page",
       [](PageRole& g, PageRole&) { g.kill_active = TRUE; },
       [](DialogDriver& s) { EXPECT_FALSE(s.SelectPage(1)); }, 0},
      {"a page that will not show",
       [](PageRole&, PageRole& e) { e.set_active = -1; },
       [](DialogDriver& s) { EXPECT_FALSE(s.SelectPage(1)); }, 0},
      {"apply refused shows the page that refused",
       [](PageRole& g, PageRole&) { g.apply = PSNRET_INVALID; },
       [](DialogDriver& s) {
         // With general refusing apply, OK brings the sheet back to page 0 and leaves it open.
         EXPECT_TRUE(s.SelectPage(1));
         EXPECT_TRUE(s.Press(IDOK));
       },
       0},
      {"apply refused without changing page",
       [](PageRole& g, PageRole&) { g.apply = PSNRET_INVALID_NOCHANGEPAGE; },
       [](DialogDriver& s) {
         // With PSNRET_INVALID_NOCHANGEPAGE the sheet stays on page 1, the page that was showing.
         EXPECT_TRUE(s.SelectPage(1));
         EXPECT_TRUE(s.Press(IDOK));
       },
       1},
      {"cancel refused", [](PageRole& g, PageRole&) { g.query_cancel = TRUE; },
       [](DialogDriver& s) { EXPECT_TRUE(s.Press(IDCANCEL)); }, 0},
      {"a page whose callback refuses leaves the sheet",
       [](PageRole&, PageRole& e) { e.allow_create = 0; },
       [](DialogDriver& s) {
         // The refused page's tab leaves the sheet, so page 1 no longer exists to select.
         EXPECT_FALSE(s.SelectPage(1));
         EXPECT_EQ(s.Snapshot().pages.size(), 1u);
       },
       0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> log;
    PageRole general{"general", &log};
    PageRole extra{"extra", &log};
    c.setup(general, extra);
    UINT refs = 0;
    PROPSHEETPAGE one = Describe(kGeneral, &general, &refs);
    PROPSHEETPAGE two = Describe(kExtra, &extra, &refs);
    auto scripted = std::make_shared<ScriptedPresenter>();
    PresenterScope scope(scripted);
    scripted->OnDialog("Refusals", [&](DialogDriver& sheet) {
      c.act(sheet);
      // Every refusal leaves the sheet open; active_after gives the page it stays on.
      ASSERT_FALSE(sheet.ended());
      EXPECT_EQ(sheet.Snapshot().active_page, c.active_after);
      // Whatever a page refused, the sheet still closes when nothing stops it.
      general = PageRole{"general", &log};
      extra = PageRole{"extra", &log};
      EXPECT_TRUE(sheet.Press(IDCANCEL));
    });
    // The sheet ends by Cancel, so it returns 0. Every page is released whatever it refused.
    EXPECT_EQ(ShowSheet({CreatePropertySheetPage(&one), CreatePropertySheetPage(&two)}, "Refusals"), 0);
    EXPECT_EQ(refs, 0u);
  }
}

TEST(PropertySheet, BadHeadersFailAndFreeThePages) {
  std::vector<std::string> log;
  PageRole role{"page", &log};
  UINT refs = 0;
  PROPSHEETPAGE record = Describe(kGeneral, &role, &refs);
  SetLastError(0);
  // A null header fails with -1 and a parameter error; an empty page list also fails with -1.
  EXPECT_EQ(PropertySheet(nullptr), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(ShowSheet({}, "None"), -1);

  // A handle that is no page spoils the sheet; the good pages are released.
  HPROPSHEETPAGE good = CreatePropertySheetPage(&record);
  HPROPSHEETPAGE stale = CreatePropertySheetPage(&record);
  ASSERT_TRUE(DestroyPropertySheetPage(stale));
  // The stale handle fails the whole sheet, and the good page is released too, so refs is back to
  // 0.
  EXPECT_EQ(ShowSheet({good, stale}, "Bad"), -1);
  EXPECT_EQ(refs, 0u);

  // Pages that all refuse to be made: nothing to show.
  role.allow_create = 0;
  EXPECT_EQ(ShowSheet({CreatePropertySheetPage(&record)}, "Refused"), -1);
  EXPECT_EQ(refs, 0u);
}

TEST(PropertySheet, ModelessServedByTheThreadsLoop) {
  std::vector<std::string> log;
  PageRole general{"general", &log};
  UINT refs = 0;
  PROPSHEETPAGE one = Describe(kGeneral, &general, &refs);
  auto scripted = std::make_shared<ScriptedPresenter>();
  PresenterScope scope(scripted);
  // The handler runs on its own thread, waiting for the sheet by caption, while this thread pumps
  // the sheet's messages.
  std::thread person([&] {
    std::shared_ptr<DialogDriver> sheet = scripted->WaitForDialog("Live");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->Type(kNameEdit, "jdoe"));
    EXPECT_TRUE(sheet->Press(IDOK));
  });
  // A modeless sheet returns at once with its window, not a result.
  auto window = reinterpret_cast<HWND>(ShowSheet({CreatePropertySheetPage(&one)}, "Live", PSH_MODELESS));
  ASSERT_TRUE(IsWindow(window));
  MSG msg;
  // The loop runs until OK destroys the sheet. IsDialogMessage gets each message first, and only
  // messages it does not take are dispatched.
  while (IsWindow(window) && GetMessage(&msg, nullptr) > 0) {
    if (!IsDialogMessage(window, &msg)) DispatchMessage(&msg);
  }
  person.join();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(refs, 0u);
  // Release is the last thing a page hears, after its window is destroyed.
  EXPECT_EQ(log.back(), "general: callback release");
  EXPECT_NE(std::find(log.begin(), log.end(), "general: apply, closing"), log.end());
}

}  // namespace
