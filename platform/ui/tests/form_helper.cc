// A program that shows a dialog or a property sheet from templates through
// the process's presenter (the terminal one), for the tests that drive it
// as a person would; it writes what its procedures saw to a file.
//   ui_form_helper dialog|sheet <result file>
#include <cstdio>
#include <string>

#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/message_queue.h"
#include "platform/property_sheet.h"

using namespace platform;

namespace {

// These ids match those used by SampleDialog in fake_dialog.h, so tests address the same controls
// in both.
constexpr int kName = 101, kVerbose = 102, kDaily = 103, kWeekly = 104, kAgents = 105, kLanguage = 106;
constexpr int kSelectAll = 3;

// clang-format off
constexpr ControlTemplate kSampleControls[] = {
    Icon("102", 8, 6),
    Label("&Name:", 36, 10, 30, 8),
    Edit(kName, 68, 8, 70, 12),
    CheckBox(kVerbose, "&Verbose", 36, 26, 60, 10),
    GroupBox("Interval", 8, 40, 90, 36),
    RadioButton(kDaily, "Daily", 14, 52, 60, 10, WS_VISIBLE | WS_GROUP | WS_TABSTOP),
    RadioButton(kWeekly, "Weekly", 14, 62, 60, 10),
    Label("Agents:", 104, 40, 40, 8),
    CheckList(kAgents, 104, 50, 92, 34),
    Label("Language:", 8, 82, 40, 8),
    ListBox(kLanguage, 8, 92, 90, 22),
    DefButton(IDOK, "OK", 144, 6, 50, 14),
    Button(IDCANCEL, "Cancel", 144, 23, 50, 14),
    Button(kSelectAll, "Select &All", 104, 96, 50, 14),
};
// The controls and the 200 by 118 size match SampleDialog's snapshot.
constexpr DialogTemplate kSample = Dialog(200, "Sample", 200, 118, kSampleControls);

constexpr ControlTemplate kGeneralControls[] = {
    Label("Comment:", 8, 10, 40, 8),
    Edit(201, 50, 8, 120, 12),
};
constexpr ControlTemplate kUnixControls[] = {
    Label("Shell:", 8, 10, 40, 8),
    Edit(301, 50, 8, 120, 12),
    CheckBox(302, "Locked", 8, 28, 60, 10),
};
// Both pages are 180 by 60 and use kPageStyle.
constexpr DialogTemplate kGeneral = Dialog(201, "General", 180, 60, kGeneralControls, kPageStyle);
constexpr DialogTemplate kUnix = Dialog(202, "Unix", 180, 60, kUnixControls, kPageStyle);
// clang-format on

std::FILE* result = nullptr;

// Writes to the .partial file that main opens before any procedure can run.
void Log(const std::string& line) { std::fprintf(result, "%s\n", line.c_str()); }

intptr_t SampleProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      SetDlgItemText(dialog, kName, "Ann");
      // Checks kWeekly and unchecks the other radio in the range 103 to 104.
      CheckRadioButton(dialog, kDaily, kWeekly, kWeekly);
      HWND agents = GetDlgItem(dialog, kAgents);
      for (const char* agent : {"Files", "Mail", "Web"}) ListInsertLine(agents, agent, 0);
      // Items 0 and 2 are checked, so with no changes the agents line reads "101".
      ListSetLineChecked(agents, 0, true);
      ListSetLineChecked(agents, 2, true);
      SendDlgItemMessage(dialog, kLanguage, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("English"));
      SendDlgItemMessage(dialog, kLanguage, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("German"));
      SendDlgItemMessage(dialog, kLanguage, LB_SETCURSEL, 0, 0);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        // Returning TRUE marks the command as handled, and the dialog stays open.
        case kSelectAll: {
          CheckDlgButton(dialog, kVerbose, BST_CHECKED);
          HWND agents = GetDlgItem(dialog, kAgents);
          for (int i = 0; i < ListLineCount(agents); ++i) ListSetLineChecked(agents, i, true);
          return TRUE;
        }
        // The fields are read before EndDialog. For example, with Weekly still chosen the log gets
        // "weekly 1".
        case IDOK: {
          std::string agents;
          HWND list = GetDlgItem(dialog, kAgents);
          for (int i = 0; i < ListLineCount(list); ++i) agents += ListLineChecked(list, i) ? "1" : "0";
          Log("name " + GetDlgItemText(dialog, kName));
          Log("verbose " + std::to_string(IsDlgButtonChecked(dialog, kVerbose)));
          Log("weekly " + std::to_string(IsDlgButtonChecked(dialog, kWeekly)));
          Log("agents " + agents);
          // Logs the selected index: 0 for English, or LB_ERR (-1) when nothing is selected.
          Log("language " + std::to_string(SendDlgItemMessage(dialog, kLanguage, LB_GETCURSEL, 0, 0)));
          EndDialog(dialog, IDOK);
          return TRUE;
        }
      }
      // Every other command, Cancel included, returns FALSE and is left unhandled here.
      return FALSE;
  }
  return FALSE;
}

