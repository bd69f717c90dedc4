#pragma once
// The advanced settings of a schedule: expiry, repetition, time limit and
// running a missed start later.
//
// Object names: paEnd with cbExpire, dpExpire, dtExpire; paRepHeader with
// cbRepeat; paRepeat with edInterval, cbRepUnit, edDuration, cbDurUnit,
// cbStopAtEnd; paLimit with cbLimit, edLimit, cbLimitUnit; paReRun with
// cbReRun; OKBtn, CancelBtn; the dialog is "AdvancedScheduleDialog".
#include "scheduler/advanced_settings.h"

#include <QDialog>

#include <memory>

namespace Ui {
class AdvancedScheduleDialog;
}

namespace corvasta {

class TAdvancedScheduleDialog : public QDialog {
public:
    explicit TAdvancedScheduleDialog(QWidget* parent = nullptr);
    ~TAdvancedScheduleDialog() override;

    // Shows the settings (today: the day a missing expiry is proposed
    // from) and runs the window; they change only on OK.
    bool Execute(TAdvancedSettings& settings, TDateTime today);
    void Load(const TAdvancedSettings& settings, TDateTime today);
    void Store(TAdvancedSettings& settings) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void UpdateControls();

    std::unique_ptr<Ui::AdvancedScheduleDialog> ui;
};

// Creates the window, runs it and frees it; true on OK.
bool EditAdvancedSchedule(QWidget* owner, TAdvancedSettings& settings, TDateTime today);

}  // namespace corvasta
