// One walk over every registered window: its texts come from the
// catalogues and follow a language switch there and back, every input is
// reached with Tab and named in words to a screen reader, the
// accelerators of a window are unique, no button's text is cut, Enter and
// Escape act, and a window made again after use starts as the first one did.
#include "foundation/forms/file_system_model.h"
#include "foundation/forms/qt_translator.h"
#include "foundation/translation_setup.h"
#include "gui/all_windows.h"
#include "platform/translation.h"

#include "support/program_catalogues.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStackedWidget>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <memory>
#include "support/build_paths.h"
#include "support/german_catalogue.h"

using namespace corvasta;
using corvasta::testing::TGermanCatalogue;

namespace {

// Texts a window fills at run time from data or takes as given from its
// caller (a free-space figure, a prompt's caption) cannot be catalogue
// entries; such a widget lists their properties ("text", "toolTip",
// "title") in its property "runtimeTexts". A window made in the other
// language must still show them as the switched one does.
const char* const RuntimeTextsProperty = "runtimeTexts";

QSet<QString> RuntimeTextKeys(QWidget* window)
{
    QSet<QString> keys;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets)
        for (const QString& p : w->property(RuntimeTextsProperty).toStringList())
            keys.insert(w->objectName() + QLatin1Char('.') + p);
    return keys;
}

// Windows whose Escape does something else than closing them: the status
// window is closed by its operation, Escape presses Cancel where it is
// offered.
const QSet<QString> EscapeKeepsOpen = {QStringLiteral("StatusWindow")};
// Texts that show the system as it is now (the free space of a volume that
// other programs write to), not what the window kept: two copies made a
// moment apart may differ there.
const QMap<QString, QStringList> LiveTexts = {
    {QStringLiteral("ShellDirDialog"), {QStringLiteral("laVolHint.text")}},
    // The wizard proposes the time of day it was opened at.
    {QStringLiteral("WizardDialog"), {QStringLiteral("dtpAutoTime.value")}},
};

QMap<QString, QString> WithoutLiveTexts(const QString& window, QMap<QString, QString> texts)
{
    for (const QString& key : LiveTexts.value(window)) texts.remove(key);
    return texts;
}

TGermanCatalogue GermanCatalogue()
{
    QStringList missing;
    TGermanCatalogue c = corvasta::testing::ReadGermanCatalogue(&missing);
    EXPECT_EQ(missing, QStringList());
    return c;
}

bool IsInput(const QWidget* w)
{
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractItemView*>(w);
}

// The text field of an editable combo box is reached and named through
// the box.
bool IsComboEdit(const QWidget* w)
{
    const auto* box = qobject_cast<const QComboBox*>(w->parentWidget());
    return box && box->lineEdit() == w;
}

// The texts of a window that stand for the user: "<object>.<property>".
QMap<QString, QString> Texts(QWidget* window)
{
    QMap<QString, QString> t;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    widgets.prepend(window);
    for (QWidget* w : widgets) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
        const QString n = w->objectName();
        if (w == window && !w->windowTitle().isEmpty()) t[n + QStringLiteral(".title")] = w->windowTitle();
        if (!w->toolTip().isEmpty()) t[n + QStringLiteral(".toolTip")] = w->toolTip();
        if (!w->accessibleName().isEmpty()) t[n + QStringLiteral(".accessibleName")] = w->accessibleName();
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && !b->text().isEmpty()) t[n + QStringLiteral(".text")] = b->text();
        if (auto* l = qobject_cast<QLabel*>(w); l && !l->text().isEmpty()) t[n + QStringLiteral(".text")] = l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w); g && !g->title().isEmpty()) t[n + QStringLiteral(".title")] = g->title();
    }
    return t;
}

