// Dialogs and property sheets as GTK windows, kept in step with their
// drivers. Runs on the GTK thread.
//
// Controls sit where the template puts them: dialog units become pixels
// through the dialog font's metrics (a unit is a quarter of its average
// character width, an eighth of its height). A person's actions go to the
// driver on a thread of the dialog's own, so the GTK thread never waits
// for a dialog procedure (which may itself wait for a message box).
#ifndef TREVALO_PLATFORM_GTK_DIALOG_WINDOW_H_
#define TREVALO_PLATFORM_GTK_DIALOG_WINDOW_H_

#include "gtk_headers.h"

#include <memory>
#include <string>

#include "platform/dialog_driver.h"

namespace platform::gtk {

void ShowDialogWindow(std::shared_ptr<DialogDriver> driver);
// Reads the dialog again and shows what changed.
void RefreshDialogWindow(HWND dialog);
void CloseDialogWindow(HWND dialog);
// The widget of control id in a shown dialog (for -1 or an unknown id
// the dialog's content); null when the dialog is not shown.
GtkWidget* DialogWidget(HWND dialog, int id);

}  // namespace platform::gtk

#endif  // TREVALO_PLATFORM_GTK_DIALOG_WINDOW_H_
