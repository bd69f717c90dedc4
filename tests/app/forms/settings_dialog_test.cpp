// The program preferences against the settings file: confirmed unchanged
// or cancelled they leave it byte for byte, each control changes exactly its
// key, and what another instance wrote while the dialog was open stays.
#include "app/forms/settings_dialog.h"

#include "app/forms/settings_printer_page.h"
#include "app/program_settings.h"
#include "app/update_service.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/forms/gui_helpers.h"
#include "foundation/forms/reader_actions.h"
#include "foundation/forms/printer_list.h"
#include "foundation/forms/text_printing.h"
#include "foundation/printer_settings.h"
#include "foundation/settings_folder.h"
#include "foundation/settings_folder_choice.h"
#include "foundation/unicode_ini_file.h"
#include "support/external_tool.h"
#include "task/forms/backup_form.h"
#include "task/forms/sources_page.h"
#include "task/source_count.h"
#include "task/task_file.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QInputDialog>
#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace corvasta;

namespace {

// Runs the preferences dialog against a settings and a configuration file in a temporary folder
// and compares what the files hold before and after. Each test starts from files freshly written
// with the defaults; Edit then opens the modal dialog, lets the test work its controls from inside
// the dialog's own event loop and ends it with OK or Cancel. Bytes and Keys read the result back
// from disk, so a test sees what was stored and not what memory holds. The dialog works on
// program-wide state (settings, window state, configuration path, printer list, settings folder),
// which is therefore saved before a test and put back after it.
class SettingsDialogTest : public ::testing::Test {
protected:
    // The globals are copied before anything touches them, because Reset overwrites
    // ProgramSettings and the window state. An ASSERT that fails inside Reset leaves only Reset,
    // but GoogleTest then skips the test body and still runs TearDown, so the saved values come
    // back in that case too.
    void SetUp() override
    {
        savedSettings_ = ProgramSettings;
        savedState_ = MainWindowState();
        savedCfg_ = ConfigFileName;
        file_ = dir_.filePath(QStringLiteral("corvasta.ini"));
        cfg_ = dir_.filePath(QStringLiteral("corvasta.cfg"));
        ConfigFileName = cfg_;
        // Two printers, as a system with a print server would list them.
        SetSystemPrinterNames([] { return QStringList{QStringLiteral("Office"), QStringLiteral("Lab")}; });
        Reset();
    }
    // A settings file as the program writes it with its defaults.
    void Reset()
    {
        // SaveToIni takes no path: the Load before it ties the store to file_, which does not
        // exist at that moment. The second Load then reads back what was written, so that memory
        // and file agree when a dialog opens.
        QFile::remove(file_);
        // Defaults go in before the first Load, otherwise values left by the previous row of a
        // table would be saved into the new file.
        ProgramSettings = SetDefaultSettings();
        MainWindowState() = TMainWindowState{};
        Load();
        ASSERT_TRUE(ProgramSettingsStore().SaveToIni());
        Load();
        // The configuration file with every update and proxy key.
        QFile::remove(cfg_);
        // This stands for the settings before the save and is made to differ from the defaults, so
        // that the keys are all written. They must be there from the start: a key that first
        // appeared with a later OK would look like a change made by the control under test.
        TQxStartSettings none;
        none.CheckUpdates = !none.CheckUpdates;
        none.ProxySettings = {true, QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), 1};
        SaveUpdateSettings(cfg_, none, SetDefaultSettings().StartSettings, QStringLiteral("x"), UpdateServer);
    }
    // The server that Reset stores, on the loopback address. A test that takes the server away
    // passes it as the old value, so it has to be the same text in both places.
    static inline const QString UpdateServer = QStringLiteral("https://127.0.0.1:8443/old/");
    // Undoes what SetUp and the tests changed outside the fixture. The store is closed while the
    // temporary folder still exists, since the folder is deleted only when the fixture object is
    // destroyed, after this method. The empty path given to SetIniPath drops a settings folder
    // that a test may have chosen; left in place, it would point later tests to a deleted folder.
    void TearDown() override
    {
        ProgramSettings = savedSettings_;
        MainWindowState() = savedState_;
        // The file goes with the test's folder.
        ProgramSettingsStore().Close();
        ConfigFileName = savedCfg_;
        SetSystemPrinterNames({});
        QString error;
        SetIniPath(QString(), error);
        // A row that switched tips off switched them off program-wide.
        SetShowHintsEverywhere(true);
    }
    // Reads file_ into the program's settings. The default task and temporary folders lie inside
    // the test's folder, so that defaults do not depend on the user's home. Problems gathered
    // while loading are taken out and dropped, as the first Load in Reset runs without a file.
    void Load()
    {
        TSettingsLoadContext ctx;
        ctx.DefTaskDir = dir_.filePath(QStringLiteral("tasks/"));
        ctx.DefaultTempDir = dir_.filePath(QStringLiteral("tmp/"));
        ProgramSettingsStore().LoadFromIni(file_, ctx);
        ProgramSettingsStore().TakeProblems();
    }
    // Gives the settings file as it is on disk. A file that cannot be opened gives an empty array,
    // and two of those compare equal, so a test that relies on equality should first make sure
    // that the content is not empty.
    QByteArray Bytes() const
    {
        QFile f(file_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Every "section/key" of the settings file with its value, and of the
    // configuration file as "cfg:section/key".
    QMap<QString, QString> Keys() const
    {
        // Both files are opened anew at each call, so the map shows the state on disk. The "cfg:"
        // prefix keeps a section and key that occur in both files apart. QMap sorts by key, which
        // gives two calls the same order, and value() of a missing key is an empty string.
        QMap<QString, QString> keys;
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(file_);
        for (const QString& sec : ini.ReadSections())
            for (const QString& key : ini.ReadSection(sec))
                keys[sec + QLatin1Char('/') + key] = ini.ReadString(sec, key, QString());
        const TMemIniFile cfg(cfg_);
        for (const QString& sec : cfg.ReadSections())
            for (const QString& key : cfg.ReadSection(sec))
                keys[QStringLiteral("cfg:") + sec + QLatin1Char('/') + key] = cfg.ReadString(sec, key, QString());
        return keys;
    }

    // Opens the preferences on page, lets use act on the dialog and ends it
    // with OK (or Cancel). An error box on the way fails the test at once
    // with its text; a dialog it kept open is cancelled, so that the test
    // goes on.
    bool Edit(int page, const std::function<void(TPrefsDialog&)>& use, bool ok = true)
    {
        // The handler has to be registered first, because EditProgramSettings runs the dialog
        // modally and does not return until it is closed. QPointer turns null if use or the click
        // destroys the dialog, which the two checks below depend on. An ASSERT failing inside use
        // leaves only that lambda: the failure is recorded, and OK or Cancel is still clicked.
        WhenShown(QStringLiteral("SettingsDialog"), [use, ok](QWidget* w) {
            QPointer<TPrefsDialog> d = dynamic_cast<TPrefsDialog*>(w);
            ASSERT_NE(d.data(), nullptr);
            use(*d);
            if (!d) return;
            QTest::mouseClick(d->findChild<QPushButton*>(ok ? QStringLiteral("OK") : QStringLiteral("Cancel")),
                              Qt::LeftButton);
            // Reached with a visible dialog only when the click was refused. Without the reject
            // the modal loop would go on and the test would hang instead of failing.
            if (d && d->isVisible()) {
                ADD_FAILURE() << "The preferences stayed open after " << (ok ? "OK" : "Cancel");
                d->reject();
            }
        });
        // Blocks until the handler above has ended the dialog. The tests read the result as true
        // for OK and false for Cancel.
        return EditProgramSettings(nullptr, page);
    }

    // Declared before the paths built in it; its destructor removes the folder with both files.
    QTemporaryDir dir_;
    QString file_;
    QString cfg_;
    QString savedCfg_;
    TQxSettings savedSettings_;
    TMainWindowState savedState_;
};

// Nine pages, 0 to 8, are each opened and confirmed without a change. Comparing bytes instead of
// keys also catches a rewrite that only reorders or reformats the file. The second part changes
// two controls and cancels, which must leave the file and the settings in memory alone.
TEST_F(SettingsDialogTest, ConfirmedUnchangedOrCancelledTheFileStaysAsItWas)
{
    const QByteArray before = Bytes();
    // Bytes returns nothing for an unreadable file, and then the comparisons below would hold
    // without proving anything.
    ASSERT_FALSE(before.isEmpty());
    for (int page = 0; page < 9; ++page) EXPECT_TRUE(Edit(page, [](TPrefsDialog&) {})) << page;
    EXPECT_EQ(Bytes(), before);

    EXPECT_FALSE(Edit(0, [](TPrefsDialog& d) {
        d.findChild<QSpinBox*>(QStringLiteral("reWait"))->setValue(17);
        d.findChild<QCheckBox*>(QStringLiteral("cbSound"))->click();
    }, false));
    EXPECT_EQ(Bytes(), before) << "Cancel wrote";
    // 5 is the default waiting time from Reset. 17 here would mean that the dialog changed the
    // live settings before it was confirmed.
    EXPECT_EQ(ProgramSettings.ViewSettings.AutoWaitTime, 5);
}

// Driven by a table. Each row takes the keys of both files, works one control, confirms, takes the
// keys again, and then checks the row's own key and that the others kept their values. A new
// control needs only a row, unless it has to be worked in a way that Kind does not have yet.
TEST_F(SettingsDialogTest, EachControlChangesExactlyItsKey)
{
    // Says how a row's input is used: keys typed into a spin box or line edit, nothing for a
    // click, an item number for a combo box, a colour as "#rrggbb", a font as "family,size", and
    // text for the folder, password and task file dialogs.
    enum Kind { Type, Click, Index, Folder, Password, Color, Font, TaskFile };
    // A task to choose as the default one.
    const QString daily = dir_.filePath(QStringLiteral("daily.buj"));
    {
        // An empty file is enough, as the chooser only needs something that exists to be picked.
        QFile task(daily);
        ASSERT_TRUE(task.open(QIODevice::WriteOnly));
    }
    // Expected values show the stored form. Colour #112233 becomes 3351057, which is 0x332211, red
    // in the lowest byte. A buffer of 1024 becomes 1048576, so KiB are stored as bytes. Log
    // options are bits added to the level: from 57, unticking cbVerify takes 8 away and leaves 49,
    // $0031, while ticking cbPrint adds 64 and gives 121, $0079.
    struct Case {
        int page;
        const char* control;
        Kind kind;
        QString input;
        // Names as Keys gives them, several separated by "|". The first one is compared with
        // value, the further ones are merely allowed to change. An empty string means that no key
        // may change.
        const char* key;
        // The expected text of the first key; "*" accepts any text that differs from the one
        // before. For ProtocolDelete the rows start from $3006: count 21 replaces the low part, 21
        // being $15, and gives $3015; unit index 1 gives $2006; the automatic option adds $10000
        // and gives $13006.
        QString value;
    } cases[] = {
        {0, "reWait", Type, "9", "Config/WaitTime", "9"},
        {0, "cbStatusOnTop", Click, {}, "Config/StatusOnTop", "1"},
        {0, "cbShowTips", Click, {}, "Config/ShowHints", "0"},
        {0, "cbSound", Click, {}, "Config/PlaySound", "0"},
        {0, "rbFileSize", Click, {}, "Config/SizeProgress", "1"},
        {0, "cbNotifications", Click, {}, "Config/ShowNotifications", "0"},
        // One-time requests of the window: no key (the control panel test
        // shows what they do).
        {0, "cbDefPos", Click, {}, "", ""},
        {0, "cbDefSize", Click, {}, "", ""},
        // A picked colour also enters the colour dialog's custom colours.
        {0, "bbBgCol", Color, "#112233", "Config/CommentBgColor|Config/CustomColors", "3351057"},
        {0, "bbFgCol", Color, "#00ff00", "Config/CommentFgColor|Config/CustomColors", "65280"},
        {1, "reStartup", Type, "30", "Config/Startup", "30"},
        {1, "cbSplash", Click, {}, "Config/NoSplash", "1"},
        {1, "cbNotify", Click, {}, "Config/NotifyFailure", "0"},
        {1, "cbScan", Click, {}, "Config/ScanDir", "0"},
        {1, "cbUpdate", Click, {}, "cfg:Updates/AutoUpdate", "0"},
        {1, "edUpdateUrl", Type, "https://127.0.0.1:8443/u/", "cfg:Updates/ServerUrl", "https://127.0.0.1:8443/u/"},
        {1, "cbProxy", Click, {}, "cfg:Proxy/UseProxy", "1"},
        {1, "edProxy", Type, "proxy.lan", "cfg:Proxy/Server", "proxy.lan"},
        {1, "rePort", Type, "3128", "cfg:Proxy/Port", "3128"},
        {1, "edUser", Type, "anna", "cfg:Proxy/Username", "anna"},
        // The stored password is encrypted anew each time: any other text.
        {1, "bbPassword", Password, "s3cret", "cfg:Proxy/Password", "*"},
        {2, "reDownDelay", Type, "45", "Config/ShutdownDelay", "45"},
        {2, "cbLock", Click, {}, "Config/LockComputer", "1"},
        {3, "reBufSize", Type, "1024", "Config/BufferSize", "1048576"},
        {3, "rbGzComp", Click, {}, "Config/CompPref", "2"},
        {3, "rbNoComp", Click, {}, "Config/CompPref", "0"},
        {3, "reFtpBufSize", Type, "512", "Config/FtpBufferSize", "524288"},
        {4, "edBakSuffix", Type, "old", "Config/BakSuffix", "old"},
        {4, "edBakPrefix", Type, "old_", "Config/BakPrefix", "old_"},
        {4, "edSyncPrefix", Type, "s_", "Config/SyncPrefix", "s_"},
        {4, "edSyncSuffix", Type, "was", "Config/SyncSuffix", "was"},
        {5, "cbLogMode", Index, "0", "Config/Protocol", "$0038"},
        {5, "edMailPrefix", Type, "MX", "Config/MailLogPrefix", "MX"},
        // The stored mode is 57: short, with verify, restore and clean-up.
        {5, "cbVerify", Click, {}, "Config/Protocol", "$0031"},
        {5, "cbRestore", Click, {}, "Config/Protocol", "$0029"},
        {5, "cbCleanup", Click, {}, "Config/Protocol", "$0019"},
        {5, "cbWarning", Click, {}, "Config/Protocol", "$003D"},
        {5, "cbPrint", Click, {}, "Config/Protocol", "$0079"},
        {5, "rbTaskLog", Click, {}, "Config/Protocol", "$0239"},
        {5, "reSize", Type, "600", "Config/ProtocolSize", "600"},
        {5, "rbDecimal", Click, {}, "Config/DecimalSizes", "1"},
        {5, "reCount", Type, "21", "Config/ProtocolDelete", "$3015"},
        {5, "cbTimeUnit", Index, "1", "Config/ProtocolDelete", "$2006"},
        {5, "rbLogDelAuto", Click, {}, "Config/ProtocolDelete", "$13006"},
        {8, "reMinPwd", Type, "12", "Config/MinPwdLength", "12"},
        {8, "edDriveId", Type, "Backup", "Config/DriveId", "Backup?"},
        {8, "cbSmtpLog", Click, {}, "Config/LogFiles", "2"},
        {8, "cbVssLog", Click, {}, "Config/LogFiles", "1"},
        {8, "reMaxWait", Type, "7", "Config/MaxWaitTime", "7"},
        {8, "edDefaultTask", Type, "/srv/daily.buj", "Config/DefaultTask", "/srv/daily.buj"},
        {8, "cbWizard", Click, {}, "Config/UseWizard", "0"},
        {8, "bbDefaultTask", TaskFile, daily, "Config/DefaultTask", daily},
        {6, "cxPrinter", Index, "1", "Printer/Printer", "Lab"},
        {6, "rbLandscape", Click, {}, "Printer/Orientation", "1"},
        // Margins are typed in cm and stored in tenths of a millimetre.
        {6, "edTop", Type, "2.25", "Printer/TopMargin", "225"},
        {6, "edBottom", Type, "0.5", "Printer/BottomMargin", "50"},
        {6, "edLeft", Type, "3", "Printer/LeftMargin", "300"},
        {6, "edRight", Type, "1.05", "Printer/RightMargin", "105"},
        {6, "bbFont", Font, "DejaVu Sans,14", "Printer/FontName|Printer/FontSize|Printer/FontStyle", "DejaVu Sans"},
        {7, "edTaskDir", Folder, "/srv/tasks", "Config/JobDir", "/srv/tasks/"},
        {7, "edTempDir", Folder, "/srv/tmp", "Config/TempDir", "/srv/tmp"},
        {7, "edLogDir", Folder, "/srv/logs", "Config/ProtDir", "/srv/logs"},
    };
    for (const Case& c : cases) {
        // Taken anew for each row, after the Reset that ended the row before.
        const QMap<QString, QString> before = Keys();
        ASSERT_TRUE(Edit(c.page, [&c](TPrefsDialog& d) {
            QWidget* w = d.findChild<QWidget*>(QLatin1String(c.control));
            ASSERT_NE(w, nullptr) << c.control;
            // Finding a control by name succeeds on a hidden page too. Only its visibility shows
            // that the page number in the row is the right one.
            ASSERT_TRUE(w->isVisible()) << c.control << " is not on its page";
            if (c.kind == Click) {
                // Clicked near the left edge, where the box or the round button is drawn. The
                // default is the centre of the widget, which can lie beyond the label when the
                // layout stretches the control, and a click there would not toggle it.
                QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() / 2));
            } else if (c.kind == Color) {
                // The click below opens a modal colour dialog and returns only when that is
                // closed. The timer is therefore set first and fires in the colour dialog's event
                // loop, where that dialog and no longer the preferences is the active modal
                // widget. The font and password branches work the same way.
                QTimer::singleShot(0, [&c] {
                    auto* pick = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
                    ASSERT_NE(pick, nullptr);
                    pick->setCurrentColor(QColor(c.input));
                    pick->accept();
                });
                QTest::mouseClick(w, Qt::LeftButton);
                // The sample label must show the colour at once, before OK: the background button
                // sets the label's window colour, the other one its text colour.
                EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("paCommentColor"))
                              ->palette()
                              .color(QString::fromLatin1(c.control) == QLatin1String("bbBgCol") ? QPalette::Window
                                                                                                  : QPalette::WindowText),
                          QColor(c.input));
            } else if (c.kind == Font) {
                QTimer::singleShot(0, [&c] {
                    auto* pick = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
                    ASSERT_NE(pick, nullptr);
                    // "DejaVu Sans,14" is cut at the comma into the family and the size 14. Bold
                    // is added so that the style differs as well, which is why the row allows
                    // FontStyle to change.
                    QFont font(c.input.section(QLatin1Char(','), 0, 0), c.input.section(QLatin1Char(','), 1).toInt());
                    font.setBold(true);
                    pick->setCurrentFont(font);
                    pick->accept();
                });
                QTest::mouseClick(w, Qt::LeftButton);
                // For the row's input the field reads "DejaVu Sans - 14pt".
                EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("edFont"))->text(),
                          c.input.section(QLatin1Char(','), 0, 0) + QStringLiteral(" - ") +
                              c.input.section(QLatin1Char(','), 1) + QStringLiteral("pt"));
            } else if (c.kind == Password) {
                QTimer::singleShot(0, [&c] {
                    auto* ask = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
                    ASSERT_NE(ask, nullptr);
                    QTest::keyClicks(ask->findChild<QLineEdit*>(QStringLiteral("edtPwd")), c.input);
                    ask->accept();
                });
                QTest::mouseClick(w, Qt::LeftButton);
                // The field shows one black circle for each character, six for "s3cret", and not
                // the password.
                EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("edProxyPwd"))->text(),
                          QString(c.input.size(), QChar(0x25CF)));
            } else if (c.kind == Folder) {
                // "Selected" with nothing selected before asks for the
                // folder; the field then takes one typed.
                const QString group = QString::fromLatin1(c.control).mid(2);
                // The option is named after the field: "edTaskDir" without its first two letters
                // gives "rbSelTaskDir". The chooser is answered with the temporary folder because
                // that one exists; the folders in the table need not exist and are therefore typed
                // afterwards.
                WhenShown(QStringLiteral("FolderDialog"), [](QWidget* f) { AnswerFileChooser(f, QDir::tempPath()); });
                QTest::mouseClick(d.findChild<QRadioButton*>(QStringLiteral("rbSel") + group), Qt::LeftButton, {},
                                  QPoint(4, 4));
                // The field is open for typing only while "Selected" is on. If the chooser had
                // been left without a folder, the group would have gone back to "Default" and the
                // keys typed below would be lost.
                ASSERT_TRUE(w->isEnabled());
                EXPECT_EQ(qobject_cast<QLineEdit*>(w)->text(), QDir::tempPath());
                qobject_cast<QLineEdit*>(w)->selectAll();
                QTest::keyClicks(w, c.input);
            } else if (c.kind == TaskFile) {
                // The button says what it chooses, as the chooser's title does.
                EXPECT_EQ(qobject_cast<QAbstractButton*>(w)->text(), QStringLiteral("Select default backup task"));
                // Title and filters are checked inside the handler, since the chooser is closed by
                // the time the click returns.
                WhenShown(QStringLiteral("DefaultTaskDialog"), [&c](QWidget* f) {
                    auto* chooser = qobject_cast<QFileDialog*>(f);
                    ASSERT_NE(chooser, nullptr);
                    EXPECT_EQ(chooser->windowTitle(), QStringLiteral("Select default backup task"));
                    EXPECT_EQ(chooser->nameFilters(), (QStringList{"Backup tasks (*.buj)", "all (*)"}));
                    AnswerFileChooser(f, c.input);
                });
                QTest::mouseClick(w, Qt::LeftButton);
                EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("edDefaultTask"))->text(), c.input);
            } else if (c.kind == Index) {
                qobject_cast<QComboBox*>(w)->setCurrentIndex(c.input.toInt());
            } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
                // Selecting first makes the typed text replace the old value instead of being
                // added to it. interpretText turns the text into the value at once; otherwise that
                // would wait for Enter or for the focus to leave. Spin boxes are tried before line
                // edits, which take what remains.
                spin->selectAll();
                QTest::keyClicks(spin, c.input);
                spin->interpretText();
            } else {
                auto* edit = qobject_cast<QLineEdit*>(w);
                edit->selectAll();
                QTest::keyClicks(edit, c.input);
            }
        })) << c.control;
        const QMap<QString, QString> after = Keys();
        // Skipping empty parts turns an empty key into an empty list. value(0) is then an empty
        // string, neither value check runs, and the loop below demands that all keys stay, as for
        // cbDefPos.
        const QStringList changing = QString::fromLatin1(c.key).split(QLatin1Char('|'), Qt::SkipEmptyParts);
        const QString key = changing.value(0);
        if (!key.isEmpty() && c.value == QLatin1String("*")) {
            EXPECT_NE(after.value(key), before.value(key)) << c.control;
        } else if (!key.isEmpty()) {
            EXPECT_EQ(after.value(key), c.value) << c.control;
        }
        // The "exactly" in the test's name: a key outside the row's list must have its old value.
        // A key that was absent before counts as empty, so one newly written with a value fails
        // here.
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (changing.contains(it.key())) continue;
            EXPECT_EQ(it.value(), before.value(it.key())) << c.control << " changed " << it.key().toStdString();
        }
        // Back to the file's start for the next row.
        Reset();
    }
}