// Every text the window shows: its controls' and its lists' cells.
QStringList ShownTexts(QWidget* window)
{
    QStringList texts = Texts(window).values();
    // A date field writes its date in its own format.
    for (QAbstractSpinBox* field : window->findChildren<QAbstractSpinBox*>()) texts << field->text();
    for (QAbstractItemView* view : window->findChildren<QAbstractItemView*>()) {
        const QAbstractItemModel* model = view->model();
        if (!model) continue;
        for (int row = 0; row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                texts << model->index(row, column).data().toString();
    }
    return texts;
}

// What a window holds that its use could change.
QMap<QString, QString> State(QWidget* window)
{
    QMap<QString, QString> s = Texts(window);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const QString n = w->objectName();
        if (n.isEmpty() || n.startsWith(QLatin1String("qt_"))) continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) s[n + QStringLiteral(".checked")] = QString::number(b->isChecked());
        if (auto* e = qobject_cast<QLineEdit*>(w)) s[n + QStringLiteral(".value")] = e->text();
        if (auto* p = qobject_cast<QPlainTextEdit*>(w)) s[n + QStringLiteral(".value")] = p->toPlainText();
        if (auto* sp = qobject_cast<QAbstractSpinBox*>(w)) s[n + QStringLiteral(".value")] = sp->text();
        s[n + QStringLiteral(".visible")] = QString::number(w->isVisibleTo(window));
        s[n + QStringLiteral(".enabled")] = QString::number(w->isEnabled());
    }
    return s;
}

// What a screen reader is told a control is called.
QString AccessibleName(QWidget* w)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

class WindowWalk : public ::testing::TestWithParam<TRegisteredWindow> {
protected:
    static void SetUpTestSuite()
    {
        corvasta::testing::UseProgramCatalogues();
    }
    static void TearDownTestSuite() { SwitchWindowLanguage(QStringLiteral("en")); }

    static void Switch(const char* code)
    {
        SwitchWindowLanguage(QString::fromLatin1(code));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> Make() const
    {
        std::unique_ptr<QWidget> w(GetParam().make(nullptr));
        EXPECT_EQ(w->objectName(), GetParam().name);
        return w;
    }

    static void Show(QWidget* w)
    {
        w->show();
        QApplication::setActiveWindow(w);
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    }
};

TEST_P(WindowWalk, EveryTextIsInTheCatalogueAndFollowsTheLanguage)
{
    const TGermanCatalogue german = GermanCatalogue();
    Switch("en");
    std::unique_ptr<QWidget> w = Make();
    const QMap<QString, QString> english = Texts(w.get());
    ASSERT_FALSE(english.isEmpty());
    const QSet<QString> runtime = RuntimeTextKeys(w.get());
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        if (runtime.contains(it.key())) continue;
        EXPECT_TRUE(german.contains(it.value())) << it.key().toStdString() << ": \"" << it.value().toStdString()
                                                 << "\" is not in the German catalogue";
    }
    Switch("de");
    const QMap<QString, QString> translated = Texts(w.get());
    for (auto it = english.cbegin(); it != english.cend(); ++it) {
        if (runtime.contains(it.key()) || !german.contains(it.value())) continue;
        EXPECT_TRUE(german[it.value()].contains(translated.value(it.key())))
            << it.key().toStdString() << ": \"" << translated.value(it.key()).toStdString() << "\" for \""
            << it.value().toStdString() << "\"";
    }
    // Dates in a German window name German days and months, in its lists too
    // (April, August, September and November are German words as well).
    for (const QString& text : ShownTexts(w.get())) {
        static const QRegularExpression english(QStringLiteral(
            "\\b(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday|January|February|March|June|July|"
            "October|December)\\b"));
        EXPECT_FALSE(english.match(text).hasMatch()) << "English date name in a German window: \""
                                                     << text.toStdString() << "\"";
    }
    // A window made while German is chosen says the same, and the window
    // switched back says what it said in English; what shows the system as
    // it is now is read anew each time.
    std::unique_ptr<QWidget> fresh = Make();
    EXPECT_EQ(WithoutLiveTexts(GetParam().name, Texts(fresh.get())), WithoutLiveTexts(GetParam().name, translated));
    Switch("en");
    EXPECT_EQ(WithoutLiveTexts(GetParam().name, Texts(w.get())), WithoutLiveTexts(GetParam().name, english));
}

