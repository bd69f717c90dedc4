// The settings record shown in the dialog's fields and taken back from them.
#include "app/forms/settings_dialog.h"

#include "app/folder_menu_entries.h"
#include "app/forms/settings_dialog_parts.h"
#include "app/program_settings.h"
#include "app/settings_rules.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/printer_list.h"

#include <algorithm>

namespace corvasta {

using namespace settings_dialog_parts;

namespace {

// A number field's value for the record: a stored value outside the field's
// range (which the field shows clamped) stays as stored until the user
// changes the field.
int SpinValue(const QSpinBox* field, int stored)
{
    // With a field from 0 to 100 and 500 stored, the field shows 100; that equals the clamped 500,
    // so 500 is returned. Once the user sets 50, 50 is returned. Only values are compared, so
    // changing the field and setting it back to 100 also keeps 500.
    return field->value() == std::clamp(stored, field->minimum(), field->maximum()) ? stored : field->value();
}

// A margin field's value for the record, as SpinValue: a stored margin the
// field cannot show stays until the user changes the field.
int MarginValue(const QDoubleSpinBox* field, int stored)
{
    // The comparison is made in the record's whole numbers and not in centimetres, so fractions of
    // a floating-point value cannot pass for a change by the user.
    const int shown = MarginOfCm(field->value());
    const int clamped = std::clamp(stored, MarginOfCm(field->minimum()), MarginOfCm(field->maximum()));
    return shown == clamped ? stored : shown;
}

}  // namespace

// Fills the pages from s and resets the dialog's own editing state (font, colours, password,
// update choice) along with them, since Store later reads that state too. The update address is
// not touched.
void TPrefsDialog::Load(const TQxSettings& s)
{
    const TPrinterSettings& p = s.PrinterSettings;
    // An unknown name makes findText return -1, which leaves the box without a selection instead
    // of silently showing another printer.
    c_->cxPrinter->setCurrentIndex(c_->cxPrinter->findText(p.PrtName, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    c_->edTop->setValue(MarginCm(p.Margins.Top));
    c_->edBottom->setValue(MarginCm(p.Margins.Bottom));
    c_->edLeft->setValue(MarginCm(p.Margins.Left));
    c_->edRight->setValue(MarginCm(p.Margins.Right));
    printFont_ = QFont(p.FontName, p.FontSize);
    // FontStyle is a set of bits: 1 bold, 2 italic, 4 underlined, 8 struck out. A stored 5 thus
    // shows as bold and underlined.
    printFont_.setBold(p.FontStyle & 1);
    printFont_.setItalic(p.FontStyle & 2);
    printFont_.setUnderline(p.FontStyle & 4);
    printFont_.setStrikeOut(p.FontStyle & 8);
    // Must be cleared at each Load, or a font picked in an earlier use of the dialog would count
    // as picked now.
    fontPicked_ = false;
    ShowPrintFont();
    (p.Orientation == poLandscape ? c_->rbLandscape : c_->rbPortrait)->setChecked(true);

    const TQxViewSettings& v = s.ViewSettings;
    (v.SizeProgress ? c_->rbFileSize : c_->rbFileCount)->setChecked(true);
    c_->cbStatusOnTop->setChecked(v.StatusOnTop);
    c_->cbSound->setChecked(v.PlaySound);
    c_->cbShowTips->setChecked(v.ShowToolTips);
    c_->cbNotifications->setChecked(v.ShowNotifications);
    // One-time requests: never shown as already asked for.
    c_->cbDefPos->setChecked(false);
    c_->cbDefSize->setChecked(false);
    // Both colours have to be in place before ShowCommentColors runs, as it takes no arguments.
    comBgCol_ = v.ComBgCol;
    comFgCol_ = v.ComFgCol;
    colorsPicked_ = false;
    ShowCommentColors();
    c_->reWait->setValue(v.AutoWaitTime);

    const TQxStartSettings& st = s.StartSettings;
    c_->cbSplash->setChecked(st.NoSplashScreen);
    c_->reStartup->setValue(st.StartupDelay);
    c_->cbNotify->setChecked(st.FailNotification);
    c_->cbScan->setChecked(st.ScanOnStart);
    checkUpdates_ = st.CheckUpdates;
    ShowUpdateCheck();
    const TProxyParams& proxy = st.ProxySettings;
    c_->cbProxy->setChecked(proxy.UseProxy);
    c_->edProxy->setText(proxy.Server);
    c_->rePort->setValue(proxy.Port);
    c_->edUser->setText(proxy.Username);
    proxyPwd_ = proxy.Password;
    ShowProxyPassword();

    const TQxShutdownSettings& sd = s.ShutdownSettings;
    (sd.DownMode == dmRestart ? c_->rbRestart : c_->rbPowerOff)->setChecked(true);
    c_->cbLock->setChecked(sd.LockComputer);
    c_->reDownDelay->setValue(sd.ShutdownDelay);

    const TQxCopySettings& c = s.CopySettings;
    // addItems appends, so without clearing first a second Load would show the types twice.
    c_->lbNoCompList->clear();
    c_->lbNoCompList->addItems(CommaItems(c.NoCompress));
    c_->reBufSize->setValue(BufferKiB(c.BufferSize));
    c_->reFtpBufSize->setValue(BufferKiB(c.FTPBufferSize));
    QRadioButton* comp[] = {c_->rbNoComp, c_->rbZipComp, c_->rbGzComp};
    // The mode serves as an index, so CompModeChoice has to give 0, 1 or 2 for whatever number is
    // stored.
    comp[CompModeChoice(c.CompMode)]->setChecked(true);

    const TQxSecCopySettings& sc = s.SecCopySettings;
    c_->edBakPrefix->setText(sc.BakPrefix);
    c_->edBakSuffix->setText(sc.BakSuffix);
    c_->edSyncPrefix->setText(sc.SyncPrefix);
    c_->edSyncSuffix->setText(sc.SyncSuffix);

    const TQxLogSettings& l = s.LogSettings;
    const TLogModeChoice log = SplitLogMode(l.LogMode);
    c_->cbLogMode->setCurrentIndex(log.Level);
    c_->cbWarning->setChecked(log.Warning);
    c_->cbVerify->setChecked(log.Verify);
    c_->cbRestore->setChecked(log.Restore);
    c_->cbCleanup->setChecked(log.Cleanup);
    c_->cbPrint->setChecked(log.Print);
    (log.TaskLog ? c_->rbTaskLog : c_->rbDefLog)->setChecked(true);
    c_->reSize->setValue(l.LogSize);
    (l.DecimalSizes ? c_->rbDecimal : c_->rbBinary)->setChecked(true);
    c_->edMailPrefix->setText(l.MailLogPrefix);
    c_->reCount->setValue(l.LogDelSettings.Count);
    // Mode 3 gives row 2. Values outside 1 to 4 are drawn to the nearest row: 0 shows the first, 9
    // the last.
    c_->cbTimeUnit->setCurrentIndex(std::clamp(l.LogDelSettings.Mode - 1, 0, 3));
    (l.LogDelSettings.Auto == 2 ? c_->rbLogDelAuto : c_->rbLogDelUser)->setChecked(true);
    // Called once the level, the boxes and the size units above are set, so that what depends on
    // them follows the loaded values.
    LogModeChanged();
    SizeUnitChanged();

    const TQxDirectories& d = s.Directories;
    // A Use flag that is off means that the folder came from the command line. The group is told
    // so, and Store leaves such a folder alone.
    FolderGroup(QStringLiteral("Task"), !d.UseTaskDir, d.TaskDir);
    FolderGroup(QStringLiteral("Log"), !d.UseLogDir, d.LogDir);
    FolderGroup(QStringLiteral("Temp"), !d.UseTempDir, d.TempDir);
    IniFolderGroup(d.IniLoc);

    const TQxOtherSettings& o = s.OtherSettings;
    c_->reMinPwd->setValue(o.MinPwdLength);
    c_->reMaxWait->setValue(o.MaxWaitTime);
    c_->cbWizard->setChecked(o.UseWizard);
    c_->cbSmtpLog->setChecked(o.SMTPLog);
    c_->cbVssLog->setChecked(o.VssLog);
    c_->edDefaultTask->setText(o.DefaultTask);
    c_->edDriveId->setText(o.DefDriveId);
    // Not a setting of the file: what the file managers' folders hold.
    const TFolderMenuBox box = FolderMenuBoxState(UserFolderMenuPlaces(), o.DefaultTask);
    c_->cbContextMenu->setEnabled(box.Enabled);
    c_->cbContextMenu->setChecked(box.Checked);
    c_->cbContextMenu->setToolTip(box.Tip);
    folderMenuShown_ = box.Checked;
}

// Expects s to hold the values that Load showed, because many fields are compared with what is
// still in s to find out whether the user changed them. Each comparison must therefore come before
// the assignment that overwrites the old value.
void TPrefsDialog::Store(TQxSettings& s) const
{
    TQxCopySettings& c = s.CopySettings;
    QStringList types;
    for (int i = 0; i < c_->lbNoCompList->count(); ++i) types << c_->lbNoCompList->item(i)->text();
    const QString noCompress = types.join(QLatin1Char(','));
    // The list shows the stored text split and sorted: unchanged, the text
    // stays as it was stored.
    QStringList stored = CommaItems(c.NoCompress);
    // Both lists are sorted, so only the contents count. With "zip,rar" stored and the rows rar
    // and zip shown, nothing is written; after adding 7z the text is rebuilt from the rows in
    // their shown order.
    stored.sort();
    QStringList shown = types;
    shown.sort();
    if (stored != shown) c.NoCompress = noCompress;
    // Compared in KiB, so a stored number of bytes that is no whole number of KiB is not rounded
    // by a mere OK.
    if (SpinValue(c_->reBufSize, BufferKiB(c.BufferSize)) != BufferKiB(c.BufferSize))
        c.BufferSize = BufferBytes(c_->reBufSize->value());
    if (SpinValue(c_->reFtpBufSize, BufferKiB(c.FTPBufferSize)) != BufferKiB(c.FTPBufferSize))
        c.FTPBufferSize = BufferBytes(c_->reFtpBufSize->value());
    c.CompMode = c_->rbNoComp->isChecked() ? 0 : c_->rbGzComp->isChecked() ? 2 : 1;

    TQxSecCopySettings& sc = s.SecCopySettings;
    sc.BakPrefix = SecCopyText(c_->edBakPrefix->text(), QStringLiteral("~"));
    sc.SyncPrefix = SecCopyText(c_->edSyncPrefix->text(), QStringLiteral("_"));
    sc.BakSuffix = SecCopyText(c_->edBakSuffix->text(), QStringLiteral("bak"));
    sc.SyncSuffix = SecCopyText(c_->edSyncSuffix->text(), QStringLiteral("sync"));

    TQxViewSettings& v = s.ViewSettings;
    v.SizeProgress = c_->rbFileSize->isChecked();
    v.StatusOnTop = c_->cbStatusOnTop->isChecked();
    v.PlaySound = c_->cbSound->isChecked();
    // Has to run before ShowToolTips is assigned below: the last argument compares the box with
    // the old value, and would otherwise never see a change.
    v.WindowActions =
        WindowActionsOf(c_->cbDefPos->isChecked(), c_->cbDefSize->isChecked(), c_->cbShowTips->isChecked() != v.ShowToolTips);
    v.ShowToolTips = c_->cbShowTips->isChecked();
    v.ComBgCol = comBgCol_;
    v.ComFgCol = comFgCol_;
    // The result of adding the background colour is the input for adding the text colour, so both
    // end up in CustomCols. Without a pick the custom colours stay as they are.
    if (colorsPicked_) v.CustomCols = AddCustomColor(AddCustomColor(v.CustomCols, comBgCol_, 0), comFgCol_, 1);
    v.ShowNotifications = c_->cbNotifications->isChecked();
    v.AutoWaitTime = SpinValue(c_->reWait, v.AutoWaitTime);

    TQxStartSettings& st = s.StartSettings;
    st.NoSplashScreen = c_->cbSplash->isChecked();
    st.StartupDelay = SpinValue(c_->reStartup, st.StartupDelay);
    st.FailNotification = c_->cbNotify->isChecked();
    st.ScanOnStart = c_->cbScan->isChecked();
    st.CheckUpdates = CheckUpdatesOnOk(checkUpdates_, UpdateSource(), c_->cbUpdate->isChecked());
    TProxyParams& proxy = st.ProxySettings;
    proxy.UseProxy = c_->cbProxy->isChecked();
    // Blanks around the server name are cut off, while the user name is taken exactly as typed.
    proxy.Server = c_->edProxy->text().trimmed();
    proxy.Port = SpinValue(c_->rePort, proxy.Port);
    proxy.Username = c_->edUser->text();
    proxy.Password = proxyPwd_;

    TQxShutdownSettings& sd = s.ShutdownSettings;
    sd.LockComputer = c_->cbLock->isChecked();
    sd.ShutdownDelay = SpinValue(c_->reDownDelay, sd.ShutdownDelay);

    TQxLogSettings& l = s.LogSettings;
    TLogModeChoice log;
    log.Level = c_->cbLogMode->currentIndex();
    log.Warning = c_->cbWarning->isChecked();
    log.Verify = c_->cbVerify->isChecked();
    log.Restore = c_->cbRestore->isChecked();
    log.Cleanup = c_->cbCleanup->isChecked();
    log.Print = c_->cbPrint->isChecked();
    log.TaskLog = c_->rbTaskLog->isChecked();
    // Bits the page does not show (older or foreign ones) stay as stored.
    const int shownBits = 3 | 4 | 8 | 16 | 32 | 64 | 512;
    const int mode = ComposeLogMode(log);
    // The stored mode is split and composed again so that bits without a field do not count as a
    // change. The shown bits add up to 639: with 1025 stored and a new choice composing to 2, the
    // mask leaves 1024 and the result is 1026.
    if (mode != ComposeLogMode(SplitLogMode(l.LogMode))) l.LogMode = (l.LogMode & ~shownBits) | mode;
    l.LogSize = SpinValue(c_->reSize, l.LogSize);
    l.DecimalSizes = c_->rbDecimal->isChecked();
    l.MailLogPrefix = c_->edMailPrefix->text();
    TDateSelection& del = l.LogDelSettings;
    del.Count = SpinValue(c_->reCount, del.Count);
    // A unit the page cannot show (a damaged or foreign value) stays until
    // the user picks one.
    const int unit = c_->cbTimeUnit->currentIndex() + 1;
    // A stored 9 is shown as the fourth unit; left so, 4 equals the clamped 9 and 9 stays. Picking
    // the first unit stores 1.
    if (unit != std::clamp(del.Mode, 1, 4)) del.Mode = unit;
    del.Auto = c_->rbLogDelAuto->isChecked() ? 2 : 1;

    TQxDirectories& d = s.Directories;
    // With the default button checked an empty text is stored, not the default folder's path.
    // Folders given on the command line are skipped, so they do not end up in the record.
    if (d.UseTaskDir) d.TaskDir = c_->rbSelTaskDir->isChecked() ? c_->edTaskDir->text() : QString();
    if (d.UseLogDir) d.LogDir = c_->rbSelLogDir->isChecked() ? c_->edLogDir->text() : QString();
    if (d.UseTempDir) d.TempDir = c_->rbSelTempDir->isChecked() ? c_->edTempDir->text() : QString();

    TQxOtherSettings& o = s.OtherSettings;
    o.MinPwdLength = SpinValue(c_->reMinPwd, o.MinPwdLength);
    o.MaxWaitTime = SpinValue(c_->reMaxWait, o.MaxWaitTime);
    o.UseWizard = c_->cbWizard->isChecked();
    o.SMTPLog = c_->cbSmtpLog->isChecked();
    o.VssLog = c_->cbVssLog->isChecked();
    o.DefaultTask = c_->edDefaultTask->text();
    o.DefDriveId = DriveIdWithPlaceholder(c_->edDriveId->text());

    TPrinterSettings& p = s.PrinterSettings;
    // The printer page comes last because of the early return below. Anything to be stored for
    // another page must go above it, or it would be lost on a system without printers.
    const QStringList printers = SystemPrinterNames();
    // Without any printer nothing on the page could be chosen: all stays.
    if (printers.isEmpty()) return;
    p.PrtName = PrinterNameOnOk(printers, c_->cxPrinter->currentText(), p.PrtName);
    p.Margins.Top = MarginValue(c_->edTop, p.Margins.Top);
    p.Margins.Bottom = MarginValue(c_->edBottom, p.Margins.Bottom);
    p.Margins.Left = MarginValue(c_->edLeft, p.Margins.Left);
    p.Margins.Right = MarginValue(c_->edRight, p.Margins.Right);
    if (fontPicked_) {
        p.FontName = printFont_.family();
        p.FontSize = printFont_.pointSize();
        // Composes the same four style bits that Load takes apart, so the two have to change
        // together.
        p.FontStyle = FontStyleBits(printFont_.bold(), printFont_.italic(), printFont_.underline(), printFont_.strikeOut());
    }
    p.Orientation = c_->rbLandscape->isChecked() ? poLandscape : poPortrait;
}

}  // namespace corvasta
