/*
 * Builds each registered dialog in turn, shows it and checks that it can be worked from the
 * keyboard. One pass over its labels, buttons and group boxes gathers the labelled controls and
 * the accelerator keys, and a second checks the inputs against those labels. Escape comes last
 * because it closes the dialog. The ASSERT checks end the whole test, so the dialogs after a
 * failing one go unchecked.
 */
#include "foundation/forms/foundation_dialog_windows.h"

#include "foundation/forms/gui_helpers.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QSet>

using namespace corvasta;

namespace {

// A doubled ampersand is a literal one and is skipped as a pair: "Save && &Close" gives c. Lower
// case makes &C and &c clash, and a text without an accelerator gives a null QChar.
QChar Accelerator(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text[i + 1].toLower();
    }
    return {};
}

}  // namespace

// The rules the windows' walk holds every window to, applied to the generic
// dialogs here so that a fault shows next to them.
TEST(FoundationDialogWindows, InputsLabelledAcceleratorsUniqueEnterAndEscape)
{
    // The count is fixed, so adding or removing a registered dialog means changing it here too.
    const TWindowList windows = FoundationDialogWindows();
    EXPECT_EQ(windows.size(), 11u);
    for (const TRegisteredWindow& entry : windows) {
        SCOPED_TRACE(entry.name.toStdString());
        std::unique_ptr<QWidget> window(entry.make(nullptr));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->objectName(), entry.name);
        window->show();

        QSet<QWidget*> labelled;
        QMap<QChar, QString> accelerators;
        // Labels, buttons and group boxes share one map, as their keys compete within the window.
        // After a clash the later owner replaces the earlier one, so a third is reported against
        // the second.
        const auto note = [&](const QString& text, const QString& owner) {
            const QChar key = Accelerator(text);
            if (key.isNull()) return;
            EXPECT_FALSE(accelerators.contains(key)) << owner.toStdString() << " and "
                                                     << accelerators.value(key).toStdString() << " share &"
                                                     << QString(key).toStdString();
            accelerators.insert(key, owner);
        };
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(window.get())) continue;
            if (label->buddy()) labelled.insert(label->buddy());
            note(label->text(), label->objectName());
        }
        // Buttons placed inside a line edit belong to that field and are left out.
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(window.get()) && !qobject_cast<QLineEdit*>(button->parentWidget()))
                note(button->text(), button->objectName());
        for (QGroupBox* box : window->findChildren<QGroupBox*>())
            if (box->isVisibleTo(window.get())) note(box->title(), box->objectName());

        QList<QWidget*> inputs;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            const bool input = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                               qobject_cast<QAbstractItemView*>(w);
            if (!input || !w->isVisibleTo(window.get())) continue;
            if (qobject_cast<QHeaderView*>(w)) continue;
            // An editable combo's line edit and its popup list are inputs by type too, but the
            // label belongs to the combo, so any combo among the ancestors excuses them.
            bool insideCombo = false;  // the combo's own parts
            for (QWidget* p = w->parentWidget(); p && p != window.get(); p = p->parentWidget())
                insideCombo = insideCombo || qobject_cast<QComboBox*>(p);
            if (insideCombo) continue;
            EXPECT_TRUE(labelled.contains(w) || !w->accessibleName().isEmpty())
                << w->objectName().toStdString() << " has no label";
            EXPECT_NE(w->focusPolicy() & Qt::TabFocus, 0) << w->objectName().toStdString();
        }

        auto* dialog = qobject_cast<QDialog*>(window.get());
        ASSERT_TRUE(dialog);
        bool hasDefault = false;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            hasDefault = hasDefault || (button->isDefault() && button->isVisibleTo(dialog));
        EXPECT_TRUE(hasDefault);
        // The key goes to the focused control, so one that swallows Escape fails here. Rejected is
        // also a fresh dialog's result, so the visibility check is the one that proves it closed.
        PressKey(FocusIn(dialog), Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
    }
}