TEST_P(WindowWalk, InputsAreReachedWithTabAndNamed)
{
    std::unique_ptr<QWidget> w = Make();
    Show(w.get());
    QList<QWidget*> inputs;
    for (QWidget* c : w->findChildren<QWidget*>())
        if (IsInput(c) && c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus) &&
            !c->objectName().startsWith(QLatin1String("qt_")) && !IsComboEdit(c))
            inputs << c;
    QSet<QWidget*> reached;
    QSet<QWidget*> reachedParents;
    for (int i = 0; i < 3 * static_cast<int>(inputs.size()) + 3; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) break;
        reached.insert(focus);
        if (qobject_cast<QRadioButton*>(focus)) reachedParents.insert(focus->parentWidget());
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    // Unnamed inputs (parts of a compound control) are told by class and parent.
    const auto nameOf = [](QWidget* c) {
        return (c->objectName().isEmpty() ? QString::fromLatin1(c->metaObject()->className()) + QStringLiteral(" in ") +
                                                c->parentWidget()->objectName()
                                          : c->objectName())
            .toStdString();
    };
    for (QWidget* c : inputs) {
        // Radio buttons of a group take one Tab stop; arrows move inside.
        const bool viaGroup = qobject_cast<QRadioButton*>(c) && reachedParents.contains(c->parentWidget());
        EXPECT_TRUE(reached.contains(c) || viaGroup) << nameOf(c) << " is not reached with Tab";
    }
    // Each is named in words to a screen reader, in each language, also
    // after the window switched to it; a label tied to a control names it
    // only where the control's accessibility interface says so. The words
    // a caller gave (a question's answers) are the caller's to choose.
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    for (const char* code : {"en", "de"}) {
        Switch(code);
        for (QWidget* c : inputs) {
            const bool callersText =
                c->property(RuntimeTextsProperty).toStringList().contains(QStringLiteral("text"));
            const QString read = AccessibleName(c);
            EXPECT_TRUE(callersText ? !read.isEmpty() : read.contains(letter))
                << code << ": " << nameOf(c) << " is named \"" << read.toStdString() << "\"";
        }
    }
    Switch("en");
}

// A control that shows no words (a picture that tells something or acts
// on a click, a button with a number or signs alone) is named in words to
// a screen reader, in each language: the name its accessibility interface
// reports, which a tip does not give (that is its description). Hidden
// ones too: they show once the window's data calls for them, and are out
// of reach of the walk with Tab.
TEST_P(WindowWalk, ControlsWithoutWordsAreNamedInWords)
{
    static const QRegularExpression letter(QStringLiteral("\\p{L}"));
    for (const char* code : {"en", "de"}) {
        Switch(code);
        std::unique_ptr<QWidget> w = Make();
        for (QWidget* c : w->findChildren<QWidget*>()) {
            if (c->objectName().isEmpty() || c->objectName().startsWith(QLatin1String("qt_"))) continue;
            auto* b = qobject_cast<QAbstractButton*>(c);
            auto* l = qobject_cast<QLabel*>(c);
            // A picture alone, unless it is only for the look.
            const bool picture = l && l->text().isEmpty() && !l->pixmap().isNull() &&
                                 (!l->toolTip().isEmpty() || l->cursor().shape() == Qt::PointingHandCursor);
            // A caller's words (a question's answers) are the caller's to choose.
            const bool callersText =
                c->property(RuntimeTextsProperty).toStringList().contains(QStringLiteral("text"));
            if (!picture && !(b && !b->text().contains(letter) && !callersText)) continue;
            EXPECT_TRUE(AccessibleName(c).contains(letter))
                << code << ": " << c->objectName().toStdString() << " shows no words and is named \""
                << AccessibleName(c).toStdString() << "\"";
        }
    }
    Switch("en");
}