// The words of a PDF with their boxes, and the page's size, in points.
struct TPdfLayout {
    // Taken from the page element of the first page; a landscape page has the larger width.
    double Width = 0, Height = 0;
    double Left = 1e9, Top = 1e9;  // of the first text on the page
};
// Lets pdftotext write the first page as markup with a box for each word and picks the numbers out
// by pattern. Positions count from the page's top left corner. The checks are EXPECT because
// ASSERT cannot be used in a function that returns a value; without a match the captures are empty
// and the sizes 0.
TPdfLayout PdfLayout(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                          QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    TPdfLayout layout;
    const QRegularExpressionMatch page =
        QRegularExpression(QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)")re")).match(html);
    EXPECT_TRUE(page.hasMatch()) << html.toStdString();
    layout.Width = page.captured(1).toDouble();
    layout.Height = page.captured(2).toDouble();
    auto words = QRegularExpression(QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)")re")).globalMatch(html);
    while (words.hasNext()) {
        const QRegularExpressionMatch w = words.next();
        // The smallest position over all words, not the first word's: an indented line starts
        // further right, and only the line that starts at the margin shows where the margin is.
        // The start value of 1e9 lies beyond any page, so if it is still there after the loop,
        // there was no word.
        layout.Left = std::min(layout.Left, w.captured(1).toDouble());
        layout.Top = std::min(layout.Top, w.captured(2).toDouble());
    }
    EXPECT_LT(layout.Left, 1e9) << "no text in " << pdf.toStdString();
    return layout;
}