// A page: a change enables Apply; Apply is logged with the page's fields.
intptr_t PageProc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      // Any edit change or button click sends PSM_CHANGED to the sheet, which enables Apply.
      if (HIWORD(wparam) == EN_CHANGE || HIWORD(wparam) == BN_CLICKED) {
        SendMessage(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      }
      return TRUE;
    case WM_NOTIFY:
      if (reinterpret_cast<NMHDR*>(lparam)->code == PSN_APPLY) {
        // Both pages share this procedure, so the page is identified by whether control 301
        // exists.
        bool unix_page = GetDlgItem(page, 301) != nullptr;
        Log(unix_page ? "apply unix: shell " + GetDlgItemText(page, 301) + ", locked " +
                            std::to_string(IsDlgButtonChecked(page, 302))
                      : "apply general: comment " + GetDlgItemText(page, 201));
        // PSNRET_NOERROR, stored through DWLP_MSGRESULT, accepts the apply.
        SetWindowLongPtr(page, DWLP_MSGRESULT, PSNRET_NOERROR);
        return TRUE;
      }
      return FALSE;
    case WM_INITDIALOG:
      // Only the Unix page has control 301.
      if (GetDlgItem(page, 301)) SetDlgItemText(page, 301, "/bin/sh");
      return TRUE;
  }
  return FALSE;
}

// The sheet: two pages from templates.
intptr_t ShowSheet() {
  PROPSHEETPAGE page;
  page.dwFlags = PSP_DLGINDIRECT;
  page.pfnDlgProc = PageProc;
  page.pszTemplate = reinterpret_cast<const char*>(&kGeneral);
  HPROPSHEETPAGE pages[2] = {CreatePropertySheetPage(&page), nullptr};
  // The same PROPSHEETPAGE struct is reused for the second page after the first page has been
  // created from it.
  page.pszTemplate = reinterpret_cast<const char*>(&kUnix);
  pages[1] = CreatePropertySheetPage(&page);
  PROPSHEETHEADER header;
  // PSH_PROPTITLE builds the caption "Properties for Ann", the caption SampleSheet expects.
  header.dwFlags = PSH_PROPTITLE;
  header.pszCaption = "Ann";
  header.nPages = 2;
  header.phpage = pages;
  return PropertySheet(&header);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ui_form_helper dialog|sheet <result file>\n");
    return 2;
  }
  // Written under another name and renamed: a reader never sees half of it.
  std::string partial = std::string(argv[2]) + ".partial";
  result = std::fopen(partial.c_str(), "w");
  if (result == nullptr) return 1;
  // Any mode other than "sheet" shows the dialog.
  intptr_t answer =
      std::string(argv[1]) == "sheet" ? ShowSheet() : DialogBoxIndirectParam(kSample, nullptr, SampleProc, 0);
  // The result line comes last, after everything the procedures logged.
  std::fprintf(result, "result %ld\n", long(answer));
  if (std::fclose(result) != 0) return 1;
  // The exit code is 2 for bad usage, 1 for a file failure and 0 once the file is renamed.
  return std::rename(partial.c_str(), argv[2]) == 0 ? 0 : 1;
}