// The pages of stacks (tab pages among them) a widget lies on, by stack.
QHash<const QStackedWidget*, const QWidget*> PagesOf(const QWidget* w, const QWidget* window)
{
    QHash<const QStackedWidget*, const QWidget*> pages;
    for (const QWidget* child = w; child && child != window; child = child->parentWidget())
        if (auto* stack = qobject_cast<const QStackedWidget*>(child->parentWidget())) pages.insert(stack, child);
    return pages;
}

// Two controls on different pages of one stack are never shown together,
// so they may share a key: only the shown page's control takes it.
bool ShownTogether(const QWidget* a, const QWidget* b, const QWidget* window)
{
    const auto pagesA = PagesOf(a, window);
    const auto pagesB = PagesOf(b, window);
    for (auto it = pagesA.cbegin(); it != pagesA.cend(); ++it)
        if (pagesB.contains(it.key()) && pagesB.value(it.key()) != it.value()) return false;
    return true;
}

TEST_P(WindowWalk, AcceleratorsAreUniqueInEveryLanguage)
{
    for (const char* code : {"en", "de"}) {
        Switch(code);
        std::unique_ptr<QWidget> w = Make();
        QMap<QChar, QList<QString>> used;
        static const QRegularExpression accel(QStringLiteral("&([^&\\s])"));
        const QMap<QString, QString> texts = Texts(w.get());
        const auto owner = [&w](const QString& key) -> const QWidget* {
            const QString name = key.section(QLatin1Char('.'), 0, 0);
            if (w->objectName() == name) return w.get();
            return w->findChild<QWidget*>(name);
        };
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            if (it.key().endsWith(QLatin1String(".toolTip")) || it.key().endsWith(QLatin1String(".accessibleName")))
                continue;
            const auto m = accel.match(QString(it.value()).replace(QStringLiteral("&&"), QString()));
            if (!m.hasMatch()) continue;
            const QChar key = m.captured(1).at(0).toLower();
            for (const QString& other : used.value(key)) {
                const QWidget* a = owner(it.key());
                const QWidget* b = owner(other);
                EXPECT_FALSE(a && b && ShownTogether(a, b, w.get()))
                    << code << ": &" << QString(key).toStdString() << " in " << it.key().toStdString() << " and "
                    << other.toStdString();
            }
            used[key].append(it.key());
        }
    }
    Switch("en");
}

// A button narrower than its text shows the text cut: at the smallest size
// the window allows, in each language, every shown button has room for it.
TEST_P(WindowWalk, ButtonsKeepTheirWholeTextAtTheSmallestSize)
{
    for (const char* code : {"en", "de"}) {
        Switch(code);
        std::unique_ptr<QWidget> w = Make();
        Show(w.get());
        w->resize(w->minimumSize());
        QCoreApplication::processEvents();
        for (QPushButton* b : w->findChildren<QPushButton*>()) {
            if (!b->isVisible() || b->text().isEmpty()) continue;
            EXPECT_GE(b->width(), b->minimumSizeHint().width())
                << code << ": " << b->objectName().toStdString() << " \"" << b->text().toStdString() << "\" at "
                << w->width() << "x" << w->height();
        }
    }
    Switch("en");
}

// A column whose header is narrower than its text shows the text cut
// ("Letzte Ausführu"): as the window opens, in each language, every
// shown column has room for its header.
TEST_P(WindowWalk, ColumnHeadersKeepTheirWholeText)
{
    for (const char* code : {"en", "de"}) {
        Switch(code);
        std::unique_ptr<QWidget> w = Make();
        Show(w.get());
        QCoreApplication::processEvents();
        for (QHeaderView* header : w->findChildren<QHeaderView*>()) {
            if (!header->isVisible() || header->orientation() != Qt::Horizontal || !header->model()) continue;
            for (int section = 0; section < header->count(); ++section) {
                if (header->isSectionHidden(section)) continue;
                const QString text = header->model()->headerData(section, Qt::Horizontal).toString();
                if (text.isEmpty()) continue;
                EXPECT_GE(header->sectionSize(section), header->sectionSizeHint(section))
                    << code << ": " << header->parentWidget()->objectName().toStdString() << " column \""
                    << text.toStdString() << "\"";
            }
        }
    }
    Switch("en");
}

