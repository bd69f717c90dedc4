/*
 * Turns the dialog's widgets into typed pointers that the dialog's code can use without looking
 * them up again, and turns comma-separated text into a clean list. TPageControls is filled once,
 * in its constructor, by searching the given dialog, so the pages must already have been built by
 * then. TPrefsDialog keeps it in c_; Load writes a settings record into these widgets and Store
 * reads them back. The list of types passes through CommaItems in both directions, so that stored
 * and shown types are compared in the same form.
 */
#pragma once
// What the settings dialog's parts share: the fields of its pages, found by
// their names, and the list form of the types stored without compression.
// Included only by the dialog's own files.
#include "app/forms/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringList>

namespace corvasta {

namespace settings_dialog_parts {

// Gives the items of a comma-separated text in their stored order, duplicates included. It is
// inline because a header function defined here would otherwise be defined once more in each
// source file that includes it.
inline QStringList CommaItems(const QString& text)
{
    QStringList items;
    // Empty parts are dropped by the split, but parts made only of blanks survive it, hence the
    // second test after trimming. For example "zip, ,rar ,,7z" splits into "zip", " ", "rar " and
    // "7z", and ends as zip, rar, 7z.
    for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty()) items << item.trimmed();
    // An empty text, or one of nothing but commas and blanks, gives an empty list.
    return items;
}

}  // namespace settings_dialog_parts

