#pragma once
// The choice of a date, fixed or as a count of days, weeks, months or years
// back from now (the latter shown as "< " and the date it means today).
//
// Object names: the dialog "SelectDateDialog"; rbFixed, rbRelative, the
// pages tsFixed (DateTimePicker) and tsRelative (reCount, cbTimeUnit,
// laDate); OKBtn, CancelBtn.
#include "foundation/program_vocabulary.h"

#include <QDialog>
#include <QPoint>
#include <QString>

#include <memory>

namespace Ui {
class SelectDateDialog;
}

namespace corvasta {

class TSelectDateDialog : public QDialog {
public:
    explicit TSelectDateDialog(QWidget* parent = nullptr);
    ~TSelectDateDialog() override;

    void Prepare(QPoint APos, const QString& ATitle, const TDateSelection& DateSel);
    // The selection as the dialog shows it now.
    TDateSelection Selection() const;
    // True for OK, with DateSel set; Cancel leaves it.
    bool Execute(QPoint APos, const QString& ATitle, TDateSelection& DateSel);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowPage();
    void ShowRelativeDate();

    std::unique_ptr<Ui::SelectDateDialog> ui;
    int auto_ = 0;
};

bool SelectDate(QPoint APos, const QString& ATitle, TDateSelection& DateSel);

}  // namespace corvasta
