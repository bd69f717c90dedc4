// The program preferences against the settings file: confirmed unchanged
// or cancelled they leave it byte for byte, each control changes exactly its
// key, and what another instance wrote while the dialog was open stays.
#include "app/forms/settings_dialog.h"

#include "app/program_settings.h"
#include "foundation/forms/control_helpers.h"
#include "foundation/unicode_ini_file.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

using namespace corvasta;

namespace {

class SettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedSettings_ = ProgramSettings;
        savedState_ = MainWindowState();
        file_ = dir_.filePath(QStringLiteral("Vellbrin.ini"));
        Reset();
    }
    // A settings file as the program writes it with its defaults.
    void Reset()
    {
        QFile::remove(file_);
        ProgramSettings = SetDefaultSettings();
        MainWindowState() = TMainWindowState{};
        Load();
        ASSERT_TRUE(ProgramSettingsStore().SaveToIni());
        Load();
    }
    void TearDown() override
    {
        ProgramSettings = savedSettings_;
        MainWindowState() = savedState_;
        // A row that switched tips off switched them off program-wide.
        SetShowHintsEverywhere(true);
    }
    void Load()
    {
        TSettingsLoadContext ctx;
        ctx.DefTaskDir = dir_.filePath(QStringLiteral("tasks/"));
        ctx.DefaultTempDir = dir_.filePath(QStringLiteral("tmp/"));
        ProgramSettingsStore().LoadFromIni(file_, ctx);
        ProgramSettingsStore().TakeProblems();
    }
    QByteArray Bytes() const
    {
        QFile f(file_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Every "section/key" of the file with its value.
    QMap<QString, QString> Keys() const
    {
        QMap<QString, QString> keys;
        const TUnicodeIniFile ini = TUnicodeIniFile::CreateForRead(file_);
        for (const QString& sec : ini.ReadSections())
            for (const QString& key : ini.ReadSection(sec))
                keys[sec + QLatin1Char('/') + key] = ini.ReadString(sec, key, QString());
        return keys;
    }

    // Opens the preferences on page, lets use act on the dialog and ends it
    // with OK (or Cancel).
    bool Edit(int page, const std::function<void(TPrefsDialog&)>& use, bool ok = true)
    {
        QTimer::singleShot(0, [&] {
            auto* d = dynamic_cast<TPrefsDialog*>(QApplication::activeModalWidget());
            EXPECT_NE(d, nullptr);
            if (!d) return;
            use(*d);
            QTest::mouseClick(d->findChild<QPushButton*>(ok ? QStringLiteral("OK") : QStringLiteral("Cancel")),
                              Qt::LeftButton);
        });
        return EditProgramSettings(nullptr, page);
    }

    QTemporaryDir dir_;
    QString file_;
    TQxSettings savedSettings_;
    TMainWindowState savedState_;
};

TEST_F(SettingsDialogTest, ConfirmedUnchangedOrCancelledTheFileStaysAsItWas)
{
    const QByteArray before = Bytes();
    ASSERT_FALSE(before.isEmpty());
    for (int page = 0; page < 9; ++page) EXPECT_TRUE(Edit(page, [](TPrefsDialog&) {})) << page;
    EXPECT_EQ(Bytes(), before);

    EXPECT_FALSE(Edit(0, [](TPrefsDialog& d) {
        d.findChild<QSpinBox*>(QStringLiteral("reWait"))->setValue(17);
        d.findChild<QCheckBox*>(QStringLiteral("cbSound"))->click();
    }, false));
    EXPECT_EQ(Bytes(), before) << "Cancel wrote";
    EXPECT_EQ(ProgramSettings.ViewSettings.AutoWaitTime, 5);
}

TEST_F(SettingsDialogTest, EachControlChangesExactlyItsKey)
{
    enum Kind { Type, Click, Index, Folder };
    struct Case {
        int page;
        const char* control;
        Kind kind;
        QString input;
        const char* key;
        QString value;
    } cases[] = {
        {0, "reWait", Type, "9", "Config/WaitTime", "9"},
        {0, "cbStatusOnTop", Click, {}, "Config/StatusOnTop", "1"},
        {0, "cbShowTips", Click, {}, "Config/ShowHints", "0"},
        {0, "rbFileSize", Click, {}, "Config/SizeProgress", "1"},
        {1, "reStartup", Type, "30", "Config/Startup", "30"},
        {1, "cbSplash", Click, {}, "Config/NoSplash", "1"},
        {2, "reDownDelay", Type, "45", "Config/ShutdownDelay", "45"},
        {2, "cbLock", Click, {}, "Config/LockComputer", "1"},
        {3, "reBufSize", Type, "1024", "Config/BufferSize", "1048576"},
        {3, "rbGzComp", Click, {}, "Config/CompPref", "2"},
        {4, "edBakSuffix", Type, "old", "Config/BakSuffix", "old"},
        {5, "cbLogMode", Index, "0", "Config/Protocol", "$0038"},
        {5, "edMailPrefix", Type, "MX", "Config/MailLogPrefix", "MX"},
        {5, "rbDecimal", Click, {}, "Config/DecimalSizes", "1"},
        {5, "reCount", Type, "21", "Config/ProtocolDelete", "$3015"},
        {5, "cbTimeUnit", Index, "1", "Config/ProtocolDelete", "$2006"},
        {5, "rbLogDelAuto", Click, {}, "Config/ProtocolDelete", "$13006"},
        {8, "reMinPwd", Type, "12", "Config/MinPwdLength", "12"},
        {8, "edDriveId", Type, "Backup", "Config/DriveId", "Backup?"},
        {8, "cbSmtpLog", Click, {}, "Config/LogFiles", "2"},
        {7, "edTaskDir", Folder, "/srv/tasks", "Config/JobDir", "/srv/tasks/"},
        {7, "edTempDir", Folder, "/srv/tmp", "Config/TempDir", "/srv/tmp"},
    };
    for (const Case& c : cases) {
        const QMap<QString, QString> before = Keys();
        ASSERT_TRUE(Edit(c.page, [&c](TPrefsDialog& d) {
            QWidget* w = d.findChild<QWidget*>(QLatin1String(c.control));
            ASSERT_NE(w, nullptr) << c.control;
            ASSERT_TRUE(w->isVisible()) << c.control << " is not on its page";
            if (c.kind == Click) {
                QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() / 2));
            } else if (c.kind == Folder) {
                // "Selected" opens the folder's field for typing.
                const QString group = QString::fromLatin1(c.control).mid(2);
                QTest::mouseClick(d.findChild<QRadioButton*>(QStringLiteral("rbSel") + group), Qt::LeftButton, {},
                                  QPoint(4, 4));
                ASSERT_TRUE(w->isEnabled());
                QTest::keyClicks(w, c.input);
            } else if (c.kind == Index) {
                qobject_cast<QComboBox*>(w)->setCurrentIndex(c.input.toInt());
            } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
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
        EXPECT_EQ(after.value(QLatin1String(c.key)), c.value) << c.control;
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (it.key() == QLatin1String(c.key)) continue;
            EXPECT_EQ(it.value(), before.value(it.key())) << c.control << " changed " << it.key().toStdString();
        }
        // Back to the file's start for the next row.
        Reset();
    }
}

TEST_F(SettingsDialogTest, WhatAnotherInstanceWroteMeanwhileStays)
{
    ASSERT_TRUE(Edit(0, [this](TPrefsDialog& d) {
        // Another instance writes the file while the dialog is open.
        TUnicodeIniFile other = TUnicodeIniFile::CreateForWrite(file_, false);
        other.WriteInteger(QStringLiteral("Config"), QStringLiteral("Startup"), 77);
        other.WriteString(QStringLiteral("AutoTask0"), QStringLiteral("LastDate"), QStringLiteral("739000 ; 2024-05-05"));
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
    TPrefsDialog d;
    for (const char* name : {"cbNotifications", "cbScan", "gbDownMode", "rbHybrid", "cbWizard",
                             "cbContextMenu"}) {
        QWidget* w = d.findChild<QWidget*>(QLatin1String(name));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_FALSE(w->isEnabled()) << name;
        EXPECT_FALSE(w->toolTip().isEmpty()) << name << " says not why";
    }
}

}  // namespace
