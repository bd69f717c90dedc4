// A person who reads German switches the program to German in its main
// menu and opens its main windows one after the other: the control panel
// with each of its pages, the task editor, the preferences, the restore,
// verify and clean-up windows filled from the selected backup task, the
// log viewer and the version box. Read over the accessibility tree, no text
// of theirs is an English one the catalogues translate, and no date names
// an English day or month (a daily slot puts a next run on the automatic
// page). Switched back to English, the same windows show English again and
// no text of the first English walk is missing; the control panel is no
// wider than it was before the switches.
#include "journey_support.h"
#include "slot_support.h"
#include "support/german_catalogue.h"

#include <gtest/gtest.h>

#include <QDate>
#include <algorithm>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTime>

using namespace corvasta;
using namespace corvasta::testing;

namespace {

// A text as a screen reader gets it: a mnemonic's "&" left out.
QString ReaderText(const QString& text)
{
    QString s = text;
    s.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    s.remove(QLatin1Char('&'));
    s.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return s;
}

// One window of the walk, opened from the control panel.
struct TWalkedWindow {
    const char* Name;
    // Opens it (the panel's window id given); false when that failed.
    std::function<bool(const QString&)> Open;
    // Whether what it shows is all there (a tool window fills itself from
    // the task after it shows); none: as soon as it shows.
    std::function<bool(const QStringList&)> Filled;
};

class GermanWindowsJourney : public ::testing::Test, public JourneyOn<SlotFixture> {
protected:
    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "jwm", "xdotool", "xprop", "dbus-daemon"}) CORVASTA_REQUIRE_TOOL(tool);
        QStringList missing;
        const TGermanCatalogue catalogue = ReadGermanCatalogue(&missing);
        ASSERT_EQ(missing, QStringList());
        for (auto it = catalogue.cbegin(); it != catalogue.cend(); ++it) {
            const QString english = ReaderText(it.key());
            english_.insert(english);
            for (const QString& g : it.value()) {
                const QString german = ReaderText(g);
                germanTexts_.insert(german);
                if (german != english) translations_[english] << german;
            }
        }
    }

    void TearDown() override
    {
        if (program_.state() != QProcess::NotRunning) program_.kill();
        program_.waitForFinished();
    }

    // The text the program shows now for the English source text.
    QString T(const char* english) const
    {
        const QString text = ReaderText(QString::fromUtf8(english));
        return german_ && translations_.contains(text) ? translations_.value(text).front() : text;
    }

    // The control panel's title in the language shown now, a regular
    // expression (the catalogues may give its name more than one German
    // text).
    QString PanelTitle() const
    {
        const QString english = QStringLiteral("Control Panel");
        if (!german_) return english;
        QStringList any;
        for (const QString& t : translations_.value(english)) any << QRegularExpression::escape(t);
        return QLatin1Char('(') + any.join(QLatin1Char('|')) + QLatin1Char(')');
    }

    // Waits until done holds, reading the program's output all the while
    // so that its pipe never fills and blocks it.
    bool Serving(const std::function<bool()>& done, int ms = 20000)
    {
        return WaitReading(program_, output_, done, ms);
    }

    // The program's windows on the screen with a title (the icon in the
    // notification area and open menus left out).
    QStringList ProgramWindows() const
    {
        QStringList shown;
        const QString icon = x_.TrayIcon(program_.processId());
        for (const QString& id : x_.Search({QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                            QString::number(program_.processId()), QStringLiteral("--name"),
                                            QStringLiteral(".")}))
            if (id != icon && !Title(id).isEmpty()) shown << id;
        return shown;
    }
    QString Title(const QString& window) const
    {
        return x_.Title(window);
    }
    static QString Exactly(const QString& title)
    {
        return QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
    }

    int Width(const QString& window) const
    {
        static const QRegularExpression geometry(QStringLiteral("Geometry: ([0-9]+)x"));
        return geometry.match(x_.Xdo({QStringLiteral("getwindowgeometry"), window}).Output).captured(1).toInt();
    }

    // What fails a text of a window in the language shown now: in German an
    // English text the catalogues translate, or an English day or month
    // name (April, August, September and November are German too); in
    // English a German text that is no English source text.
    QString Fault(const QString& text) const
    {
        static const QRegularExpression englishDates(QStringLiteral(
            "\\b(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday|January|February|March|May|June|July|"
            "October|December|Mon|Tue|Wed|Thu|Fri|Sat|Sun|Jan|Feb|Mar|Jun|Jul|Oct|Dec)\\b"));
        if (german_) {
            // A German text that differs only in case ("zip", "Zip") may be a
            // name the window shows as data (a file type).
            const QStringList german = translations_.value(text);
            const bool caseOnly = std::all_of(german.cbegin(), german.cend(), [&text](const QString& g) {
                return g.compare(text, Qt::CaseInsensitive) == 0;
            });
            if (translations_.contains(text) && !germanTexts_.contains(text) && !caseOnly)
                return QStringLiteral("left English (German: \"%1\")").arg(translations_.value(text).front());
            if (englishDates.match(text).hasMatch()) return QStringLiteral("an English date name");
            return QString();
        }
        if (germanTexts_.contains(text) && !english_.contains(text)) return QStringLiteral("left German");
        return QString();
    }

    // Every text of the windows whose title matches Title must suit the
    // language shown now; returns them.
    QStringList Check(const char* name, const QString& title)
    {
        const QStringList texts = desktop_.Names(title);
        EXPECT_FALSE(texts.isEmpty()) << name << ": nothing read " << desktop_.Problem().toStdString();
        // The task's log as the run wrote it, in the language of the run, is
        // the viewer's content, not a text of its window.
        const QString log = QString::fromUtf8(Read(QStringLiteral("task.log"))).remove(QLatin1Char('\r'));
        for (const QString& text : texts) {
            if (text.size() > 40 && log.contains(QString(text).remove(QLatin1Char('\r')).trimmed())) continue;
            const QString fault = Fault(text);
            EXPECT_TRUE(fault.isEmpty()) << (german_ ? "German " : "English ") << name << ": \"" << text.toStdString()
                                         << "\" " << fault.toStdString();
        }
        return texts;
    }

    // Opens the window, checks its texts, closes it with Escape as a person
    // does (nothing was changed, so nothing may be asked) and returns its
    // texts.
    QStringList Walk(const QString& panel, const TWalkedWindow& w)
    {
        SCOPED_TRACE(w.Name);
        const QStringList before = ProgramWindows();
        if (!w.Open(panel)) {
            ADD_FAILURE() << w.Name << " could not be opened";
            return {};
        }
        QString window;
        QString picked;
        // The window opened may show status windows of its own at once (the
        // editor counting its task's sources, or applying their folder
        // masks), even before it shows itself, and they go again. They are
        // titled with the program's name and what they wait for (until their
        // title is set, with the program's name alone): the window walked is
        // the one new window that is none of them. A window gone while it was
        // looked at has no title and is none of the new ones either.
        const QStringList statusTitles{QStringLiteral("Corvasta - ") + T("Scanning directories"),
                                       QStringLiteral("Corvasta - daily"), QStringLiteral("corvasta")};
        if (!Serving([&] {
                QStringList added;
                QStringList titles;
                for (const QString& id : ProgramWindows()) {
                    const QString shown = Title(id);
                    if (before.contains(id) || shown.isEmpty() || statusTitles.contains(shown)) continue;
                    added << id;
                    titles << shown;
                }
                window = added.size() == 1 ? added.front() : QString();
                picked = added.size() == 1 ? titles.front() : QString();
                return !window.isEmpty();
            })) {
            ADD_FAILURE() << w.Name << " opened no window " << output_.toStdString();
            return {};
        }
        const QString title = Exactly(picked);
        std::function<bool(const QStringList&)> filled = w.Filled;
        if (!filled) filled = [](const QStringList& texts) { return !texts.isEmpty(); };
        if (!Serving([&] { return filled(desktop_.Names(title)); }))
            ADD_FAILURE() << w.Name << " (window \"" << picked.toStdString() << "\") was never filled: "
                          << desktop_.Names(title).join(QLatin1Char('|')).toStdString();
        const QStringList texts = Check(w.Name, title);
        if (!KeysThen(x_, window, {QStringLiteral("Escape")}, [&] { return !ProgramWindows().contains(window); },
                      std::string(w.Name) + "'s closing"))
            ADD_FAILURE() << w.Name << " stayed open; shown: "
                          << desktop_.Names().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(Serving([&] { return x_.Activate(panel); }));
        return texts;
    }

    // The control panel's pages one after the other, then every window;
    // their texts by window.
    QMap<QString, QStringList> WalkAll(const QString& panel)
    {
        QMap<QString, QStringList> read;
        const QString panelTitle = PanelTitle();
        EXPECT_TRUE(x_.Keys(panel, {QStringLiteral("ctrl+a"), QStringLiteral("ctrl+r"), QStringLiteral("ctrl+v"),
                                    QStringLiteral("ctrl+c"), QStringLiteral("ctrl+p"), QStringLiteral("ctrl+b")}));
        // Back on the backup page, each page was shown once on the way.
        EXPECT_TRUE(Serving([&] { return desktop_.TakesKeys(panelTitle, T("&Start backup"), QStringLiteral("push button")); }))
            << desktop_.Problem().toStdString() << " " << output_.toStdString() << " exit " << program_.exitCode();
        read[QStringLiteral("Control panel")] = Check("Control panel", panelTitle);

        const auto keys = [this](const QStringList& k) {
            return [this, k](const QString& panel) { return x_.Keys(panel, k); };
        };
        // "New" stands on each tool's page: it is pressed from the backup
        // page, which has none, once the tool's page took its place.
        const auto tool = [this, panelTitle](const char* page) {
            return [this, panelTitle, page](const QString& panel) {
                return x_.Keys(panel, {QStringLiteral("ctrl+b")}) && Serving([&] {
                           return desktop_.TakesKeys(panelTitle, T("&Start backup"), QStringLiteral("push button"));
                       }) && x_.Keys(panel, {QLatin1String(page)}) && Serving([&] {
                           return desktop_.Press(panelTitle, T("Ne&w"), QStringLiteral("push button"));
                       });
            };
        };
        const QString destination = Path(QStringLiteral("dst"));
        const auto prefilled = [destination](const QStringList& texts) { return !texts.filter(destination).isEmpty(); };
        const QString down = QStringLiteral("Down"), right = QStringLiteral("Right"), ret = QStringLiteral("Return");
        const QString menu = QStringLiteral("alt+m");
        const TWalkedWindow windows[] = {
            {"Task editor", keys({QStringLiteral("ctrl+b"), QStringLiteral("ctrl+e")}), prefilled},
            {"Preferences", keys({menu, down, down, down, right, ret}), {}},
            {"Restore window", tool("ctrl+r"), prefilled},
            {"Verify window", tool("ctrl+v"), prefilled},
            {"Clean-up window", tool("ctrl+c"), prefilled},
            {"Log viewer", keys({QStringLiteral("ctrl+b"), menu, down, down, right, right, ret}),
             [](const QStringList& texts) { return !texts.filter(QStringLiteral("task.log")).isEmpty(); }},
            {"Version box", keys({menu, down, down, down, down, down, right, down, down, down, ret}), {}},
        };
        for (const TWalkedWindow& w : windows) read[QLatin1String(w.Name)] = Walk(panel, w);
        return read;
    }

    // Chooses the language by its place in the main menu's language list
    // (the system's default first, then German, then English) and waits
    // until the panel's title speaks it.
    void Switch(const QString& panel, bool german)
    {
        QStringList k{QStringLiteral("alt+m"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
                      QStringLiteral("Down"), QStringLiteral("Right"), QStringLiteral("Home"), QStringLiteral("Down")};
        if (!german) k << QStringLiteral("Down");
        k << QStringLiteral("Return");
        german_ = german;
        const QString title = PanelTitle();
        ASSERT_TRUE(KeysThen(x_, panel, k, [&] { return QRegularExpression(title).match(Title(panel)).hasMatch(); },
                             "the panel's new title"))
            << Title(panel).toStdString();
    }

    void Journey(bool CheckWidth);

    TXSession x_;
    TAccessibleDesktop desktop_;
    QProcess program_;
    QByteArray output_;
    bool german_ = false;
    QMap<QString, QStringList> translations_;  // English -> German, where they differ
    QSet<QString> english_, germanTexts_;
};

