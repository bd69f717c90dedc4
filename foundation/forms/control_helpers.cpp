/*
 * Adds behaviour to standard Qt controls from outside, without subclassing them. Most of the
 * interactive helpers install small event filters that are children of the control and so die with
 * it; the tool-tip filter is instead one object shared by the program. Work that must wait for a
 * click to finish is posted with a zero timer. The history functions copy a combo box's items to a
 * string list, let the ini history code work on it, and refill the box through SetComboItems,
 * which also picks the style.
 */
#include "foundation/forms/control_helpers.h"

#include "foundation/ini_history.h"

#include <QComboBox>
#include <QCompleter>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace corvasta {

namespace {

// Swallows the tool-tip requests of the controls it watches.
class HintBlocker : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ToolTip; }
};

// One instance serves all callers, because removeEventFilter must be given the same object that
// was installed. The application owns it; the QPointer turns null when the application is
// destroyed, so a later call creates a new one.
HintBlocker* Blocker()
{
    static QPointer<HintBlocker> blocker;
    if (!blocker) blocker = new HintBlocker(QCoreApplication::instance());
    return blocker;
}

const char* const SimpleStyleProperty = "corvastaSimpleStyle";

QStringList ComboItems(const QComboBox* Combo)
{
    QStringList items;
    for (int i = 0; i < Combo->count(); ++i) items.append(Combo->itemText(i));
    return items;
}

void SetComboItems(QComboBox* Combo, const QStringList& Items)
{
    Combo->clear();
    Combo->addItems(Items);
    // Refilling selects the newest entry. An empty list has no index to select and gets the simple
    // style, as does a list of one.
    if (Combo->count() > 0) Combo->setCurrentIndex(0);
    SetComboSimpleStyle(Combo, Combo->count() <= 1);
}

// Selects the section under the caret after a click into a date or time
// field (the text part takes the click, the field the focus).
class SectionSelector : public QObject {
public:
    explicit SectionSelector(QDateTimeEdit* edit) : QObject(edit), edit_(edit) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A digit typed over more than one section (the whole text
        // selected) would stand for the whole text, which one digit never
        // is, and every key would be refused: it goes to the first
        // section of the selection instead, which the next ones follow.
        if (watched == edit_ && event->type() == QEvent::KeyPress) {
            const QString typed = static_cast<QKeyEvent*>(event)->text();
            auto* text = edit_->findChild<QLineEdit*>();
            // With "08:12" fully selected the colon marks more than one section, so the digit is
            // redirected; with only "08" selected nothing is changed.
            if (text && typed.size() == 1 && typed[0].isDigit() && SpansSections(text->selectedText())) {
                // Moving the caret drops the wide selection and makes the section at its start the
                // current one. The key is then passed on and replaces just that section.
                text->setCursorPosition(text->selectionStart());
                edit_->setSelectedSection(edit_->currentSection());
            }
            return false;
        }
        // Focus gained with the Tab key is left out, so Qt's own choice of section stands there.
        const bool clicked = event->type() == QEvent::MouseButtonRelease ||
                             (event->type() == QEvent::FocusIn &&
                              static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason);
        // Once the click's own handling has placed the caret; a selection
        // the mouse made stays.
        if (clicked)
            QTimer::singleShot(0, edit_, [edit = edit_] {
                auto* text = edit->findChild<QLineEdit*>();
                if (edit->hasFocus() && text && !text->hasSelectedText())
                    edit->setSelectedSection(edit->currentSection());
            });
        return false;
    }

private:
    static bool SpansSections(const QString& selected)
    {
        // Any character that is neither letter nor digit counts as a separator between sections.
        return std::any_of(selected.begin(), selected.end(), [](QChar c) { return !c.isLetterOrNumber(); });
    }

    QDateTimeEdit* edit_;
};

}  // namespace

void SelectSectionOnClick(QDateTimeEdit* Edit)
{
    if (!Edit) return;
    auto* selector = new SectionSelector(Edit);
    Edit->installEventFilter(selector);
    // The inner line edit receives the mouse clicks, the outer field the keys and focus, so the
    // same filter watches both.
    if (auto* text = Edit->findChild<QLineEdit*>()) text->installEventFilter(selector);
}

void SetShowHints(QWidget* Control, bool Show)
{
    if (!Control) return;
    HintBlocker* blocker = Blocker();
    for (QWidget* child : Control->findChildren<QWidget*>()) {
        // Taken off in either case, so repeated calls leave at most one filter. Control itself is
        // not among its children and keeps its tool tip.
        child->removeEventFilter(blocker);
        if (!Show) child->installEventFilter(blocker);
    }
}

void MarkRuntimeTexts(QWidget* Control, const QStringList& Properties)
{
    if (Control) Control->setProperty("runtimeTexts", Properties);
}

