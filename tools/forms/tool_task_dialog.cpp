/*
 * Gathers a tool window's controls into one struct of pointers, looked up by class and object
 * name, beside those the caller passes in. A failed lookup ends the program, so no pointer found
 * here is null. The window keeps the widgets; the struct only points at them.
 */
#include "tools/forms/tool_task_dialog.h"

namespace corvasta {

namespace {

// A control both .ui files name alike. One missing is a mistake in a .ui
// file, which no user can mend: stop with its name rather than crash later.
template <class T>
T* Named(QWidget* window, const char* name)
{
    // Searches nested children too, and a control of the right name but another class counts as
    // missing.
    T* control = window->findChild<T*>(QLatin1String(name));
    if (!control) qFatal("The window %s has no control %s", qPrintable(window->objectName()), name);
    return control;
}

}  // namespace

TToolTaskControls FindToolTaskControls(QWidget* window, const TToolTaskOwnControls& own)
{
    TToolTaskControls c;
    static_cast<TToolTaskOwnControls&>(c) = own;
    // Matched to the fields by position alone: most are push buttons, so two swapped entries would
    // still compile.
    c.Frame = {Named<QPushButton>(window, "LoadBtn"),     Named<QPushButton>(window, "SaveBtn"),
               Named<QPushButton>(window, "SaveAsBtn"),   Named<QPushButton>(window, "bbtBack"),
               Named<QPushButton>(window, "btnSchedTask"), Named<QCheckBox>(window, "cbMail"),
               Named<QPushButton>(window, "MailBtn"),     Named<QPushButton>(window, "btnLog"),
               Named<QPushButton>(window, "bbtShowLog"),  Named<QAbstractButton>(window, "btFtp")};
    c.FtpBtn = Named<QRadioButton>(window, "rbFtp");
    c.FtpText = Named<QLineEdit>(window, "edtFtp");
    c.VolumeBtn = Named<QToolButton>(window, "btnVolume");
    c.AccountBtn = Named<QToolButton>(window, "btnAccount");
    c.AgeCount = Named<QSpinBox>(window, "reCount");
    c.AgeDate = Named<QDateEdit>(window, "DateTimePicker");
    c.DriveIdBtn = Named<QPushButton>(window, "bbtDriveId");
    c.FilterBtn = Named<QPushButton>(window, "FilterBtn");
    c.FilterText = Named<QLabel>(window, "FilterText");
    c.SecCopiesBtn = Named<QPushButton>(window, "btnBakCopies");
    c.BakSecText = Named<QLabel>(window, "laBakSec");
    c.SyncSecText = Named<QLabel>(window, "lasyncSec");
    c.LogText = Named<QLabel>(window, "lbProt");
    // The cbMail box found above under a second name, so Frame must be filled first.
    c.MailBox = c.Frame.MailBox;
    return c;
}

}  // namespace corvasta