// Follows the printer page's settings to the paper: prints a log with the defaults, changes
// orientation and margins in the dialog, prints again and compares where the text begins. The font
// is then checked in a third print.
TEST_F(SettingsDialogTest, ALogPrintsWithTheOrientationMarginsAndFontChosenHere)
{
    CORVASTA_REQUIRE_TOOL("pdftotext");
    CORVASTA_REQUIRE_TOOL("pdffonts");
    const QString log = dir_.filePath(QStringLiteral("daily.log"));
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Corvasta - backup of /home\n   *** error: a.txt\n");
    // Closing flushes the text to disk, as the printing opens the file by its name.
    f.close();
    // Printed as the log printing does: the [Printer] section of the file.
    auto print = [&](const QString& name) {
        // The printer settings are loaded from the settings file at each call, so a print shows
        // what OK has stored by then. The result goes to a PDF in the test's folder, which the
        // font check later opens by the same name.
        const QString pdf = dir_.filePath(name);
        QString error;
        EXPECT_TRUE(PrintTextFile(log, LoadPrinterSettings(file_, QStringLiteral("Printer")), 0, error, pdf))
            << error.toStdString();
        return PdfLayout(pdf);
    };
    const TPdfLayout before = print(QStringLiteral("before.pdf"));
    EXPECT_LT(before.Width, before.Height) << "portrait by default";

    ASSERT_TRUE(Edit(6, [](TPrefsDialog& d) {
        auto* why = d.findChild<QLabel*>(QStringLiteral("laNoPrinter"));
        ASSERT_NE(why, nullptr);
        // isVisibleTo asks whether the label would show when its page does, which tells a hidden
        // label from one on a page that is not in front.
        EXPECT_FALSE(why->isVisibleTo(d.findChild<QWidget*>(QStringLiteral("tsPrinter")))) << "a printer is there";
        d.findChild<QRadioButton*>(QStringLiteral("rbLandscape"))->setChecked(true);
        d.findChild<QDoubleSpinBox*>(QStringLiteral("edLeft"))->setValue(5.0);
        d.findChild<QDoubleSpinBox*>(QStringLiteral("edTop"))->setValue(4.0);
    }));
    const TPdfLayout after = print(QStringLiteral("after.pdf"));
    EXPECT_GT(after.Width, after.Height) << "landscape";
    // A point is 1/72 inch and an inch 25.4 mm, so one millimetre is about 2.835 points. The 30 mm
    // added on the left should move the text by about 85.0 points and the 25 mm at the top by
    // about 70.9.
    const double pointsPerMm = 72 / 25.4;
    // The left margin grew from 2 cm to 5 cm, the top one from 1.5 cm to 4 cm.
    EXPECT_NEAR(after.Left - before.Left, 30 * pointsPerMm, 1.0);
    // Comparing two prints cancels the small distance between the margin and the box of the first
    // word, so one point of tolerance, about a third of a millimetre, is enough.
    EXPECT_NEAR(after.Top - before.Top, 25 * pointsPerMm, 1.0);
    // The difference alone would also hold if both prints were shifted alike. These two lines
    // check the absolute margins of 50 mm and 40 mm, about 141.7 and 113.4 points.
    EXPECT_GE(after.Left, 50 * pointsPerMm - 1.0);
    EXPECT_GE(after.Top, 40 * pointsPerMm - 1.0);

    // The font picked here is the one in the print.
    auto fonts = [&](const QString& name) {
        QProcess p;
        p.start(QStringLiteral("pdffonts"), {dir_.filePath(name)});
        EXPECT_TRUE(p.waitForFinished(60000));
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    // pdffonts lists one font per line, and an embedded subset has a prefix ending in "+". The
    // name must therefore follow a line start or a "+", and the white space after it keeps out
    // relatives such as DejaVuSansMono or DejaVuSans-Bold.
    const QRegularExpression sans(QStringLiteral(R"re((^|\+)DejaVuSans\s)re"), QRegularExpression::MultilineOption);
    // The font must be absent before it is picked, or finding it later would prove nothing.
    EXPECT_FALSE(fonts(QStringLiteral("after.pdf")).contains(sans));
    ASSERT_TRUE(Edit(6, [](TPrefsDialog& d) {
        QTimer::singleShot(0, [] {
            auto* pick = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(pick, nullptr);
            QFont font(QStringLiteral("DejaVu Sans"), 12);
            // "Book" is the name of this family's regular face, the one listed as plain
            // DejaVuSans, which the pattern looks for.
            font.setStyleName(QStringLiteral("Book"));
            pick->setCurrentFont(font);
            pick->accept();
        });
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbFont")), Qt::LeftButton);
    }));
    print(QStringLiteral("font.pdf"));
    EXPECT_TRUE(fonts(QStringLiteral("font.pdf")).contains(sans)) << fonts(QStringLiteral("font.pdf")).toStdString();
}

// Without an update server there is nothing to check: the box is not
// offered ticked, and the stored choice comes back with a server.
TEST_F(SettingsDialogTest, WithoutAnUpdateServerTheCheckIsNotOfferedTicked)
{
    // The same start settings are passed as old and new, so only the server changes, from the
    // stored one to none. The next line makes sure that the stored choice is still 1.
    SaveUpdateSettings(cfg_, ProgramSettings.StartSettings, ProgramSettings.StartSettings, UpdateServer, QString());
    ASSERT_EQ(Keys().value(QStringLiteral("cfg:Updates/AutoUpdate")), QStringLiteral("1"));
    const QMap<QString, QString> before = Keys();
    ASSERT_TRUE(Edit(1, [](TPrefsDialog& d) {
        auto* check = d.findChild<QCheckBox*>(QStringLiteral("cbUpdate"));
        auto* server = d.findChild<QLineEdit*>(QStringLiteral("edUpdateUrl"));
        EXPECT_FALSE(check->isChecked());
        EXPECT_FALSE(check->isEnabled());
        // Typing a server must bring the box back ticked and enabled while the dialog is open, and
        // clearing the field must take that away again. The dialog thus has to hold the stored
        // choice apart from what the box shows.
        QTest::keyClicks(server, QStringLiteral("https://127.0.0.1:8443/u/"));
        EXPECT_TRUE(check->isChecked()) << "the stored choice with a server";
        EXPECT_TRUE(check->isEnabled());
        server->clear();
        EXPECT_FALSE(check->isChecked());
        EXPECT_FALSE(check->isEnabled());
    }));
    // OK is confirmed with the box unticked because there is no server. Written as it stands, that
    // would turn the stored 1 into 0 and lose the user's choice.
    EXPECT_EQ(Keys(), before) << "no server, no change";
}

// Empties the printer list that SetUp filled and stores a printer that is not in the list.
// Confirming the page must not replace that name by an empty choice, so that the printer is used
// again once it is back.
TEST_F(SettingsDialogTest, WithoutAPrinterThePrinterPageOffersNothingAndKeepsTheSettings)
{
    SetSystemPrinterNames([] { return QStringList(); });
    TQxSettings& s = ProgramSettings;
    s.PrinterSettings.PrtName = QStringLiteral("Away");
    ASSERT_TRUE(ProgramSettingsStore().SaveToIni());
    const QByteArray before = Bytes();
    EXPECT_TRUE(Edit(6, [](TPrefsDialog& d) {
        // One control each for the printer, the orientation, the margins and the font.
        for (const char* name : {"cxPrinter", "rbLandscape", "edTop", "bbFont"}) {
            QWidget* w = d.findChild<QWidget*>(QLatin1String(name));
            EXPECT_FALSE(w->isEnabled()) << name;
            EXPECT_FALSE(w->toolTip().isEmpty()) << name;
        }
        // The reason stands on the page itself, readable, not only in tool tips.
        auto* why = d.findChild<QLabel*>(QStringLiteral("laNoPrinter"));
        ASSERT_NE(why, nullptr);
        EXPECT_TRUE(why->isVisibleTo(d.findChild<QWidget*>(QStringLiteral("tsPrinter"))));
        EXPECT_TRUE(why->isEnabled());
        EXPECT_TRUE(why->text().startsWith(QStringLiteral("No printer is set up on this system"))) << why->text().toStdString();
    }));
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(LoadPrinterSettings(file_, QStringLiteral("Printer")).PrtName, QStringLiteral("Away"));
}

// A folder group asks for its folder when "Selected" has none yet (a
// chooser left without one keeps "Default"), the browse button chooses one,
// and a folder set aside by "Default" comes back with "Selected".
TEST_F(SettingsDialogTest, AFolderGroupAsksForItsFolderAndKeepsItAside)
{
    // The fixture does not save SettingsDir, so this object does. Its destructor also runs when an
    // ASSERT leaves the test early.
    struct KeepSettingsDir {
        QString saved = SettingsDir;
        ~KeepSettingsDir() { SettingsDir = saved; }
    } keep;
    SettingsDir = dir_.path();
    const QString logs = dir_.filePath(QStringLiteral("logs"));
    ASSERT_TRUE(QDir().mkpath(logs));
    const QByteArray before = Bytes();
    QString startedIn, title;
    ASSERT_TRUE(Edit(7, [&startedIn, &title](TPrefsDialog& d) {
        // Where the chooser starts and its title are noted inside the handler and compared after
        // Edit, when the chooser no longer exists. Rejecting it stands for a user who backs out
        // without a folder.
        WhenShown(QStringLiteral("FolderDialog"), [&startedIn, &title](QWidget* f) {
            startedIn = static_cast<QFileDialog*>(f)->directory().absolutePath();
            title = f->windowTitle();
            static_cast<QDialog*>(f)->reject();
        });
        QTest::mouseClick(d.findChild<QRadioButton*>(QStringLiteral("rbSelLogDir")), Qt::LeftButton, {}, QPoint(4, 4));
        // Clicking "Selected" turns it on, so the group must actively switch back to "Default"
        // when no folder was given, or it would be left selected with an empty field.
        EXPECT_TRUE(d.findChild<QRadioButton*>(QStringLiteral("rbDefLogDir"))->isChecked());
        EXPECT_FALSE(d.findChild<QLineEdit*>(QStringLiteral("edLogDir"))->isEnabled());
    }));
    EXPECT_EQ(startedIn, QDir(SettingsDir).absolutePath()) << "the log group starts in the settings folder";
    EXPECT_EQ(title, QStringLiteral("Select log directory"));
    EXPECT_EQ(Bytes(), before) << "a chooser left without a folder changed the file";

    bool askedAgain = false;
    ASSERT_TRUE(Edit(7, [&](TPrefsDialog& d) {
        // The browse button has to choose the folder and also turn "Selected" on, without a click
        // on the option itself.
        WhenShown(QStringLiteral("FolderDialog"), [&logs](QWidget* f) { AnswerFileChooser(f, logs); });
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbLogDir")), Qt::LeftButton);
        auto* edit = d.findChild<QLineEdit*>(QStringLiteral("edLogDir"));
        EXPECT_TRUE(d.findChild<QRadioButton*>(QStringLiteral("rbSelLogDir"))->isChecked());
        EXPECT_TRUE(edit->isEnabled());
        EXPECT_EQ(edit->text(), logs);
        QTest::mouseClick(d.findChild<QRadioButton*>(QStringLiteral("rbDefLogDir")), Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_FALSE(edit->isEnabled());
        EXPECT_EQ(edit->placeholderText(), SettingsDir) << "the default folder is shown";
        // This chooser must not come up, because the group still holds the folder that "Default"
        // set aside. If it does, it is rejected so that the test can go on, and the flag reports
        // it after the dialog has closed.
        IfShown(QStringLiteral("FolderDialog"), [&askedAgain](QWidget* f) {
            askedAgain = true;
            static_cast<QDialog*>(f)->reject();
        });
        QTest::mouseClick(d.findChild<QRadioButton*>(QStringLiteral("rbSelLogDir")), Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_EQ(edit->text(), logs);
    }));
    EXPECT_FALSE(askedAgain);
    // Edit pressed OK with "Selected" on again, so the folder set aside is the one stored.
    EXPECT_EQ(Keys().value(QStringLiteral("Config/ProtDir")), logs);
}

// Without a printer the log page does not offer printing after a backup,
// and keeps the stored choice through a change of the level.
TEST_F(SettingsDialogTest, WithoutAPrinterPrintingAfterABackupIsNotOffered)
{
    SetSystemPrinterNames([] { return QStringList(); });
    // Level 1 with the bit for printing, 65 in all. With the level changed to 2 in the dialog, the
    // stored value must be 64 + 2 = 66, $0042: the greyed box keeps its tick, and its bit must
    // survive.
    ProgramSettings.LogSettings.LogMode = 1 | 64;
    ASSERT_TRUE(ProgramSettingsStore().SaveToIni());
    ASSERT_TRUE(Edit(5, [](TPrefsDialog& d) {
        auto* print = d.findChild<QCheckBox*>(QStringLiteral("cbPrint"));
        EXPECT_FALSE(print->isEnabled());
        EXPECT_EQ(print->toolTip(), QStringLiteral("No printers available on this system!"));
        EXPECT_TRUE(print->isChecked());
        EXPECT_TRUE(d.findChild<QWidget*>(QStringLiteral("paLogFile"))->isVisible()) << "the log file is no printing";
        d.findChild<QComboBox*>(QStringLiteral("cbLogMode"))->setCurrentIndex(2);
    }));
    EXPECT_EQ(Keys().value(QStringLiteral("Config/Protocol")), QStringLiteral("$0042"));
}

// The buttons of the list of types not compressed: "Add" stores a type
// without its dot, "Change" keeps the text as typed, "Remove" asks and
// removes, "Default" asks and brings back the built-in list.
TEST_F(SettingsDialogTest, TheTypeListButtonsChangeTheStoredList)
{
    // Prepares the answer for the next input box. It must be called before the click that opens
    // the box, since that click returns only after the box is closed. The text is captured by
    // value because the handler runs after this lambda has returned.
    const auto answerText = [](const QString& text) {
        WhenShown(QStringLiteral("InputStringDialog"), [text](QWidget* w) {
            auto* field = w->findChild<QLineEdit*>(QStringLiteral("TextFeld"));
            field->selectAll();
            QTest::keyClicks(field, text);
            w->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        });
    };
    // Copies the question before it presses Yes, which closes the box. The pointer must stay valid
    // until then, so the strings are declared outside the dialog's lambda.
    const auto answerYes = [](QString* question) {
        WhenShown(QStringLiteral("MessageForm"), [question](QWidget* w) {
            *question = w->findChild<QWidget*>(QStringLiteral("Message"))->property("text").toString();
            w->findChild<QPushButton*>(QStringLiteral("Yes"))->click();
        });
    };
    QString removeQuestion, defaultQuestion;
    ASSERT_TRUE(Edit(3, [&](TPrefsDialog& d) {
        auto* list = d.findChild<QListWidget*>(QStringLiteral("lbNoCompList"));
        answerText(QStringLiteral(".abc"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbInsert")), Qt::LeftButton);
        // A new type becomes the current item, and "Change" below relies on that: it works on
        // "abc" without selecting it first.
        ASSERT_NE(list->currentItem(), nullptr);
        EXPECT_EQ(list->currentItem()->text(), QStringLiteral("abc"));
        answerText(QStringLiteral(".abd"));
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbEdit")), Qt::LeftButton);
        EXPECT_TRUE(list->findItems(QStringLiteral("abc"), Qt::MatchExactly).isEmpty());
        // After the change another item is current. This makes "zip" the current and only selected
        // one, so that "Remove" asks about it and leaves ".abd" in the list.
        list->setCurrentItem(list->findItems(QStringLiteral("zip"), Qt::MatchExactly).value(0),
                             QItemSelectionModel::ClearAndSelect);
        answerYes(&removeQuestion);
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbDelete")), Qt::LeftButton);
    }));
    EXPECT_EQ(removeQuestion, QStringLiteral("Remove file type \"zip\" from list?"));
    // Split into entries so that whole types are compared; a search in the joined text would also
    // find "zip" inside "gzip".
    QStringList stored = Keys().value(QStringLiteral("Config/NoCompress")).split(QLatin1Char(','));
    EXPECT_TRUE(stored.contains(QStringLiteral(".abd"))) << stored.join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("abc")));
    EXPECT_FALSE(stored.contains(QStringLiteral("zip")));

    // Opens on the list stored by the first round, without "zip" and with ".abd". That the result
    // equals the built-in list shows that "Default" replaces the entries and does not just add
    // missing ones.
    ASSERT_TRUE(Edit(3, [&](TPrefsDialog& d) {
        answerYes(&defaultQuestion);
        QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbDefault")), Qt::LeftButton);
    }));
    EXPECT_EQ(defaultQuestion, QStringLiteral("Reset to default values?"));
    EXPECT_EQ(Keys().value(QStringLiteral("Config/NoCompress")), QString::fromLatin1(BuiltInNoCompress));
}

// The view page begins at the waiting time, the copy page at its list.
TEST_F(SettingsDialogTest, PagesOpenWhereTheirUseBegins)
{
    ASSERT_TRUE(Edit(0, [](TPrefsDialog& d) {
        QWidget* wait = d.findChild<QWidget*>(QStringLiteral("reWait"));
        // The focus may be reported for the spin box or for the edit field inside it; both mean
        // that typing changes the waiting time.
        EXPECT_TRUE(d.focusWidget() == wait || wait->isAncestorOf(d.focusWidget()));
    }));
    ASSERT_TRUE(Edit(3, [](TPrefsDialog& d) {
        EXPECT_EQ(d.findChild<QListWidget*>(QStringLiteral("lbNoCompList"))->currentRow(), 0);
        EXPECT_EQ(d.focusWidget(), d.findChild<QWidget*>(QStringLiteral("bbInsert")));
    }));
}

TEST_F(SettingsDialogTest, WhatAnotherInstanceWroteMeanwhileStays)
{
    // The order matters: the dialog has already opened with the old values when the other writer
    // saves, and OK follows after this lambda. The dialog must therefore put its own change into
    // the file as it is now. Writing all its loaded settings would reset Startup from 77 to the
    // older value.
    ASSERT_TRUE(Edit(0, [this](TPrefsDialog& d) {
        // Another instance writes the file while the dialog is open.
        TUnicodeIniFile other = TUnicodeIniFile::CreateForWrite(file_, false);
        other.WriteInteger(QStringLiteral("Config"), QStringLiteral("Startup"), 77);
        other.WriteString(QStringLiteral("AutoTask0"), QStringLiteral("LastDate"), QStringLiteral("739000 ; 2024-05-05"));
        // Brings the two keys to disk before OK is pressed; until then they exist only in this
        // object.
        other.UpdateFile();
        d.findChild<QSpinBox*>(QStringLiteral("reWait"))->setValue(12);
    }));
    const QMap<QString, QString> keys = Keys();
    EXPECT_EQ(keys.value(QStringLiteral("Config/WaitTime")), QStringLiteral("12"));
    EXPECT_EQ(keys.value(QStringLiteral("Config/Startup")), QStringLiteral("77")) << "the other instance's key was overwritten";
    EXPECT_EQ(keys.value(QStringLiteral("AutoTask0/LastDate")), QStringLiteral("739000 ; 2024-05-05"));
}

TEST_F(SettingsDialogTest, SettingsThatDoNothingHereAreDisabledWithTheirReason)
{
    // Built directly and not shown. Enabled state and tool tips are set without a visible window,
    // so no modal loop is needed.
    TPrefsDialog d;
    // cbContextMenu is greyed here while the user has no file manager's folder that the entry
    // could go to. The tests that create a Thunar folder find the same box enabled, and they have
    // to remove the folder again so that this check does not depend on the order of the tests.
    for (const char* name : {"gbDownMode", "rbHybrid", "cbContextMenu"}) {
        QWidget* w = d.findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_FALSE(w->isEnabled()) << name;
        EXPECT_FALSE(w->toolTip().isEmpty()) << name << " says not why";
    }
    // The greyed group of the shutdown says why also to one who does not
    // point at it.
    auto* why = d.findChild<QLabel*>(QStringLiteral("laDownMode"));
    ASSERT_NE(why, nullptr);
    // A label inside the greyed group would be greyed with it, so its being enabled shows that the
    // reason stays readable.
    EXPECT_TRUE(why->isEnabled());
    EXPECT_EQ(why->text(), d.findChild<QWidget*>(QStringLiteral("gbDownMode"))->toolTip());
}

// "Insert entry in folder context menu": ticked with no default task it asks
// for one; on OK it writes the entry for the file managers the user has, the
// dialog opened again shows it ticked, and unticked on OK removes it.
TEST_F(SettingsDialogTest, TheFolderMenuBoxWritesAndRemovesTheFileManagersEntries)
{
    // The folder's existence is what makes the dialog offer the entry, and the box's tool tip then
    // names Thunar.
    const QString thunar = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/Thunar");
    ASSERT_TRUE(QDir().mkpath(thunar));
    // Removes the whole Thunar folder from the configuration location at the end, also when an
    // ASSERT leaves the test early.
    const auto cleanUp = qScopeGuard([&] { QDir(thunar).removeRecursively(); });
    const QString task = dir_.filePath(QStringLiteral("daily.buj"));
    QFile(task).open(QIODevice::WriteOnly);
    // Reads the file of Thunar's custom actions afresh at each call. A missing file gives an empty
    // array, which contains nothing, so the last check also holds if the file itself was removed.
    const auto actions = [&] {
        QFile f(thunar + QStringLiteral("/uca.xml"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_TRUE(Edit(8, [&](TPrefsDialog& d) {
        auto* box = d.findChild<QCheckBox*>(QStringLiteral("cbContextMenu"));
        ASSERT_TRUE(box->isEnabled()) << box->toolTip().toStdString();
        EXPECT_TRUE(box->toolTip().contains(QLatin1String("Thunar"))) << box->toolTip().toStdString();
        EXPECT_FALSE(box->isChecked());
        WhenShown(QStringLiteral("DefaultTaskDialog"), [&](QWidget* f) { AnswerFileChooser(f, task); });
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, 4));
        EXPECT_TRUE(box->isChecked());
        auto* defaultTask = d.findChild<QLineEdit*>(QStringLiteral("edDefaultTask"));
        // Waits because the chooser may be answered only after the click has returned. Pressing OK
        // before the task's name has arrived would confirm the box without a default task.
        EXPECT_TRUE(QTest::qWaitFor([&] { return defaultTask->text() == task; })) << defaultTask->text().toStdString();
    }));
    // %f is where Thunar puts the chosen folder. Including the closing tag in the text shows that
    // it is the last argument of the command.
    EXPECT_TRUE(actions().contains("/hide /dir:%f</command>")) << actions().constData();
    EXPECT_TRUE(actions().contains(QCoreApplication::applicationFilePath().toUtf8()));
    EXPECT_TRUE(Edit(8, [&](TPrefsDialog& d) {
        auto* box = d.findChild<QCheckBox*>(QStringLiteral("cbContextMenu"));
        EXPECT_TRUE(box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, 4));
    }));
    EXPECT_FALSE(actions().contains("corvasta-backup-folder")) << actions().constData();
}

// The folder menu box asks for the default task however it is ticked: by a
// click, or by a screen reader's toggle, which is no click.
TEST_F(SettingsDialogTest, TheFolderMenuBoxAsksForTheDefaultTaskHoweverItIsTicked)
{
    const QString thunar = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/Thunar");
    ASSERT_TRUE(QDir().mkpath(thunar));
    const auto cleanUp = qScopeGuard([&] { QDir(thunar).removeRecursively(); });
    // One round for each way of turning the box. Both end with Cancel, so no entry is written and
    // the second round finds the box unticked again, which the ASSERT inside checks.
    for (const TButtonAct& turn : ClickThenReader()) {
        bool asked = false;
        // Cancelled: nothing is written, the next round starts unticked.
        EXPECT_FALSE(Edit(
            8,
            [&](TPrefsDialog& d) {
                auto* box = TurnableBox(&d, "cbContextMenu");
                ASSERT_NE(box, nullptr);
                ASSERT_FALSE(box->isChecked());
                WhenShown(QStringLiteral("DefaultTaskDialog"), [&asked](QWidget* f) {
                    asked = true;
                    static_cast<QDialog*>(f)->reject();
                });
                turn(box);
                // Waits up to five seconds for the chooser, which need not open within the toggle
                // itself. Without the wait, Cancel could close the preferences before the question
                // came up.
                EXPECT_TRUE(QTest::qWaitFor([&asked] { return asked; }, 5000));
            },
            false));
        EXPECT_TRUE(asked);
    }
}

// "Always scan directories on opening the task editor" is kept in the
// settings file, and the editor then opening a task counts its selected
// source afresh and shows its subfolder tree; unticked, the source shows
// the counts its file keeps and no tree until it is clicked.
TEST_F(SettingsDialogTest, ScanningOnOpeningTheEditorIsKeptAndActs)
{
    // Three files of four bytes each, one of them in a subfolder, and two subfolders: a fresh
    // count must give 3 files and 12 bytes, and the tree must show "one" and "two".
    const QString src = dir_.filePath(QStringLiteral("src"));
    for (const char* sub : {"one", "two"}) ASSERT_TRUE(QDir().mkpath(src + QLatin1Char('/') + QLatin1String(sub)));
    for (const char* name : {"a.txt", "b.txt", "one/c.txt"}) {
        QFile f(src + QLatin1Char('/') + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1234");
    }
    TTaskSettings t = NewTaskSettings();
    t.Destination = dir_.filePath(QStringLiteral("dest"));
    TExtensionList source;
    source.SPath = source.VPath = src;
    // Counts of an earlier state of the folder.
    source.ICount = 99;
    // With 99 files and 990 bytes the stored numbers cannot be mistaken for the real 3 and 12, so
    // the total shown tells whether the folder was counted.
    source.IBytes = 990;
    t.Sources.push_back(source);
    const QString task = dir_.filePath(QStringLiteral("daily.buj"));
    ASSERT_TRUE(WriteTaskFile(task, t).Ok);
    const QString stored = CountPhrase(99, 990);
    const QString counted = CountPhrase(3, 12);

    // Opens the task in the editor; the tree's folders and the total once
    // any count is done.
    const auto open = [&task](TBackupForm& form) {
        // Waits for the count to end, as the total and the tree would otherwise be read halfway.
        // When no count was started, the wait is over at once.
        EXPECT_TRUE(form.OpenTask(task));
        auto* sources = form.findChild<TSourcesPage*>();
        EXPECT_NE(sources, nullptr);
        if (sources) {
            EXPECT_TRUE(QTest::qWaitFor([sources] { return !sources->Counting(); }, 30000));
        }
    };
    const auto tree = [](TBackupForm& form) {
        QStringList folders;
        auto* view = form.findChild<QTreeWidget*>(QStringLiteral("DirTreeView"));
        // Collects the children of the top entries, which are the source's direct subfolders. A
        // missing tree view gives an empty list through the test in the loop's condition, and
        // sorting makes the result independent of the order in which folders are read.
        for (int i = 0; view && i < view->topLevelItemCount(); ++i)
            for (int j = 0; j < view->topLevelItem(i)->childCount(); ++j) folders << view->topLevelItem(i)->child(j)->text(0);
        folders.sort();
        return folders;
    };
    const auto total = [](TBackupForm& form) { return form.findChild<QLabel*>(QStringLiteral("lblDirTotal"))->text(); };

    ASSERT_TRUE(Edit(1, [](TPrefsDialog& d) {
        auto* scan = d.findChild<QCheckBox*>(QStringLiteral("cbScan"));
        ASSERT_TRUE(scan->isEnabled());
        ASSERT_TRUE(scan->isChecked()) << "scanning is the default";
        QTest::mouseClick(scan, Qt::LeftButton, {}, QPoint(4, scan->height() / 2));
    }));
    EXPECT_EQ(Keys().value(QStringLiteral("Config/ScanDir")), QStringLiteral("0"));
    // Scanning is on in the defaults, so the value can be false after Load only if it came from
    // the file. Without this line the dialog's own change in memory would satisfy the check.
    ProgramSettings = SetDefaultSettings();
    Load();
    ASSERT_FALSE(ProgramSettings.StartSettings.ScanOnStart);
    {
        TBackupForm form;
        open(form);
        EXPECT_EQ(tree(form), QStringList());
        EXPECT_EQ(total(form), stored);
        // A click on the source reads and counts it.
        auto* list = form.findChild<QListWidget*>(QStringLiteral("SelectedDirBox"));
        // The signal is sent directly in place of a mouse click, so the item's position in the
        // list does not matter.
        emit list->itemClicked(list->item(0));
        EXPECT_TRUE(QTest::qWaitFor([&form] { return !form.findChild<TSourcesPage*>()->Counting(); }, 30000));
        EXPECT_EQ(tree(form), (QStringList{"one", "two"}));
        EXPECT_EQ(total(form), counted);
    }

    ASSERT_TRUE(Edit(1, [](TPrefsDialog& d) {
        auto* scan = d.findChild<QCheckBox*>(QStringLiteral("cbScan"));
        ASSERT_FALSE(scan->isChecked());
        QTest::mouseClick(scan, Qt::LeftButton, {}, QPoint(4, scan->height() / 2));
    }));
    EXPECT_EQ(Keys().value(QStringLiteral("Config/ScanDir")), QStringLiteral("1"));
    // The reverse of the step above: memory is set to off, so that only the file can turn scanning
    // on again.
    ProgramSettings.StartSettings.ScanOnStart = false;
    Load();
    ASSERT_TRUE(ProgramSettings.StartSettings.ScanOnStart);
    {
        TBackupForm form;
        open(form);
        EXPECT_EQ(tree(form), (QStringList{"one", "two"}));
        EXPECT_EQ(total(form), counted);
    }
}

// A chosen settings folder takes the settings and configuration files
// along (the stored choice is read at the next start); one that cannot be
// written is refused with its name and cause, and the dialog stays open;
// "Default" takes the choice back.
TEST_F(SettingsDialogTest, TheSettingsFolderTakesItsFilesAlongOrIsRefused)
{
    const QByteArray before = Bytes();
    const QString chosen = dir_.filePath(QStringLiteral("chosen"));
    // Returns an action for the dialog, which the refused and the accepted case share. The inner
    // lambda keeps its own copy of the folder, because it runs after the call to choose has ended.
    // The chooser is first answered with an existing folder, and the wanted one is then typed over
    // it.
    const auto choose = [](const QString& folder) {
        return [folder](TPrefsDialog& d) {
            WhenShown(QStringLiteral("FolderDialog"), [](QWidget* f) { AnswerFileChooser(f, QDir::tempPath()); });
            QTest::mouseClick(d.findChild<QRadioButton*>(QStringLiteral("rbSelIniDir")), Qt::LeftButton, {},
                              QPoint(4, 4));
            auto* edit = d.findChild<QLineEdit*>(QStringLiteral("edIniDir"));
            ASSERT_TRUE(edit->isEnabled());
            edit->selectAll();
            QTest::keyClicks(edit, folder);
        };
    };

    // Below a plain file no folder can be made.
    {
        QFile plain(dir_.filePath(QStringLiteral("plain")));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    // The path goes through a plain file, so creating the folder fails for any user, also for one
    // who ignores file permissions.
    const QString blocked = dir_.filePath(QStringLiteral("plain/settings"));
    QString message;
    bool stayedOpen = false;
    // Edit cannot be used here, as it reports a dialog that stays open after OK as a failure, and
    // that is what is wanted. The timer fires once EditProgramSettings has entered the dialog's
    // event loop.
    QTimer::singleShot(0, [&] {
        auto* d = dynamic_cast<TPrefsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->ShowPage(7);
        choose(blocked)(*d);
        WhenShown(QStringLiteral("MessageForm"), [&message](QWidget* w) {
            if (auto* label = w->findChild<QWidget*>(QStringLiteral("Message")))
                message = label->property("text").toString();
            if (auto* b = w->findChild<QPushButton*>(QStringLiteral("OK"))) b->click();
        });
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("OK")), Qt::LeftButton);
        // Read between OK and Cancel, the only moment that shows whether the refused OK left the
        // dialog open.
        stayedOpen = d->isVisible();
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("Cancel")), Qt::LeftButton);
    });
    EXPECT_FALSE(EditProgramSettings(nullptr, 7));
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(message.contains(blocked)) << message.toStdString();
    // The message must be at least 31 characters longer than the folder's name, which leaves room
    // for a cause and not just the name.
    EXPECT_GT(message.size(), blocked.size() + 30) << "no cause given: " << message.toStdString();
    // A refused folder must leave no trace: no choice is stored, and the store goes on using the
    // old file.
    EXPECT_EQ(GetIniPath(QString()), QString());
    EXPECT_EQ(ProgramSettingsStore().FileName(), file_);

    // A folder that can: the files go along, the old ones stay.
    ASSERT_TRUE(Edit(7, choose(chosen)));
    // Cleaned because the stored path may end with a slash, which the path built here does not
    // have.
    EXPECT_EQ(QDir::cleanPath(GetIniPath(QString())), chosen);
    const QString moved = chosen + QStringLiteral("/corvasta.ini");
    EXPECT_EQ(ProgramSettingsStore().FileName(), moved);
    QFile copy(moved);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The file is copied as it was: opening the preferences and choosing the folder add no key to
    // it.
    EXPECT_EQ(copy.readAll(), before);
    EXPECT_EQ(ConfigFileName, chosen + QStringLiteral("/corvasta.cfg"));
    EXPECT_TRUE(QFile::exists(ConfigFileName));
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(ProgramSettings.Directories.IniLoc, ilRegistry);
    // What is changed next is written there.
    ASSERT_TRUE(Edit(0, [](TPrefsDialog& d) { d.findChild<QSpinBox*>(QStringLiteral("reWait"))->setValue(14); }));
    // Read directly, since Keys looks at file_ and the program now writes to the copy in the
    // chosen folder.
    EXPECT_EQ(TUnicodeIniFile::CreateForRead(moved).ReadString(QStringLiteral("Config"), QStringLiteral("WaitTime"), {}),
              QStringLiteral("14"));

    // Shown as chosen at the next opening; "Default" takes it back.
    ASSERT_TRUE(Edit(7, [&chosen](TPrefsDialog& d) {
        auto* edit = d.findChild<QLineEdit*>(QStringLiteral("edIniDir"));
        EXPECT_TRUE(d.findChild<QRadioButton*>(QStringLiteral("rbSelIniDir"))->isChecked());
        EXPECT_EQ(QDir::cleanPath(edit->text()), chosen);
        QTest::mouseClick(d.findChild<QRadioButton*>(QStringLiteral("rbDefIniDir")), Qt::LeftButton, {}, QPoint(4, 4));
    }));
    EXPECT_EQ(GetIniPath(QString()), QString());
    EXPECT_EQ(ProgramSettings.Directories.IniLoc, ilNormal);
    // Not only the choice but also the open store has to leave the chosen folder, or later changes
    // would still go to the file there.
    EXPECT_NE(ProgramSettingsStore().FileName(), moved);
}

// A screen reader chooses a folder group's option through its accessible
// "Toggle", which Qt carries out without a click: the group must follow it
// as it follows a click, and the settings file get the same keys.
TEST_F(SettingsDialogTest, AFolderOptionChosenByAScreenReaderActsAsAClick)
{
    const QString chosen = dir_.filePath(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    // Both acts take the same button, so run can use either one. The click goes near the left edge
    // to hit the round button itself.
    const auto byClick = [](QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, 4)); };
    const auto byReader = [](QAbstractButton* b) { ToggleByReader(b); };
    const struct {
        const char* option;
        // "Default" is on after Reset and could not be chosen, so its row first needs a folder
        // that puts the group on "Selected". The other rows start from "Default" and are asked for
        // a folder.
        bool selectedFirst;  // the group holds a folder chosen before
    } cases[] = {
        {"rbSelTaskDir", false},
        {"rbSelTempDir", false},
        {"rbSelLogDir", false},
        {"rbDefLogDir", true},
    };
    // The dialog opened on the settings as they were reset, the option
    // chosen (a folder asked for is answered), the dialog's controls and the
    // settings file's keys after OK.
    const auto run = [&](const char* option, bool selectedFirst, const TButtonAct& choose) {
        // Each run starts from the same files, so two results differ only through the way the
        // option was chosen.
        Reset();
        if (selectedFirst) {
            EXPECT_TRUE(Edit(7, [&chosen](TPrefsDialog& d) {
                WhenShown(QStringLiteral("FolderDialog"), [&chosen](QWidget* f) { AnswerFileChooser(f, chosen); });
                QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("bbLogDir")), Qt::LeftButton);
            }));
        }
        QString states;
        EXPECT_TRUE(Edit(7, [&](TPrefsDialog& d) {
            auto* b = d.findChild<QRadioButton*>(QLatin1String(option));
            ASSERT_NE(b, nullptr) << option;
            ASSERT_TRUE(b->isVisible() && b->isEnabled() && !b->isChecked()) << option << " cannot be chosen here";
            // "Selected" with nothing selected before asks for the folder.
            if (choose && !selectedFirst)
                WhenShown(QStringLiteral("FolderDialog"), [&chosen](QWidget* f) { AnswerFileChooser(f, chosen); });
            // An empty act chooses nothing; the dialog is then confirmed as it opened, which gives
            // the result to compare a click with.
            if (choose) choose(b);
            // Taken before OK, while the controls exist. A group whose field or button did not
            // follow the option shows up here even if the stored keys happen to agree.
            states = NamedControlStates(&d);
        }));
        QStringList keys;
        const QMap<QString, QString> all = Keys();
        for (auto it = all.cbegin(); it != all.cend(); ++it) keys << it.key() + QLatin1Char('=') + it.value();
        // Keys and control states become one text, so a single comparison covers both. The sorted
        // map keeps the order of the keys the same in each run.
        return keys.join(QLatin1Char(' ')) + QStringLiteral(" | ") + states;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const QString untouched = run(c.option, c.selectedFirst, {});
        const QString clicked = run(c.option, c.selectedFirst, byClick);
        // If the click itself had no effect, the comparison with the screen reader would hold
        // without showing anything.
        EXPECT_NE(clicked, untouched) << "a click on the option changes nothing here";
        EXPECT_EQ(run(c.option, c.selectedFirst, byReader).toStdString(), clicked.toStdString());
    }
}

}  // namespace