void SetShowHintsEverywhere(bool Show)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    HintBlocker* blocker = Blocker();
    // Watching the application sees every widget's events, also those of
    // windows that do not exist yet.
    app->removeEventFilter(blocker);
    if (!Show) app->installEventFilter(blocker);
}

void InsertAtSelection(QLineEdit* Edit, const std::function<QString()>& Choose)
{
    // All three values are read before Choose runs, since it may open a window. selectionStart is
    // -1 without a selection, and then the caret position is used instead.
    const int start = Edit->selectionStart();
    const int length = static_cast<int>(Edit->selectedText().size());
    const int caret = Edit->cursorPosition();
    const QString chosen = Choose();
    // An empty answer leaves the text alone, but the field still gets the focus back.
    if (!chosen.isEmpty()) {
        if (start >= 0) Edit->setSelection(start, length);
        else Edit->setCursorPosition(caret);
        Edit->insert(chosen);
    }
    Edit->setFocus();
}

void AppendToEdit(QLineEdit* Edit, const QString& Text)
{
    if (!Edit) return;
    Edit->setText(Edit->text() + Text);
    Edit->setFocus();
    Edit->deselect();
    Edit->setCursorPosition(static_cast<int>(Edit->text().size()));
}

void ShowAsDisplayField(QLineEdit* Edit)
{
    if (!Edit) return;
    Edit->setReadOnly(true);
    Edit->setFocusPolicy(Qt::NoFocus);
    QPalette palette = Edit->palette();
    palette.setBrush(QPalette::Base, palette.brush(QPalette::Window));
    Edit->setPalette(palette);
}

namespace {

// Opens the field's own window once the click that asked for it is over,
// so the window is not left holding the mouse.
class ClickOpener : public QObject {
public:
    // Owned by the field, and also the context of the timer below, so a pending opening is
    // cancelled when the field goes away.
    ClickOpener(QLineEdit* edit, std::function<void()> open) : QObject(edit), open_(std::move(open)) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            QTimer::singleShot(0, this, open_);
        return false;
    }

private:
    std::function<void()> open_;
};

}  // namespace

void OpenOnClick(QLineEdit* Edit, std::function<void()> Open)
{
    // An empty function is refused here, because calling it later from the timer would throw.
    if (!Edit || !Open) return;
    Edit->installEventFilter(new ClickOpener(Edit, std::move(Open)));
}

void SetComboSimpleStyle(QComboBox* Combo, bool Simple)
{
    // Returning early when nothing changes spares a style recalculation. Switching the simple
    // style off clears the box's whole style sheet, including rules set elsewhere.
    if (!Combo || ComboSimpleStyle(Combo) == Simple) return;
    Combo->setProperty(SimpleStyleProperty, Simple);
    Combo->setStyleSheet(Simple ? QStringLiteral("QComboBox::drop-down { width: 0px; border: none; }"
                                                 " QComboBox::down-arrow { image: none; }")
                                : QString());
}

bool ComboSimpleStyle(const QComboBox* Combo)
{
    return Combo && Combo->property(SimpleStyleProperty).toBool();
}

void KeepTypedCase(QComboBox* Combo)
{
    // A combo box that is not editable has no completer, so there is nothing to set.
    if (Combo && Combo->completer()) Combo->completer()->setCaseSensitivity(Qt::CaseSensitive);
}

void LoadComboHistory(const QString& FileName, const QString& Section, QComboBox* Combo, int MaxCount, bool Quote)
{
    if (!Combo) return;
    QStringList items = ComboItems(Combo);
    // A MaxCount of -1 with maxVisibleItems at 10 passes 10 as the limit; 0 is passed on as 0.
    LoadHistoryFromFile(FileName, Section, QString(), items, Quote, MaxCount < 0 ? Combo->maxVisibleItems() : MaxCount);
    SetComboItems(Combo, items);
}

void SaveComboHistory(const QString& FileName, const QString& Section, bool Erase, const QComboBox* Combo,
                      int MaxCount, bool Quote)
{
    if (!Combo) return;
    SaveHistoryToFile(FileName, Section, QString(), Erase, ComboItems(Combo), Quote,
                      MaxCount < 0 ? Combo->maxVisibleItems() : MaxCount);
}

void AddToComboHistory(QComboBox* Combo, const QString& S)
{
    if (!Combo || S.isEmpty()) return;
    QStringList items = ComboItems(Combo);
    AddToHistory(items, S, Combo->maxVisibleItems());
    // The box is cleared and refilled even if the order stayed the same, so listeners to its index
    // changes may be called.
    SetComboItems(Combo, items);
}

void AddComboItem(QComboBox* Combo, const QString& Text)
{
    AddToComboHistory(Combo, Text);
}

void UpdateComboHistory(QComboBox* Combo)
{
    // currentText returns a copy, so the text outlives the clearing of the box during the refill.
    if (Combo) AddComboItem(Combo, Combo->currentText());
}

}  // namespace corvasta
