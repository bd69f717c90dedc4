// Lists, trees and tables are read by a screen reader with the words of the
// label tied to them, as Qt does for other controls, and follow that label
// when the language changes.
#include "foundation/forms/view_names.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace corvasta;

namespace {

QString ReadName(QWidget* w)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    return face ? face->text(QAccessible::Name) : QString();
}

// A window whose label says "&Recipients:" or, after a language change,
// "&Empfänger:", as a window's translated layout would.
class TRecipientsWindow : public QWidget {
public:
    explicit TRecipientsWindow(QAbstractItemView* view)
    {
        auto* layout = new QVBoxLayout(this);
        label = new QLabel(QStringLiteral("&Recipients:"), this);
        this->view = view;
        view->setParent(this);
        label->setBuddy(view);
        layout->addWidget(label);
        layout->addWidget(view);
    }

    QLabel* label;
    QAbstractItemView* view;
    QString translated = QStringLiteral("&Empfänger:");

protected:
    void changeEvent(QEvent* event) override
    {
        if (event->type() == QEvent::LanguageChange) label->setText(translated);
        QWidget::changeEvent(event);
    }
};

}  // namespace

TEST(ViewNames, AccessKeyMarksAreLeftOutOfTheWordsRead)
{
    const struct {
        const char* text;
        const char* read;
    } cases[] = {
        {"&Recipients:", "Recipients:"},
        {"Files && folders", "Files & folders"},
        {"Save &&&all", "Save &all"},
        {"Trailing &", "Trailing "},
        {"no mark", "no mark"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithoutAccessKeyMark(QString::fromUtf8(c.text)), QString::fromUtf8(c.read)) << c.text;
}

TEST(ViewNames, EveryKindOfViewIsReadByItsLabelAndFollowsTheLanguage)
{
    NameItemViewsByTheirLabels();
    const std::function<QAbstractItemView*()> kinds[] = {
        [] { return new QListWidget; },
        [] { return new QTreeWidget; },
        [] { return new QTableWidget(2, 2); },
    };
    for (const auto& make : kinds) {
        TRecipientsWindow window(make());
        const char* kind = window.view->metaObject()->className();
        // Qt itself gives a view no name from its label.
        EXPECT_EQ(ReadName(window.view), QString()) << kind;
        window.show();
        EXPECT_EQ(ReadName(window.view), QStringLiteral("Recipients:")) << kind;
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(&window, &change);
        EXPECT_EQ(ReadName(window.view), QStringLiteral("Empfänger:")) << kind;
    }
}

TEST(ViewNames, ANameOfTheViewsOwnStaysAndALabelNoLongerTiedNamesNothing)
{
    NameItemViewsByTheirLabels();
    TRecipientsWindow own(new QListWidget);
    own.view->setAccessibleName(QStringLiteral("Mail addresses"));
    own.show();
    QEvent change(QEvent::LanguageChange);
    QApplication::sendEvent(&own, &change);
    EXPECT_EQ(ReadName(own.view), QStringLiteral("Mail addresses"));

    TRecipientsWindow untied(new QListWidget);
    untied.show();
    ASSERT_EQ(ReadName(untied.view), QStringLiteral("Recipients:"));
    untied.label->setBuddy(nullptr);
    QApplication::sendEvent(&untied, &change);
    EXPECT_EQ(ReadName(untied.view), QString());
}