// Holds plain pointers and owns nothing: the widgets belong to the dialog's own object tree, so
// they must not be deleted here, and the pointers are good only as long as the dialog keeps its
// pages. The type is only declared in the dialog's header, so the code that creates or destroys c_
// must include this file.
struct TPrefsDialog::TPageControls {
    // The two buttons choose one Boolean, SizeProgress: by file size when rbFileSize is checked,
    // by file count otherwise. Store looks only at rbFileSize.
    QGroupBox* gbProgress = nullptr;
    QRadioButton* rbFileCount = nullptr;
    QRadioButton* rbFileSize = nullptr;
    QCheckBox* cbStatusOnTop = nullptr;
    QCheckBox* cbSound = nullptr;
    // Besides its own value, a change of this box against the stored one is passed on by Store as
    // part of the window actions.
    QCheckBox* cbShowTips = nullptr;
    QCheckBox* cbNotifications = nullptr;
    // This box and cbDefSize stand for actions to be done once, not for lasting values. Load
    // clears them and Store hands them to WindowActionsOf, so their state is not read back from
    // the record.
    QCheckBox* cbDefPos = nullptr;
    QCheckBox* cbDefSize = nullptr;
    // The colours themselves live in comBgCol_ and comFgCol_ of the dialog; Store reads those and
    // not this label.
    QLabel* paCommentColor = nullptr;
    QPushButton* bbBgCol = nullptr;
    QPushButton* bbFgCol = nullptr;
    QLabel* lareWait = nullptr;
    // As with the other number fields here, its range limits what can be shown, not what may be
    // stored: SpinValue keeps a stored number outside the range until the shown one changes.
    QSpinBox* reWait = nullptr;
    QLabel* laWaitUnit = nullptr;
    QCheckBox* cbSplash = nullptr;
    QLabel* lareStartup = nullptr;
    QSpinBox* reStartup = nullptr;
    QLabel* laStartupUnit = nullptr;
    QCheckBox* cbNotify = nullptr;
    QCheckBox* cbScan = nullptr;
    // While no update server is given this box is greyed, so its check mark alone does not tell
    // the user's choice. The choice is kept in checkUpdates_, and Store weighs both.
    QCheckBox* cbUpdate = nullptr;
    // Load does not fill this field from the settings record; the address reaches the dialog by
    // SetUpdateSource and is asked for by UpdateSource.
    QLineEdit* edUpdateUrl = nullptr;
    // Switches the proxy on or off without touching the fields below: Store takes server, port,
    // user name and password even when the box is clear, so they are still there when the proxy is
    // switched on again.
    QCheckBox* cbProxy = nullptr;
    QLineEdit* edProxy = nullptr;
    QSpinBox* rePort = nullptr;
    QLineEdit* edUser = nullptr;
    // Not the source of the stored password. Store takes proxyPwd_, so a change that only alters
    // this field's text would be lost on OK.
    QLineEdit* edProxyPwd = nullptr;
    QPushButton* bbPassword = nullptr;
    // Load checks rbRestart for dmRestart and rbPowerOff for the other modes, so that one of the
    // two is checked whatever the record holds.
    QGroupBox* gbDownMode = nullptr;
    QRadioButton* rbPowerOff = nullptr;
    QRadioButton* rbRestart = nullptr;
    QRadioButton* rbHybrid = nullptr;
    QCheckBox* cbLock = nullptr;
    QLabel* lareDownDelay = nullptr;
    QSpinBox* reDownDelay = nullptr;
    QLabel* laDownUnit = nullptr;
    QLabel* laNoCompList = nullptr;
    // One row per type, in the form CommaItems gives. Store reads the rows back and joins them
    // with commas, so a row that itself contained a comma would come back as two rows at the next
    // Load.
    QListWidget* lbNoCompList = nullptr;
    QPushButton* bbInsert = nullptr;
    QPushButton* bbDelete = nullptr;
    QPushButton* bbEdit = nullptr;
    QPushButton* bbDefault = nullptr;
    QLabel* lareBufSize = nullptr;
    // Shown in KiB while the record counts bytes; BufferKiB and BufferBytes convert between the
    // two. The field for the FTP buffer works the same way.
    QSpinBox* reBufSize = nullptr;
    QLabel* laBufUnit = nullptr;
    QLabel* lareFtpBufSize = nullptr;
    QSpinBox* reFtpBufSize = nullptr;
    QLabel* laFtpBufUnit = nullptr;
    // The buttons stand for CompMode 0 (none), 1 (zip) and 2 (gz). Load picks the button by this
    // number from an array, so the numbers there and in Store have to agree.
    QGroupBox* gbCompMode = nullptr;
    QRadioButton* rbNoComp = nullptr;
    QRadioButton* rbZipComp = nullptr;
    QRadioButton* rbGzComp = nullptr;
    QLabel* laedBakPrefix = nullptr;
    // The four prefix and suffix fields are shown as stored, but on OK their texts go through
    // SecCopyText first, so the record may hold something other than what was typed.
    QLineEdit* edBakPrefix = nullptr;
    QLabel* laedBakSuffix = nullptr;
    QLineEdit* edBakSuffix = nullptr;
    QLabel* laedSyncPrefix = nullptr;
    QLineEdit* edSyncPrefix = nullptr;
    QLabel* laedSyncSuffix = nullptr;
    QLineEdit* edSyncSuffix = nullptr;
    QLabel* lacbLogMode = nullptr;
    // The row number is the log level itself, so the order of the rows must follow the levels;
    // inserting a row in between would change the meaning of stored settings.
    QComboBox* cbLogMode = nullptr;
    // These five boxes, the level above and the choice between rbDefLog and rbTaskLog are all
    // packed into the single number LogMode. SplitLogMode takes it apart for Load and
    // ComposeLogMode puts it together for Store.
    QCheckBox* cbWarning = nullptr;
    QCheckBox* cbVerify = nullptr;
    QCheckBox* cbRestore = nullptr;
    QCheckBox* cbCleanup = nullptr;
    QCheckBox* cbPrint = nullptr;
    QGroupBox* paLogFile = nullptr;
    QRadioButton* rbDefLog = nullptr;
    QRadioButton* rbTaskLog = nullptr;
    QLabel* lareSize = nullptr;
    QSpinBox* reSize = nullptr;
    QLabel* laSizeUnit = nullptr;
    QGroupBox* gbSizeUnits = nullptr;
    // Only rbDecimal is read on OK; with rbBinary checked DecimalSizes becomes false. Load calls
    // SizeUnitChanged after choosing between them.
    QRadioButton* rbBinary = nullptr;
    QRadioButton* rbDecimal = nullptr;
    QLabel* laedMailPrefix = nullptr;
    QLineEdit* edMailPrefix = nullptr;
    QGroupBox* gbLogDel = nullptr;
    // The number and the unit in cbTimeUnit belong together, as Count and Mode of LogDelSettings.
    QSpinBox* reCount = nullptr;
    // Rows are counted from 0 but the record's Mode from 1, so row 2 stands for Mode 3. Load
    // expects four rows.
    QComboBox* cbTimeUnit = nullptr;
    // Stored as Auto: 1 for this button, 2 for rbLogDelAuto. A stored value other than 2 is shown
    // as this one.
    QRadioButton* rbLogDelUser = nullptr;
    QRadioButton* rbLogDelAuto = nullptr;
    // The stored printer is looked up by its exact name. When it is not in the list no row is
    // selected, and Store then lets PrinterNameOnOk decide between the empty choice and the stored
    // name.
    QComboBox* cxPrinter = nullptr;
    QRadioButton* rbPortrait = nullptr;
    QRadioButton* rbLandscape = nullptr;
    // The margins are edited in centimetres but stored as whole numbers in another unit; MarginCm
    // and MarginOfCm convert. They are changed on OK only when the system has a printer.
    QDoubleSpinBox* edTop = nullptr;
    QDoubleSpinBox* edBottom = nullptr;
    QDoubleSpinBox* edLeft = nullptr;
    QDoubleSpinBox* edRight = nullptr;
    // Shows printFont_, which is what Store reads; the text here is not parsed back into a font.
    QLineEdit* edFont = nullptr;
    QPushButton* bbFont = nullptr;
    // The task, log and temp groups are built alike: "default" or "selected" button, folder field,
    // browse button and hint. The dialog's methods tell them apart by the keys "Task", "Log" and
    // "Temp", which are also the middle part of the widget names.
    QGroupBox* gbTaskDir = nullptr;
    QRadioButton* rbDefTaskDir = nullptr;
    QRadioButton* rbSelTaskDir = nullptr;
    QLineEdit* edTaskDir = nullptr;
    QPushButton* bbTaskDir = nullptr;
    QLabel* laTaskHint = nullptr;
    QGroupBox* gbLogDir = nullptr;
    QRadioButton* rbDefLogDir = nullptr;
    QRadioButton* rbSelLogDir = nullptr;
    QLineEdit* edLogDir = nullptr;
    QPushButton* bbLogDir = nullptr;
    QLabel* laLogHint = nullptr;
    QGroupBox* gbTempDir = nullptr;
    QRadioButton* rbDefTempDir = nullptr;
    QRadioButton* rbSelTempDir = nullptr;
    QLineEdit* edTempDir = nullptr;
    QPushButton* bbTempDir = nullptr;
    QLabel* laTempHint = nullptr;
    // Built like the three groups above, but its folder does not go into the record by Store. The
    // caller learns of a new one from IniFolderChanged.
    QGroupBox* gbIniDir = nullptr;
    QRadioButton* rbDefIniDir = nullptr;
    QRadioButton* rbSelIniDir = nullptr;
    QPushButton* bbIniDir = nullptr;
    QLineEdit* edIniDir = nullptr;
    QLabel* laIniDir = nullptr;
    QLabel* lareMinPwd = nullptr;
    QSpinBox* reMinPwd = nullptr;
    QLabel* lareMaxWait = nullptr;
    QSpinBox* reMaxWait = nullptr;
    QLabel* laMaxWaitUnit = nullptr;
    QCheckBox* cbWizard = nullptr;
    QCheckBox* cbSmtpLog = nullptr;
    QCheckBox* cbVssLog = nullptr;
    // Mirrors entries in the file managers' folders and not a value of the record. Store therefore
    // leaves it out, and FolderMenuChanged reports a change against the state at opening.
    QCheckBox* cbContextMenu = nullptr;
    QLabel* laedDefaultTask = nullptr;
    QLineEdit* edDefaultTask = nullptr;
    QPushButton* bbDefaultTask = nullptr;
    QLabel* laedDriveId = nullptr;
    // DriveIdWithPlaceholder has the last word on this text when it is stored.
    QLineEdit* edDriveId = nullptr;