// The walk there and back; with CheckWidth the control panel must end no
// wider than it was after the first English walk.
void GermanWindowsJourney::Journey(bool CheckWidth)
{
    Write(QStringLiteral("src/a.txt"), "alpha");
    const QString task = Save(Task(Path(QStringLiteral("dst")), {Path(QStringLiteral("src"))}));
    ASSERT_EQ(RunProgram({QStringLiteral("/force"), task}).ExitCode, 0) << Log().toStdString();
    // A daily slot whose next run is the day after tomorrow: the automatic
    // page names that day.
    const QDate next = QDate::currentDate().addDays(2);
    WriteSettings({{task, 3, static_cast<int>(QDate(1899, 12, 30).daysTo(next)), QTime(8, 12).msecsSinceStartOfDay(), 127}},
                  [&](TUnicodeIniFile& ini) {
                      ini.WriteInteger(QStringLiteral("MyBackup"), QStringLiteral("Count"), 1);
                      ini.WriteString(QStringLiteral("MyBackup"), QStringLiteral("Task0"), task);
                      ini.WriteString(QStringLiteral("Backup"), QStringLiteral("LastFile"), task);
                  });

    QString error;
    ASSERT_TRUE(x_.Start(true, error)) << error.toStdString();
    ASSERT_TRUE(desktop_.Start(Environment(), error)) << error.toStdString();
    StartOn(program_, x_, desktop_, {});
    ASSERT_TRUE(program_.waitForStarted(10000));
    QString panel;
    ASSERT_TRUE(Serving([&] { return !(panel = x_.WaitForWindow(QStringLiteral("Control Panel"), 100)).isEmpty(); }))
        << output_.toStdString();
    ASSERT_TRUE(Serving([&] { return desktop_.TakesKeys(QStringLiteral("Control Panel"), QStringLiteral("Start backup"), QStringLiteral("push button")); }));
    const QMap<QString, QStringList> english = WalkAll(panel);
    // Its width once every page and window was shown in English.
    const int width = Width(panel);
    ASSERT_GT(width, 0);
    // The slot's next run, a day other than today, is named on the
    // automatic page.
    EXPECT_FALSE(english.value(QStringLiteral("Control panel")).filter(QStringLiteral(" at 08:12")).isEmpty())
        << english.value(QStringLiteral("Control panel")).join(QLatin1Char('|')).toStdString();

    ASSERT_NO_FATAL_FAILURE(Switch(panel, true));
    const QMap<QString, QStringList> german = WalkAll(panel);
    EXPECT_FALSE(german.value(QStringLiteral("Control panel")).filter(QStringLiteral(" um 08:12")).isEmpty())
        << german.value(QStringLiteral("Control panel")).join(QLatin1Char('|')).toStdString();

    ASSERT_NO_FATAL_FAILURE(Switch(panel, false));
    const QMap<QString, QStringList> again = WalkAll(panel);
    // Each text of the first walk that the catalogues translate is back.
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        const QStringList now = again.value(it.key());
        for (const QString& text : it.value())
            EXPECT_TRUE(!translations_.contains(text) || now.contains(text))
                << it.key().toStdString() << ": \"" << text.toStdString() << "\" did not come back";
    }
    if (CheckWidth) {
        EXPECT_LE(Width(panel), width) << "the control panel grew wider with the switches";
    }

    // With an automatic backup set, "Keep running in background" is ticked
    // and the quit button would only move the panel there: unticked, it ends
    // the program.
    ASSERT_TRUE(Tick(x_, desktop_, panel, QStringLiteral("Control Panel"), QStringLiteral("Keep running in background"),
                     QStringLiteral("alt+k"), false));
    ASSERT_TRUE(x_.Keys(panel, {QStringLiteral("alt+x")}));
    EXPECT_TRUE(Serving([&] { return program_.state() == QProcess::NotRunning; })) << output_.toStdString();
}

TEST_F(GermanWindowsJourney, EveryWindowSpeaksGermanAndEnglishAgainAfterTheSwitchBack)
{
    Journey(false);
}

TEST_F(GermanWindowsJourney, TheControlPanelIsNoWiderAfterGermanAndBack)
{
    Journey(true);
}

}  // namespace
