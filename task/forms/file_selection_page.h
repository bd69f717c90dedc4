#pragma once
// The tab "Files" of the selections of a source: which of its files a
// backup takes by their attributes, size, time stamps and names. Every
// change is stored at once in the source's settings in the task, and the
// page says so (Changed), so that the editor marks the task changed,
// refreshes the source's entry and counts it again.
//
// Object names: the page "tsFiles"; lblFilesTotal, btnFilesUpdate; AttrRG
// with cbArcInclude, cbRoInclude, cbHidInclude, cbSysInclude and
// cbArcExclude, cbRoExclude, cbHidExclude, cbSysExclude; gbSize with
// rbSzAll, rbSzSmaller, rbSzLarger, rbSzBetween, edMin, edMax, lbAnd;
// gbFilter with edFilterMask, lbRegular, FilterBtn, CopyBtn; gbTimeSlot
// with cbTimeSlot, rgTimeSelect (rbModified, rbCreated, rbBoth), FromDate,
// ToDate, lbFrom, lbTo, lbSince, reDays, lbDays, bbApplyTimeslot,
// CopyTimeBtn, PreviewBtn.
#include "task/task_settings.h"

#include <QDate>
#include <QPoint>
#include <QTime>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class FileSelectionPage;
}

namespace corvasta {

// The page's boxes and dialogs; the defaults are the program's, tests
// answer them.
struct TFileSelectionDialogs {
    std::function<void(QPoint at, const QString& text)> Error;
    // The name filter of a folder source; true on OK.
    std::function<bool(TTextFilter& filter)> EditFilter;
    // The files of a single-files source, chosen in its folder; true on OK.
    std::function<bool(const QString& folder, TTextFilter& filter)> PickFiles;
    // The preview of the source's selection.
    std::function<void(const TTaskSettings& task, int source)> Preview;
};

class TFileSelectionPage : public QWidget {
    Q_OBJECT
public:
    explicit TFileSelectionPage(QWidget* parent = nullptr);
    ~TFileSelectionPage() override;

    void SetDialogs(TFileSelectionDialogs dialogs);

    // Shows the selection of the task's source index and edits it there
    // from now on; no task or no such source leaves the page disabled.
    void ShowFileSelection(TTaskSettings* task, int index);
    // The number of selected files shown over the tab.
    void SetFilesTotal(const QString& text);

signals:
    // The source's selection changed.
    void Changed();
    // "Count files".
    void CountRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    TExtensionList* Source() const;
    void AttrClicked(int attribute, bool include);
    void SizeModeClicked(TSizeMode mode);
    void SizeEdited(int flag);
    int ReadSizeLimits(int flags);
    void UpdateSizeLayout();
    void TimeSlotChosen(int index);
    void ApplyTimeslot();
    void TimeSlotChanged();
    void UpdateTimeSlotLayout();
    void FromDateChanged();
    void ToDateChanged();
    void CopyTimeSlot();
    void CopyFilter();
    void EditFilter();
    void ShowFileFilter();
    void ShowSizeTexts();
    void SetChanged();

    std::unique_ptr<Ui::FileSelectionPage> ui;
    TFileSelectionDialogs dialogs_;
    TTaskSettings* task_ = nullptr;
    int index_ = -1;
    QString shownMin_, shownMax_;
    // FromDate shows either the day or the time of day; each is kept here,
    // since a picker without a section for it drops it.
    QDate fromDay_;
    QTime dayTime_;
    bool filling_ = false;
};

// The program's boxes and dialogs for the page.
TFileSelectionDialogs DefaultFileSelectionDialogs(QWidget* page);

}  // namespace corvasta