    // The fields of the pages, found by their names.
    explicit TPageControls(QWidget* dialog)
    {
        // A name is searched through all levels below the dialog, and name and widget class must
        // both fit, otherwise findChild gives null. Load and Store use the pointers without
        // testing them, so renaming a widget or changing its class in the form has to be followed
        // here, in the string as well as in the field's type.
        gbProgress = dialog->findChild<QGroupBox*>(QStringLiteral("gbProgress"));
        rbFileCount = dialog->findChild<QRadioButton*>(QStringLiteral("rbFileCount"));
        rbFileSize = dialog->findChild<QRadioButton*>(QStringLiteral("rbFileSize"));
        cbStatusOnTop = dialog->findChild<QCheckBox*>(QStringLiteral("cbStatusOnTop"));
        cbSound = dialog->findChild<QCheckBox*>(QStringLiteral("cbSound"));
        cbShowTips = dialog->findChild<QCheckBox*>(QStringLiteral("cbShowTips"));
        cbNotifications = dialog->findChild<QCheckBox*>(QStringLiteral("cbNotifications"));
        cbDefPos = dialog->findChild<QCheckBox*>(QStringLiteral("cbDefPos"));
        cbDefSize = dialog->findChild<QCheckBox*>(QStringLiteral("cbDefSize"));
        paCommentColor = dialog->findChild<QLabel*>(QStringLiteral("paCommentColor"));
        bbBgCol = dialog->findChild<QPushButton*>(QStringLiteral("bbBgCol"));
        bbFgCol = dialog->findChild<QPushButton*>(QStringLiteral("bbFgCol"));
        lareWait = dialog->findChild<QLabel*>(QStringLiteral("lareWait"));
        reWait = dialog->findChild<QSpinBox*>(QStringLiteral("reWait"));
        laWaitUnit = dialog->findChild<QLabel*>(QStringLiteral("laWaitUnit"));
        cbSplash = dialog->findChild<QCheckBox*>(QStringLiteral("cbSplash"));
        lareStartup = dialog->findChild<QLabel*>(QStringLiteral("lareStartup"));
        reStartup = dialog->findChild<QSpinBox*>(QStringLiteral("reStartup"));
        laStartupUnit = dialog->findChild<QLabel*>(QStringLiteral("laStartupUnit"));
        cbNotify = dialog->findChild<QCheckBox*>(QStringLiteral("cbNotify"));
        cbScan = dialog->findChild<QCheckBox*>(QStringLiteral("cbScan"));
        cbUpdate = dialog->findChild<QCheckBox*>(QStringLiteral("cbUpdate"));
        edUpdateUrl = dialog->findChild<QLineEdit*>(QStringLiteral("edUpdateUrl"));
        cbProxy = dialog->findChild<QCheckBox*>(QStringLiteral("cbProxy"));
        edProxy = dialog->findChild<QLineEdit*>(QStringLiteral("edProxy"));
        rePort = dialog->findChild<QSpinBox*>(QStringLiteral("rePort"));
        edUser = dialog->findChild<QLineEdit*>(QStringLiteral("edUser"));
        edProxyPwd = dialog->findChild<QLineEdit*>(QStringLiteral("edProxyPwd"));
        bbPassword = dialog->findChild<QPushButton*>(QStringLiteral("bbPassword"));
        gbDownMode = dialog->findChild<QGroupBox*>(QStringLiteral("gbDownMode"));
        rbPowerOff = dialog->findChild<QRadioButton*>(QStringLiteral("rbPowerOff"));
        rbRestart = dialog->findChild<QRadioButton*>(QStringLiteral("rbRestart"));
        rbHybrid = dialog->findChild<QRadioButton*>(QStringLiteral("rbHybrid"));
        cbLock = dialog->findChild<QCheckBox*>(QStringLiteral("cbLock"));
        lareDownDelay = dialog->findChild<QLabel*>(QStringLiteral("lareDownDelay"));
        reDownDelay = dialog->findChild<QSpinBox*>(QStringLiteral("reDownDelay"));
        laDownUnit = dialog->findChild<QLabel*>(QStringLiteral("laDownUnit"));
        laNoCompList = dialog->findChild<QLabel*>(QStringLiteral("laNoCompList"));
        lbNoCompList = dialog->findChild<QListWidget*>(QStringLiteral("lbNoCompList"));
        bbInsert = dialog->findChild<QPushButton*>(QStringLiteral("bbInsert"));
        bbDelete = dialog->findChild<QPushButton*>(QStringLiteral("bbDelete"));
        bbEdit = dialog->findChild<QPushButton*>(QStringLiteral("bbEdit"));
        bbDefault = dialog->findChild<QPushButton*>(QStringLiteral("bbDefault"));
        lareBufSize = dialog->findChild<QLabel*>(QStringLiteral("lareBufSize"));
        reBufSize = dialog->findChild<QSpinBox*>(QStringLiteral("reBufSize"));
        laBufUnit = dialog->findChild<QLabel*>(QStringLiteral("laBufUnit"));
        lareFtpBufSize = dialog->findChild<QLabel*>(QStringLiteral("lareFtpBufSize"));
        reFtpBufSize = dialog->findChild<QSpinBox*>(QStringLiteral("reFtpBufSize"));
        laFtpBufUnit = dialog->findChild<QLabel*>(QStringLiteral("laFtpBufUnit"));
        gbCompMode = dialog->findChild<QGroupBox*>(QStringLiteral("gbCompMode"));
        rbNoComp = dialog->findChild<QRadioButton*>(QStringLiteral("rbNoComp"));
        rbZipComp = dialog->findChild<QRadioButton*>(QStringLiteral("rbZipComp"));
        rbGzComp = dialog->findChild<QRadioButton*>(QStringLiteral("rbGzComp"));
        laedBakPrefix = dialog->findChild<QLabel*>(QStringLiteral("laedBakPrefix"));
        edBakPrefix = dialog->findChild<QLineEdit*>(QStringLiteral("edBakPrefix"));
        laedBakSuffix = dialog->findChild<QLabel*>(QStringLiteral("laedBakSuffix"));
        edBakSuffix = dialog->findChild<QLineEdit*>(QStringLiteral("edBakSuffix"));
        laedSyncPrefix = dialog->findChild<QLabel*>(QStringLiteral("laedSyncPrefix"));
        edSyncPrefix = dialog->findChild<QLineEdit*>(QStringLiteral("edSyncPrefix"));
        laedSyncSuffix = dialog->findChild<QLabel*>(QStringLiteral("laedSyncSuffix"));
        edSyncSuffix = dialog->findChild<QLineEdit*>(QStringLiteral("edSyncSuffix"));
        lacbLogMode = dialog->findChild<QLabel*>(QStringLiteral("lacbLogMode"));
        cbLogMode = dialog->findChild<QComboBox*>(QStringLiteral("cbLogMode"));
        cbWarning = dialog->findChild<QCheckBox*>(QStringLiteral("cbWarning"));
        cbVerify = dialog->findChild<QCheckBox*>(QStringLiteral("cbVerify"));
        cbRestore = dialog->findChild<QCheckBox*>(QStringLiteral("cbRestore"));
        cbCleanup = dialog->findChild<QCheckBox*>(QStringLiteral("cbCleanup"));
        cbPrint = dialog->findChild<QCheckBox*>(QStringLiteral("cbPrint"));
        paLogFile = dialog->findChild<QGroupBox*>(QStringLiteral("paLogFile"));
        rbDefLog = dialog->findChild<QRadioButton*>(QStringLiteral("rbDefLog"));
        rbTaskLog = dialog->findChild<QRadioButton*>(QStringLiteral("rbTaskLog"));
        lareSize = dialog->findChild<QLabel*>(QStringLiteral("lareSize"));
        reSize = dialog->findChild<QSpinBox*>(QStringLiteral("reSize"));
        laSizeUnit = dialog->findChild<QLabel*>(QStringLiteral("laSizeUnit"));
        gbSizeUnits = dialog->findChild<QGroupBox*>(QStringLiteral("gbSizeUnits"));
        rbBinary = dialog->findChild<QRadioButton*>(QStringLiteral("rbBinary"));
        rbDecimal = dialog->findChild<QRadioButton*>(QStringLiteral("rbDecimal"));
        laedMailPrefix = dialog->findChild<QLabel*>(QStringLiteral("laedMailPrefix"));
        edMailPrefix = dialog->findChild<QLineEdit*>(QStringLiteral("edMailPrefix"));
        gbLogDel = dialog->findChild<QGroupBox*>(QStringLiteral("gbLogDel"));
        reCount = dialog->findChild<QSpinBox*>(QStringLiteral("reCount"));
        cbTimeUnit = dialog->findChild<QComboBox*>(QStringLiteral("cbTimeUnit"));
        rbLogDelUser = dialog->findChild<QRadioButton*>(QStringLiteral("rbLogDelUser"));
        rbLogDelAuto = dialog->findChild<QRadioButton*>(QStringLiteral("rbLogDelAuto"));
        cxPrinter = dialog->findChild<QComboBox*>(QStringLiteral("cxPrinter"));
        rbPortrait = dialog->findChild<QRadioButton*>(QStringLiteral("rbPortrait"));
        rbLandscape = dialog->findChild<QRadioButton*>(QStringLiteral("rbLandscape"));
        edTop = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("edTop"));
        edBottom = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("edBottom"));
        edLeft = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("edLeft"));
        edRight = dialog->findChild<QDoubleSpinBox*>(QStringLiteral("edRight"));
        edFont = dialog->findChild<QLineEdit*>(QStringLiteral("edFont"));
        bbFont = dialog->findChild<QPushButton*>(QStringLiteral("bbFont"));
        gbTaskDir = dialog->findChild<QGroupBox*>(QStringLiteral("gbTaskDir"));
        rbDefTaskDir = dialog->findChild<QRadioButton*>(QStringLiteral("rbDefTaskDir"));
        rbSelTaskDir = dialog->findChild<QRadioButton*>(QStringLiteral("rbSelTaskDir"));
        edTaskDir = dialog->findChild<QLineEdit*>(QStringLiteral("edTaskDir"));
        bbTaskDir = dialog->findChild<QPushButton*>(QStringLiteral("bbTaskDir"));
        laTaskHint = dialog->findChild<QLabel*>(QStringLiteral("laTaskHint"));
        gbLogDir = dialog->findChild<QGroupBox*>(QStringLiteral("gbLogDir"));
        rbDefLogDir = dialog->findChild<QRadioButton*>(QStringLiteral("rbDefLogDir"));
        rbSelLogDir = dialog->findChild<QRadioButton*>(QStringLiteral("rbSelLogDir"));
        edLogDir = dialog->findChild<QLineEdit*>(QStringLiteral("edLogDir"));
        bbLogDir = dialog->findChild<QPushButton*>(QStringLiteral("bbLogDir"));
        laLogHint = dialog->findChild<QLabel*>(QStringLiteral("laLogHint"));
        gbTempDir = dialog->findChild<QGroupBox*>(QStringLiteral("gbTempDir"));
        rbDefTempDir = dialog->findChild<QRadioButton*>(QStringLiteral("rbDefTempDir"));
        rbSelTempDir = dialog->findChild<QRadioButton*>(QStringLiteral("rbSelTempDir"));
        edTempDir = dialog->findChild<QLineEdit*>(QStringLiteral("edTempDir"));
        bbTempDir = dialog->findChild<QPushButton*>(QStringLiteral("bbTempDir"));
        laTempHint = dialog->findChild<QLabel*>(QStringLiteral("laTempHint"));
        gbIniDir = dialog->findChild<QGroupBox*>(QStringLiteral("gbIniDir"));
        edIniDir = dialog->findChild<QLineEdit*>(QStringLiteral("edIniDir"));
        rbDefIniDir = dialog->findChild<QRadioButton*>(QStringLiteral("rbDefIniDir"));
        rbSelIniDir = dialog->findChild<QRadioButton*>(QStringLiteral("rbSelIniDir"));
        bbIniDir = dialog->findChild<QPushButton*>(QStringLiteral("bbIniDir"));
        laIniDir = dialog->findChild<QLabel*>(QStringLiteral("laIniDir"));
        lareMinPwd = dialog->findChild<QLabel*>(QStringLiteral("lareMinPwd"));
        reMinPwd = dialog->findChild<QSpinBox*>(QStringLiteral("reMinPwd"));
        lareMaxWait = dialog->findChild<QLabel*>(QStringLiteral("lareMaxWait"));
        reMaxWait = dialog->findChild<QSpinBox*>(QStringLiteral("reMaxWait"));
        laMaxWaitUnit = dialog->findChild<QLabel*>(QStringLiteral("laMaxWaitUnit"));
        cbWizard = dialog->findChild<QCheckBox*>(QStringLiteral("cbWizard"));
        cbSmtpLog = dialog->findChild<QCheckBox*>(QStringLiteral("cbSmtpLog"));
        cbVssLog = dialog->findChild<QCheckBox*>(QStringLiteral("cbVssLog"));
        cbContextMenu = dialog->findChild<QCheckBox*>(QStringLiteral("cbContextMenu"));
        laedDefaultTask = dialog->findChild<QLabel*>(QStringLiteral("laedDefaultTask"));
        edDefaultTask = dialog->findChild<QLineEdit*>(QStringLiteral("edDefaultTask"));
        bbDefaultTask = dialog->findChild<QPushButton*>(QStringLiteral("bbDefaultTask"));
        laedDriveId = dialog->findChild<QLabel*>(QStringLiteral("laedDriveId"));
        edDriveId = dialog->findChild<QLineEdit*>(QStringLiteral("edDriveId"));
    }
};

}  // namespace corvasta