TEST_P(WindowWalk, EnterAndEscapeAct)
{
    std::unique_ptr<QWidget> w = Make();
    Show(w.get());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_Escape);
    if (EscapeKeepsOpen.contains(GetParam().name)) EXPECT_TRUE(w->isVisible());
    else EXPECT_FALSE(w->isVisible()) << "Escape left the window open";

    // Enter presses the default button where there is one.
    std::unique_ptr<QWidget> again = Make();
    Show(again.get());
    QPushButton* defaultButton = nullptr;
    for (QPushButton* b : again->findChildren<QPushButton*>())
        if (b->isDefault() && b->isVisible()) defaultButton = b;
    if (!defaultButton) return;
    bool pressed = false;
    QObject::connect(defaultButton, &QPushButton::clicked, [&pressed] { pressed = true; });
    // The button may first ask something in a box of its own (a list's OK
    // with nothing chosen): the box is answered with Escape, or its loop
    // would wait for ever.
    QWidget* const shown = again.get();
    QTimer answerQuestions;
    answerQuestions.setInterval(20);
    QObject::connect(&answerQuestions, &QTimer::timeout, [shown] {
        QWidget* box = QApplication::activeModalWidget();
        if (box && box != shown && box->isVisible())
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, Qt::Key_Escape);
    });
    answerQuestions.start();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : again.get(), Qt::Key_Return);
    answerQuestions.stop();
    EXPECT_TRUE(pressed) << "Enter did not press " << defaultButton->objectName().toStdString();
}

TEST_P(WindowWalk, AWindowMadeAgainAfterUseStartsTheSame)
{
    std::unique_ptr<QWidget> first = Make();
    const QMap<QString, QString> initial = State(first.get());
    Show(first.get());
    // Use it: type into its fields, tick its boxes. A box that asks for
    // something in a dialog of its own (a password) gets that dialog
    // cancelled.
    QTimer cancelDialogs;
    cancelDialogs.setInterval(20);
    QWidget* const used = first.get();
    QObject::connect(&cancelDialogs, &QTimer::timeout, [used] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()); d && d != used) d->reject();
    });
    cancelDialogs.start();
    for (QLineEdit* e : first->findChildren<QLineEdit*>())
        if (e->isVisible() && e->isEnabled() && !e->isReadOnly()) QTest::keyClicks(e, QStringLiteral("12"));
    for (QCheckBox* c : first->findChildren<QCheckBox*>())
        if (c->isVisible() && c->isEnabled()) QTest::mouseClick(c, Qt::LeftButton);
    first->close();
    first.reset();
    std::unique_ptr<QWidget> second = Make();
    const QMap<QString, QString> again = State(second.get());
    EXPECT_EQ(WithoutLiveTexts(GetParam().name, again), WithoutLiveTexts(GetParam().name, initial));
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowWalk, ::testing::ValuesIn(corvasta::testing::AllWindows()),
                         [](const ::testing::TestParamInfo<TRegisteredWindow>& info) {
                             return info.param.name.toStdString();
                         });

}  // namespace

// The folder trees' column headings speak the windows' language too; the
// toolkit's own stay English.
TEST(FileTreeHeadings, FollowTheWindowsLanguage)
{
    corvasta::testing::UseProgramCatalogues();
    const TFileSystemModel model;
    const auto heading = [&](int column) { return model.headerData(column, Qt::Horizontal).toString(); };
    SwitchWindowLanguage(QStringLiteral("de"));
    EXPECT_EQ(heading(1), QStringLiteral("Größe"));
    EXPECT_EQ(heading(3), QStringLiteral("Geändert"));
    SwitchWindowLanguage(QStringLiteral("en"));
    EXPECT_EQ(heading(0), QStringLiteral("Name"));
    EXPECT_EQ(heading(3), QStringLiteral("Modified"));
}
