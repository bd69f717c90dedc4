// Digits typed after a click into a date or time field replace the section
// the click landed in. Left to the plain field, the click only places the
// caret before a full section, and every digit typed is refused unseen.
#include "foundation/forms/gui_helpers.h"
#include "scheduler/forms/advanced_schedule_dialog.h"
#include "scheduler/forms/task_schedule_dialog.h"
#include "task/forms/file_selection_page.h"

#include "task/task_settings.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace corvasta::testing {
namespace {

// A window made ready to take keys in one of its date or time fields.
struct TTypedField {
    const char* Window;
    const char* Field;
    std::function<std::unique_ptr<QWidget>()> Make;
};

std::unique_ptr<QWidget> ScheduleDialogOnItsTimes()
{
    auto d = std::make_unique<TTaskScheduleDialog>();
    auto* pages = Child<QStackedWidget>(d.get(), "pcWizard");
    pages->setCurrentWidget(Child(d.get(), "tsTrigger"));
    return d;
}

std::unique_ptr<QWidget> AdvancedDialogWithExpiry()
{
    auto d = std::make_unique<TAdvancedScheduleDialog>();
    Child<QCheckBox>(d.get(), "cbExpire")->setChecked(true);
    return d;
}

// The file selection tab of a task whose one source keeps files of a span
// of days, or of today from a time of day.
class TSelectionPageHolder : public QWidget {
public:
    explicit TSelectionPageHolder(TTimeMode mode)
    {
        TExtensionList s;
        s.SPath = s.VPath = QStringLiteral("/srv/one");
        s.TmPeriod.Mode = mode;
        task_.Sources.push_back(s);
        page_ = new TFileSelectionPage(this);
        page_->ShowFileSelection(&task_, 0);
        resize(page_->sizeHint());
    }

private:
    TTaskSettings task_;
    TFileSelectionPage* page_ = nullptr;
};

const TTypedField Fields[] = {
    {"scheduled task", "tpTime", ScheduleDialogOnItsTimes},
    {"scheduled task", "dpDate", ScheduleDialogOnItsTimes},
    {"advanced schedule", "dtExpire", AdvancedDialogWithExpiry},
    {"advanced schedule", "dpExpire", AdvancedDialogWithExpiry},
    {"file selection, span of days", "FromDate", [] { return std::unique_ptr<QWidget>(new TSelectionPageHolder(tmSpan)); }},
    {"file selection, span of days", "ToDate", [] { return std::unique_ptr<QWidget>(new TSelectionPageHolder(tmSpan)); }},
    {"file selection, today from", "FromDate", [] { return std::unique_ptr<QWidget>(new TSelectionPageHolder(tmToday)); }},
};

// The digits that fill the section a click at the field's start selects,
// and whether the field's value took them.
QString DigitsFor(QDateTimeEdit::Section section)
{
    return section == QDateTimeEdit::YearSection ? QStringLiteral("2031") : QStringLiteral("08");
}

bool Took(const QDateTimeEdit* field, QDateTimeEdit::Section section)
{
    switch (section) {
    case QDateTimeEdit::YearSection: return field->date().year() == 2031;
    case QDateTimeEdit::MonthSection: return field->date().month() == 8;
    case QDateTimeEdit::DaySection: return field->date().day() == 8;
    case QDateTimeEdit::HourSection: return field->time().hour() == 8;
    default: return false;
    }
}

TEST(TypedDateFields, DigitsTypedAfterAClickReplaceTheClickedSection)
{
    for (const TTypedField& f : Fields) {
        SCOPED_TRACE(std::string(f.Window) + " / " + f.Field);
        std::unique_ptr<QWidget> window = f.Make();
        ASSERT_TRUE(ShowActive(window.get()));
        auto* field = Child<QDateTimeEdit>(window.get(), f.Field);
        ASSERT_TRUE(field->isVisible() && field->isEnabled());
        const QDateTimeEdit::Section first = field->sectionAt(0);
        auto* text = field->findChild<QLineEdit*>();
        ASSERT_TRUE(text);
        // A click on the text before its first digit.
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(2, text->height() / 2));
        ASSERT_TRUE(QTest::qWaitFor([text] { return text->hasSelectedText(); }));
        ASSERT_EQ(FocusIn(window.get()), field);
        QTest::keyClicks(field, DigitsFor(first));
        EXPECT_TRUE(Took(field, first)) << field->text().toStdString();
        if (first == QDateTimeEdit::HourSection) {
            // Typing on fills the next section: "0812" is 08:12.
            QTest::keyClicks(field, QStringLiteral("12"));
            EXPECT_EQ(field->time().toString(QStringLiteral("HH:mm")), QStringLiteral("08:12"));
        }
    }
}

}  // namespace
}  // namespace corvasta::testing
