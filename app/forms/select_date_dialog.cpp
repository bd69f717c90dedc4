/*
 * Lets the user choose a fixed calendar date or a span counted back from now and returns the
 * choice as a TDateSelection. Prepare puts a selection into the widgets and Selection reads them
 * back, with Execute running the dialog between the two. The Auto value has no widget: auto_
 * carries it from Prepare to Selection unchanged.
 */
#include "app/forms/select_date_dialog.h"

#include "ui_select_date_dialog.h"

#include "app/main_dialogs.h"
#include "foundation/date_format.h"
#include "foundation/forms/window_utils.h"

#include <QGuiApplication>
#include <QScreen>

namespace corvasta {

TSelectDateDialog::TSelectDateDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::SelectDateDialog>())
{
    ui->setupUi(this);
    ui->rbFixed->setChecked(true);
    ui->DateTimePicker->setDate(QDate::currentDate());
    connect(ui->rbFixed, &QRadioButton::toggled, this, [this] { ShowPage(); });
    connect(ui->reCount, &QSpinBox::valueChanged, this, [this] { ShowRelativeDate(); });
    connect(ui->cbTimeUnit, &QComboBox::currentIndexChanged, this, [this] { ShowRelativeDate(); });
    connect(ui->OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    ShowPage();
}

TSelectDateDialog::~TSelectDateDialog() = default;

void TSelectDateDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        // The unit is held by its index, which does not depend on the language, and put back once
        // the texts are replaced.
        const int unit = ui->cbTimeUnit->currentIndex();
        ui->retranslateUi(this);
        ui->cbTimeUnit->setCurrentIndex(unit);
        ShowRelativeDate();
    }
    QDialog::changeEvent(event);
}

void TSelectDateDialog::ShowPage()
{
    ui->pcDate->setCurrentWidget(ui->rbFixed->isChecked() ? ui->tsFixed : ui->tsRelative);
    ShowRelativeDate();
}

void TSelectDateDialog::ShowRelativeDate()
{
    if (ui->rbFixed->isChecked()) {
        ui->laDate->clear();
        return;
    }
    // Units count from 1 and combo rows from 0, so the first row is passed as 1.
    const TDateTime date = RelativeDate(ui->cbTimeUnit->currentIndex() + 1, ui->reCount->value(), Now());
    ui->laDate->setText(QStringLiteral("< ") + DateToStr(date));
}

void TSelectDateDialog::Prepare(QPoint APos, const QString& ATitle, const TDateSelection& DateSel)
{
    if (!ATitle.isEmpty()) setWindowTitle(ATitle);
    auto_ = DateSel.Auto;
    ui->reCount->setValue(DateSel.Count);
    // Mode 3 selects row 2, and anything above 4 ends on the last row, 3. Mode 0 means a fixed
    // date and leaves the unit alone.
    if (DateSel.Mode > 0) ui->cbTimeUnit->setCurrentIndex(std::min(DateSel.Mode, 4) - 1);
    (DateSel.Mode == 0 ? ui->rbFixed : ui->rbRelative)->setChecked(true);
    ui->DateTimePicker->setDate(QDateTimeFromDateTime(DateSel.Date).date());
    // Needed although rbFixed has a handler: toggled stays silent when the button already had the
    // wanted state.
    ShowPage();
    adjustSize();
    // A negative coordinate counts as no position given, and the dialog is centred on the primary
    // screen.
    if (APos.x() < 0 || APos.y() < 0) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    } else {
        PlaceFormAt(this, APos);
    }
}

TDateSelection TSelectDateDialog::Selection() const
{
    return ConfirmedDateSelection(ui->rbFixed->isChecked(), ui->cbTimeUnit->currentIndex(), ui->reCount->value(),
                                  DateTimeFromQDateTime(ui->DateTimePicker->date().startOfDay()), auto_);
}

bool TSelectDateDialog::Execute(QPoint APos, const QString& ATitle, TDateSelection& DateSel)
{
    Prepare(APos, ATitle, DateSel);
    if (exec() != QDialog::Accepted) return false;
    DateSel = Selection();
    return true;
}

bool SelectDate(QPoint APos, const QString& ATitle, TDateSelection& DateSel)
{
    TSelectDateDialog dialog;
    return dialog.Execute(APos, ATitle, DateSel);
}

}  // namespace corvasta
