#pragma once
// How a backup decides that a file has changed: the compare mode, the
// tolerance of time stamps and the allowance of one hour of daylight-saving
// time. A restore edits only the last two for its overwrite test.
//
// Object names: pnTop with gbCompareMode and rbNewer, rbExact, rbTimeSize,
// rbSizeOnly; pnCenter with gbTimestamp, lbTimeDiff, reTimeDiff,
// cbDstIgnore; pnBottom with OK and Cancel; the dialog itself is
// "TimeCompareDialog".
#include "task/task_settings.h"

#include <QDialog>
#include <QPoint>

#include <memory>

namespace Ui {
class TimeCompareDialog;
}

class QButtonGroup;

namespace corvasta {

class TTimeCompareDialog : public QDialog {
public:
    explicit TTimeCompareDialog(QWidget* parent = nullptr);
    ~TTimeCompareDialog() override;

    // True on OK with the three values taken from the controls. IsBackup
    // shows the modes (NoSzComp without those comparing sizes) and lets the
    // allowance be automatic (ADlSt 2); without it AMode becomes 0 and the
    // allowance is on (1) or off (0). BottomPos puts the bottom edge at Pos.
    bool Execute(QPoint Pos, bool BottomPos, bool IsBackup, bool NoSzComp, int& AMode, int& ADiff, int& ADlSt);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowHints();

    std::unique_ptr<Ui::TimeCompareDialog> ui;
    QButtonGroup* modes_;
};

// A backup task's CompareMode, Timespan and IgnoreDst; True on OK.
bool EditCompareSettings(QPoint Pos, bool BottomPos, bool NoSzComp, TTaskSettings& Task);
// A restore's tolerance (DeltaTime) and allowance (DstIgnore); True on OK.
bool EditTimeTolerance(QPoint Pos, int& ADiff, bool& ADlSt);

}  // namespace corvasta
